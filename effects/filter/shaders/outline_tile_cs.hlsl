// The outline of outline.hlsli (integer loads, the colour), from a tile of the alpha in shared
// memory: a group of 16 x 16 pixels loads the alpha under its windows once, instead of every pixel
// fetching and converting its whole window of texels. Same weights, same order of the sum.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> src : register(t0);
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    float4 color;
    float2 offset;      // the source position of target pixel (0, 0)
    float2 step;        // unused here
    float2 ratio;       // unused here
    int range;          // the window reaches range texels each way, at most MAX_RANGE
    float inverseRange;
    float limit;        // the weighted sum that gives full coverage
};

#define TILE 16
#define MAX_RANGE 16
#define SPAN (TILE + 2 * MAX_RANGE)

groupshared float alphaTile[SPAN * SPAN];

[numthreads(TILE, TILE, 1)]
void main(uint3 group : SV_GroupID, uint3 local : SV_GroupThreadID)
{
    uint width, height, targetWidth, targetHeight;
    src.GetDimensions(width, height);
    dst.GetDimensions(targetWidth, targetHeight);
    int2 origin = int2(group.xy) * TILE;
    int2 first = origin + int2(offset) - range;
    int span = TILE + 2 * range;
    for (int k = int(local.y) * TILE + int(local.x); k < span * span; k += TILE * TILE) {
        int2 t = int2(k % span, k / span);
        int2 q = first + t;
        bool inside = q.x >= 0 && q.y >= 0 && q.x < int(width) && q.y < int(height);
        alphaTile[t.y * SPAN + t.x] = inside ? src.Load(int3(q, 0)).a : 0;
    }
    GroupMemoryBarrierWithGroupSync();
    int2 p = origin + int2(local.xy);
    if (p.x >= int(targetWidth) || p.y >= int(targetHeight))
        return;
    int2 base = int2(local.xy) + range;
    float sum = 0;
    for (int dy = -range; dy <= range; ++dy) {
        for (int dx = -range; dx <= range; ++dx) {
            float k = 1 - min((length(float2(dx, dy)) - 1) * inverseRange, 1);
            sum += alphaTile[(base.y + dy) * SPAN + base.x + dx] * k;
        }
    }
    float x = saturate(sum / limit);
    float s = x * x * (3 - 2 * x);
    dst[p] = color * s;
}
