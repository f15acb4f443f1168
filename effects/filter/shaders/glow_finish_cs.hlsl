// The glow's last steps for a softening of 1 over the output pixels [first, size), a block of 4 x 4
// pixels a thread: the streaks softened by a 3 x 3 box (the canvas grown by one, or kept,
// transparent outside), then the picture added in front of them (colour s + d, alpha
// s.a (1 - d.a) + d.a) unless the light stands alone.
// The 6 x 6 streak texels under a block are loaded once: 36 loads for 16 pixels instead of 144.
Texture2D<float4> src : register(t0);     // the streaks
Texture2D<float4> picture : register(t1); // the picture
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    int2 streakOffset;  // streak position of output pixel (0, 0)
    int2 pictureOffset; // picture position of output pixel (0, 0)
    int2 size;          // the end of the output written
    float divide;       // 1 / 9
    int front;
    int2 first;         // the first output pixel written
    int2 reserved;
};

float4 texelAt(int2 p, uint2 bounds)
{
    return all(uint2(p) < bounds) ? src.Load(int3(p, 0)) : float4(0, 0, 0, 0);
}

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    int2 corner = first + int2(id.xy) * 4;
    if (corner.x >= size.x || corner.y >= size.y)
        return;
    uint2 bounds;
    src.GetDimensions(bounds.x, bounds.y);
    uint2 pictureBounds;
    picture.GetDimensions(pictureBounds.x, pictureBounds.y);
    int2 origin = corner + streakOffset - 1;
    // Sums of three rows for each output row, by tile column.
    float4 column[4][6];
    [unroll] for (int c = 0; c < 6; ++c) {
        float4 v0 = texelAt(origin + int2(c, 0), bounds), v1 = texelAt(origin + int2(c, 1), bounds);
        float4 v2 = texelAt(origin + int2(c, 2), bounds), v3 = texelAt(origin + int2(c, 3), bounds);
        float4 v4 = texelAt(origin + int2(c, 4), bounds), v5 = texelAt(origin + int2(c, 5), bounds);
        column[0][c] = v0 + v1 + v2;
        column[1][c] = v1 + v2 + v3;
        column[2][c] = v2 + v3 + v4;
        column[3][c] = v3 + v4 + v5;
    }
    [unroll] for (int y = 0; y < 4; ++y) {
        [unroll] for (int x = 0; x < 4; ++x) {
            int2 p = corner + int2(x, y);
            if (p.x < size.x && p.y < size.y) {
                float4 d = (column[y][x] + column[y][x + 1] + column[y][x + 2]) * divide;
                if (front != 0) {
                    int2 q = p + pictureOffset;
                    float4 s = all(uint2(q) < pictureBounds) ? picture.Load(int3(q, 0)) : float4(0, 0, 0, 0);
                    d = float4(s.rgb + d.rgb, s.a * (1 - d.a) + d.a);
                }
                dst[p] = d;
            }
        }
    }
}
