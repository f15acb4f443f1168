// The lens blur's aperture of bokeh.hlsli (texel reads) from a tile of the source in shared
// memory: a group loads the texels under its windows once, and each thread sums the windows of four
// neighbouring pixels of a row, the row's texels sliding through registers, so that a window texel
// is read once for the four. The weights are the same for every pixel, so is their total. Each
// pixel's sum runs in the same order as the pixel pass. BOKEH_CLAMP repeats the edge pixels, else
// outside is transparent.
Texture2D<float4> src : register(t0);
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    float2 offset;
    float2 step;  // unused here
    float2 ratio; // unused here
    int sampleNum; // at most MAX_SAMPLES
};

cbuffer constant1 : register(b1)
{
    float4 mask[1600];
};

#define THREADS_X 8
#define THREADS_Y 8
#define RUN 4
#define MAX_SAMPLES 17
#define TILE_X (THREADS_X * RUN)
#define SPAN_X (TILE_X + MAX_SAMPLES - 1)
#define SPAN_Y (THREADS_Y + MAX_SAMPLES - 1)

// The last slides read past the last row (up to the mask row's padding), unused.
groupshared float4 tile[SPAN_X * SPAN_Y + RUN + 3];

[numthreads(THREADS_X, THREADS_Y, 1)]
void main(uint3 group : SV_GroupID, uint3 local : SV_GroupThreadID)
{
    uint width, height, targetWidth, targetHeight;
    src.GetDimensions(width, height);
    dst.GetDimensions(targetWidth, targetHeight);
    int n = sampleNum;
    int2 origin = int2(group.xy) * int2(TILE_X, THREADS_Y);
    // Window rows run upwards from the pixel's origin: the tile starts n rows above the first one.
    int2 first = int2(floor(float2(origin) + 0.5 + offset)) - int2(0, n);
    int spanX = TILE_X + n - 1, spanY = THREADS_Y + n - 1;
    for (int k = int(local.y) * THREADS_X + int(local.x); k < spanX * spanY; k += THREADS_X * THREADS_Y) {
        int2 t = int2(k % spanX, k / spanX);
        int2 q = first + t;
#if BOKEH_CLAMP
        tile[t.y * SPAN_X + t.x] = src.Load(int3(clamp(q, int2(0, 0), int2(width, height) - 1), 0));
#else
        bool inside = q.x >= 0 && q.y >= 0 && q.x < int(width) && q.y < int(height);
        tile[t.y * SPAN_X + t.x] = inside ? src.Load(int3(q, 0)) : float4(0, 0, 0, 0);
#endif
    }
    GroupMemoryBarrierWithGroupSync();
    int2 p = origin + int2(int(local.x) * RUN, int(local.y));
    if (p.x >= int(targetWidth) || p.y >= int(targetHeight))
        return;
    int column = int(local.x) * RUN;
    int quads = (n + 3) >> 2;
    float4 s0 = float4(0, 0, 0, 0), s1 = s0, s2 = s0, s3 = s0;
    float weight = 0;
    for (int j = 0; j < n; ++j) {
        // Window row j lies j + 1 rows above the pixel's origin.
        int row = (int(local.y) + n - 1 - j) * SPAN_X + column;
        float4 a0 = tile[row], a1 = tile[row + 1], a2 = tile[row + 2], a3 = tile[row + 3];
        // Four taps to an element of the mask, read once for the four (a constant read at a
        // computed index costs the driver more than the taps' sums); empty taps, the padding's
        // included, are skipped.
        for (int i = 0; i < n; i += 4) {
            float4 m4 = mask[j * quads + (i >> 2)];
            [unroll] for (int u = 0; u < 4; ++u) {
                float m = m4[u];
                if (m > 0) {
                    s0 += a0 * m;
                    s1 += a1 * m;
                    s2 += a2 * m;
                    s3 += a3 * m;
                    weight += m;
                }
                a0 = a1;
                a1 = a2;
                a2 = a3;
                a3 = tile[row + i + u + RUN];
            }
        }
    }
    float4 sums[RUN] = {s0, s1, s2, s3};
    for (int r = 0; r < RUN; ++r)
        if (p.x + r < int(targetWidth))
            dst[p + int2(r, 0)] = weight > 0 ? sums[r] / weight : float4(0, 0, 0, 0);
}
