// The outline of outline.hlsli (integer loads, the colour), from a tile of the alpha in shared
// memory: a group loads the alpha under its windows once, and each thread sums the windows of sixteen
// neighbouring pixels of a row, the row's values sliding through registers, so that a window
// texel is read once for the sixteen and its weight worked out once. Same weights, and each pixel's
// sum in the same order as the pixel pass.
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

#define THREADS_X 8
#define THREADS_Y 16
#define RUN 16
#define MAX_RANGE 16
#define TILE_X (THREADS_X * RUN)
#define SPAN_X (TILE_X + 2 * MAX_RANGE)
#define SPAN_Y (THREADS_Y + 2 * MAX_RANGE)

groupshared float alphaTile[SPAN_X * SPAN_Y + RUN]; // the last slide reads past the last row, unused

float4 outlineOf(float sum)
{
    float x = saturate(sum / limit);
    return color * (x * x * (3 - 2 * x));
}

[numthreads(THREADS_X, THREADS_Y, 1)]
void main(uint3 group : SV_GroupID, uint3 local : SV_GroupThreadID)
{
    uint width, height, targetWidth, targetHeight;
    src.GetDimensions(width, height);
    dst.GetDimensions(targetWidth, targetHeight);
    int2 origin = int2(group.xy) * int2(TILE_X, THREADS_Y);
    int2 first = origin + int2(offset) - range;
    int spanX = TILE_X + 2 * range, spanY = THREADS_Y + 2 * range;
    // Row by row, a row's texels spread over the threads of one row of the group (no division
    // per texel: the driver works integer divisions out lane by lane).
    for (int ty = int(local.y); ty < spanY; ty += THREADS_Y)
        for (int tx = int(local.x); tx < spanX; tx += THREADS_X) {
            int2 q = first + int2(tx, ty);
            bool inside = q.x >= 0 && q.y >= 0 && q.x < int(width) && q.y < int(height);
            alphaTile[ty * SPAN_X + tx] = inside ? src.Load(int3(q, 0)).a : 0;
        }
    GroupMemoryBarrierWithGroupSync();
    int2 p = origin + int2(int(local.x) * RUN, int(local.y));
    if (p.x >= int(targetWidth) || p.y >= int(targetHeight))
        return;
    // Tile column of the first window texel of the run's first pixel.
    int column = int(local.x) * RUN;
    float4 sum0 = float4(0, 0, 0, 0), sum1 = sum0, sum2 = sum0, sum3 = sum0;
    for (int dy = -range; dy <= range; ++dy) {
        int row = (int(local.y) + range + dy) * SPAN_X + column;
        float4 a = float4(alphaTile[row], alphaTile[row + 1], alphaTile[row + 2], alphaTile[row + 3]);
        float4 b = float4(alphaTile[row + 4], alphaTile[row + 5], alphaTile[row + 6], alphaTile[row + 7]);
        float4 c = float4(alphaTile[row + 8], alphaTile[row + 9], alphaTile[row + 10], alphaTile[row + 11]);
        float4 d = float4(alphaTile[row + 12], alphaTile[row + 13], alphaTile[row + 14], alphaTile[row + 15]);
        for (int dx = -range; dx <= range; ++dx) {
            float k = 1 - min((length(float2(dx, dy)) - 1) * inverseRange, 1);
            // The window's corners weigh nothing: skipped, the sums stay as adding their zeros
            // left them (the alpha is finite).
            if (k > 0) {
                sum0 += a * k;
                sum1 += b * k;
                sum2 += c * k;
                sum3 += d * k;
            }
            a = float4(a.yzw, b.x);
            b = float4(b.yzw, c.x);
            c = float4(c.yzw, d.x);
            d = float4(d.yzw, alphaTile[row + dx + range + RUN]);
        }
    }
    float4 sums[4] = {sum0, sum1, sum2, sum3};
    for (int j = 0; j < RUN; ++j)
        if (p.x + j < int(targetWidth))
            dst[p + int2(j, 0)] = outlineOf(sums[j >> 2][j & 3]);
}
