// The lens blur's aperture of bokeh.hlsli (texel reads) from a tile of the source in shared
// memory: a group loads the texels under its windows once, and each thread sums the windows of a
// block of four neighbouring pixels in each of ROWS rows, the row's texels sliding through
// registers, so that a window texel is read once for the block (a tile row serves each of the
// block's rows with its own mask row). The weights are the same for every pixel, so is their total. Each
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

// 32 x 8 pixels a group.
#define THREADS_X 8
#define ROWS 4
#define THREADS_Y (8 / ROWS)
#define RUN 4
#define MAX_SAMPLES 17
#define TILE_X (THREADS_X * RUN)
#define TILE_Y (THREADS_Y * ROWS)
#define SPAN_X (TILE_X + MAX_SAMPLES - 1)
#define SPAN_Y (TILE_Y + MAX_SAMPLES - 1)

// The last slides read past the last row (up to the mask row's padding), unused.
groupshared float4 tile[SPAN_X * SPAN_Y + RUN + 3];

[numthreads(THREADS_X, THREADS_Y, 1)]
void main(uint3 group : SV_GroupID, uint3 local : SV_GroupThreadID)
{
    uint width, height, targetWidth, targetHeight;
    src.GetDimensions(width, height);
    dst.GetDimensions(targetWidth, targetHeight);
    int n = sampleNum;
    int2 origin = int2(group.xy) * int2(TILE_X, TILE_Y);
    // Window rows run upwards from the pixel's origin: the tile starts n rows above the first one.
    int2 first = int2(floor(float2(origin) + 0.5 + offset)) - int2(0, n);
    int spanX = TILE_X + n - 1, spanY = TILE_Y + n - 1;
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
    int top = int(local.y) * ROWS;
    int2 p = origin + int2(int(local.x) * RUN, top);
    if (p.x >= int(targetWidth) || p.y >= int(targetHeight))
        return;
    int column = int(local.x) * RUN;
    int quads = (n + 3) >> 2;
    // The thread's ROWS rows of four pixels: tile row k (from the bottom) is window row
    // k - (ROWS - 1) + v of pixel row v, so each texel is read once for all of them. Each pixel's
    // taps still run row by row upwards in the window, as in the pixel pass.
    float4 acc[ROWS][RUN];
    [unroll] for (int v = 0; v < ROWS; ++v)
        [unroll] for (int r = 0; r < RUN; ++r)
            acc[v][r] = float4(0, 0, 0, 0);
    float weight = 0;
    for (int k = 0; k < n + ROWS - 1; ++k) {
        int row = (top + n + ROWS - 2 - k) * SPAN_X + column;
        float4 a0 = tile[row], a1 = tile[row + 1], a2 = tile[row + 2], a3 = tile[row + 3];
        for (int i = 0; i < n; i += 4) {
            // Four taps to an element of the mask, read once for the four (a constant read at a
            // computed index costs the driver more than the taps' sums); empty taps, the padding's
            // included, are skipped.
            float4 m4[ROWS];
            [unroll] for (int v = 0; v < ROWS; ++v) {
                int j = k - (ROWS - 1) + v;
                m4[v] = j >= 0 && j < n ? mask[j * quads + (i >> 2)] : float4(0, 0, 0, 0);
            }
            [unroll] for (int u = 0; u < 4; ++u) {
                [unroll] for (int v = 0; v < ROWS; ++v) {
                    float m = m4[v][u];
                    if (m > 0) {
                        acc[v][0] += a0 * m;
                        acc[v][1] += a1 * m;
                        acc[v][2] += a2 * m;
                        acc[v][3] += a3 * m;
                        if (v == ROWS - 1)
                            weight += m;
                    }
                }
                a0 = a1;
                a1 = a2;
                a2 = a3;
                a3 = tile[row + i + u + RUN];
            }
        }
    }
    [unroll] for (int v = 0; v < ROWS; ++v)
        [unroll] for (int r = 0; r < RUN; ++r)
            if (p.x + r < int(targetWidth) && p.y + v < int(targetHeight))
                dst[p + int2(r, v)] = weight > 0 ? acc[v][r] / weight : float4(0, 0, 0, 0);
}
