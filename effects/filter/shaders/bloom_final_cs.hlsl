// The gathered layers added onto the picture (colour s + d, alpha s.a + d.a (1 - s.a)), a block of
// 4 x 4 canvas pixels a thread: the layers are read bilinearly from their coarser grid, whose
// texels under the block are loaded once for all of its pixels (four by four of them, the grid
// being at least two pixels to a texel), the picture at a whole-pixel offset (both transparent
// outside).
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> src : register(t0);     // the gathered layers
Texture2D<float4> picture : register(t1); // the picture
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    float4 map;         // texel position of a pixel centre: centre * map.xy + map.zw
    int2 pictureOffset; // picture position of pixel (0, 0)
    int2 size;          // the canvas
};

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    int2 corner = int2(id.xy) * 4;
    if (corner.x >= size.x || corner.y >= size.y)
        return;
    // The texels under the block: from the one left of and above its first pixel's position.
    int2 first = int2(floor((float2(corner) + 0.5) * map.xy + map.zw - 0.5));
    float4 texel[4][4];
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx)
            texel[ty][tx] = loadTexel(src, first + int2(tx, ty));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            int2 p = corner + int2(x, y);
            if (p.x >= size.x || p.y >= size.y)
                continue;
            float2 t = (float2(p) + 0.5) * map.xy + map.zw - 0.5;
            float2 base = floor(t);
            float2 f = t - base;
            int2 i = clamp(int2(base) - first, 0, 2);
            float4 s = lerp(lerp(texel[i.y][i.x], texel[i.y][i.x + 1], f.x), lerp(texel[i.y + 1][i.x], texel[i.y + 1][i.x + 1], f.x), f.y);
            float4 d = loadTexel(picture, p + pictureOffset);
            dst[p] = float4(s.rgb + d.rgb, s.a + d.a * (1 - s.a));
        }
    }
}
