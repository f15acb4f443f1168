// The glow's last steps for a softening of 1 when the streaks were walked on a grid reduced by 2
// each way, a block of 4 x 4 pixels a thread: the streaks read back bilinearly at every pixel,
// softened by a 3 x 3 box, then the picture added in front of them (colour s + d, alpha
// s.a (1 - d.a) + d.a) unless the light stands alone. A pixel at picture position x reads reduced
// pixel k = x >> 1 at 3/4 and its neighbour on x's side at 1/4, so the box of three pixels weighs
// reduced pixels k - 1, k, k + 1 by 1, 7/4, 1/4 (x even) or 1/4, 7/4, 1 (x odd), each way: a block
// loads the 5 x 5 reduced texels under it once.
Texture2D<float4> src : register(t0);     // the streaks, reduced
Texture2D<float4> picture : register(t1); // the picture
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    int2 streakOrigin;  // reduced picture pixel of streak texel (0, 0)
    int2 pictureOffset; // picture position of output pixel (0, 0)
    int2 size;          // the output
    float divide;       // 1 / 9
    int front;
};

float4 texelAt(int2 p, uint2 bounds)
{
    return all(uint2(p) < bounds) ? src.Load(int3(p, 0)) : float4(0, 0, 0, 0);
}

float4 evenTaps(float4 a, float4 b, float4 c) { return a + 1.75 * b + 0.25 * c; }
float4 oddTaps(float4 a, float4 b, float4 c) { return 0.25 * a + 1.75 * b + c; }

// The four box sums of a block's row (or column) from the five reduced texels under it, the first
// pixel at an even or odd position.
void blockSums(float4 v0, float4 v1, float4 v2, float4 v3, float4 v4, bool odd, out float4 o0, out float4 o1,
               out float4 o2, out float4 o3)
{
    if (odd) {
        o0 = oddTaps(v0, v1, v2);
        o1 = evenTaps(v1, v2, v3);
        o2 = oddTaps(v1, v2, v3);
        o3 = evenTaps(v2, v3, v4);
    } else {
        o0 = evenTaps(v0, v1, v2);
        o1 = oddTaps(v0, v1, v2);
        o2 = evenTaps(v1, v2, v3);
        o3 = oddTaps(v1, v2, v3);
    }
}

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    int2 corner = int2(id.xy) * 4;
    if (corner.x >= size.x || corner.y >= size.y)
        return;
    uint2 bounds;
    src.GetDimensions(bounds.x, bounds.y);
    uint2 pictureBounds;
    picture.GetDimensions(pictureBounds.x, pictureBounds.y);
    int2 first = corner + pictureOffset;
    bool2 odd = bool2((first & 1) != 0);
    int2 origin = (first >> 1) - 1 - streakOrigin;
    // Each loaded row's four sums across, then down.
    float4 across[5][4];
    [unroll] for (int r = 0; r < 5; ++r) {
        float4 v0 = texelAt(origin + int2(0, r), bounds), v1 = texelAt(origin + int2(1, r), bounds);
        float4 v2 = texelAt(origin + int2(2, r), bounds), v3 = texelAt(origin + int2(3, r), bounds);
        float4 v4 = texelAt(origin + int2(4, r), bounds);
        blockSums(v0, v1, v2, v3, v4, odd.x, across[r][0], across[r][1], across[r][2], across[r][3]);
    }
    [unroll] for (int x = 0; x < 4; ++x) {
        float4 d[4];
        blockSums(across[0][x], across[1][x], across[2][x], across[3][x], across[4][x], odd.y, d[0], d[1], d[2],
                  d[3]);
        [unroll] for (int y = 0; y < 4; ++y) {
            int2 p = corner + int2(x, y);
            if (p.x < size.x && p.y < size.y) {
                float4 s = d[y] * divide;
                if (front != 0) {
                    int2 q = p + pictureOffset;
                    float4 c = all(uint2(q) < pictureBounds) ? picture.Load(int3(q, 0)) : float4(0, 0, 0, 0);
                    s = float4(c.rgb + s.rgb, c.a * (1 - s.a) + s.a);
                }
                dst[p] = s;
            }
        }
    }
}
