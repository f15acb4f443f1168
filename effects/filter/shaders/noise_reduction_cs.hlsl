// The noise reduction of range 2 in runs: each thread takes eight neighbouring pixels of a row and
// loads each row of their windows once (twelve texels), the row sliding through registers, so that
// a texel is read once for the run instead of once for each of its pixels. Each pixel's pulls are
// those of the pixel pass (noise_reduction_ps.hlsl), summed in the same order.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> src : register(t0);
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    int range; // 2
    float level; // strength / 25
    float limit;
};

#define RUN 8
#define REACH 2
#define SPAN (RUN + 2 * REACH)

[numthreads(8, 4, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    uint width, height;
    src.GetDimensions(width, height);
    int2 p0 = int2(int(id.x) * RUN, int(id.y));
    if (p0.x >= int(width) || p0.y >= int(height))
        return;
    float4 c[RUN];
    float3 sum[RUN];
    [unroll] for (int j = 0; j < RUN; ++j) {
        c[j] = loadTexel(src, p0 + int2(j, 0));
        sum[j] = float3(0, 0, 0);
    }
    [unroll] for (int y = -REACH; y <= REACH; ++y) {
        float4 row[SPAN];
        [unroll] for (int k = 0; k < SPAN; ++k)
            row[k] = loadTexel(src, p0 + int2(k - REACH, y));
        [unroll] for (int j = 0; j < RUN; ++j) {
            [unroll] for (int x = 0; x <= 2 * REACH; ++x) {
                float4 n = row[j + x];
                float3 d = n.rgb - c[j].rgb;
                float3 e = max(abs(d) - 2 * max(abs(d) - limit, 0), 0);
                e = min(e, min(c[j].a, n.a));
                sum[j] += sign(d) * e;
            }
        }
    }
    [unroll] for (int j = 0; j < RUN; ++j) {
        int2 p = p0 + int2(j, 0);
        if (p.x < int(width))
            dst[p] = c[j].a < 0.001 ? c[j] : float4(c[j].rgb + level * sum[j], c[j].a);
    }
}
