// Both axes of the blur in one pass, each a tent of two boxes (radius range1, then range2 on its
// result) as the running-sum pass keeps it (box_blur_sum.hlsli). A group owns a band of BAND output
// columns and walks `segment` output rows down them, `chunk` rows a round. Each round first gives
// the rows the round's vertical windows reach to the threads, one row a thread: a walk along the
// row forms its horizontal tent over the band and leaves it in a ring of the last RING rows in
// shared memory, as half floats, the precision the two-pass path keeps between its passes. Then
// each thread walks its column down the round's rows, its vertical windows reading the ring, and
// stores the result: every output pixel is stored once, where the two passes store it twice.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> src : register(t0);
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    int4 lengths;  // output width, the first horizontal box's width, output height, the first vertical box's height
    int4 ranges;   // horizontal range1, range2, vertical range1, range2
    float2 divide; // 1 / ((2 range1 + 1) (2 range2 + 1)) of each axis
    int segment;   // output rows per group
    int chunk;     // output rows per round: at most RING - 1 - 2 (vertical range1 + range2)
};

#define BAND 32
#define RING 64 // a power of two: a ring index is its row's low bits
groupshared float4 ring[RING * BAND];

#if BOX_VARIANT == 0
#define BOX_FIRST_OF(r) (-2 * (r))
#define BOX_LAST_OF(r) 0
#else
#define BOX_FIRST_OF(r) (-(r))
#define BOX_LAST_OF(r) (r)
#endif

// Where position k of an intermediate line of `between` pixels reads: edges repeat for variant 2.
int placeOf(int k, int between)
{
#if BOX_VARIANT == 2
    return clamp(k, 0, between - 1);
#else
    return k;
#endif
}

struct Window {
    int p;
    float4 s;
};

// The first box's window sum, from a window and the position k it stands for: transparent
// outside the intermediate line.
float4 intermediate(Window w, int k, int between)
{
#if BOX_VARIANT == 2
    return w.s;
#else
    return uint(k) < uint(between) ? w.s : float4(0, 0, 0, 0);
#endif
}

// ---- along a row of the source ----

float4 rowSample(int row, int k, int width)
{
#if BOX_VARIANT == 2
    return src.Load(int3(clamp(k, 0, width - 1), row, 0));
#else
    return uint(k) < uint(width) ? src.Load(int3(k, row, 0)) : float4(0, 0, 0, 0);
#endif
}

Window rowOpen(int row, int p, int r, int width)
{
    Window w;
    w.p = p;
    w.s = float4(0, 0, 0, 0);
    for (int j = p + BOX_FIRST_OF(r); j <= p + BOX_LAST_OF(r); ++j)
        w.s += rowSample(row, j, width);
    return w;
}

void rowMove(inout Window w, int row, int p, int r, int width)
{
#if BOX_VARIANT == 2
    if (p == w.p)
        return;
#endif
    w.s += rowSample(row, p + BOX_LAST_OF(r), width);
    w.s -= rowSample(row, w.p + BOX_FIRST_OF(r), width);
    w.p = p;
}

uint2 packHalves(float4 v)
{
    return uint2(f32tof16(v.x) | (f32tof16(v.y) << 16), f32tof16(v.z) | (f32tof16(v.w) << 16));
}

// Ring row k: the horizontal tent over the band of source row `row` (-1: a transparent row).
void fillRow(int k, int row, int x0, int width)
{
    int base = (k & (RING - 1)) * BAND;
    if (row < 0) {
        for (int c = 0; c < BAND; ++c)
            ring[base + c] = float4(0, 0, 0, 0);
        return;
    }
    int r1 = ranges.x, between = lengths.y;
    int first = BOX_FIRST_OF(ranges.y), last = BOX_LAST_OF(ranges.y);
    int begin = x0, end = min(x0 + BAND, lengths.x);
    Window lead = rowOpen(row, placeOf(begin + first, between), r1, width);
    float4 total = float4(0, 0, 0, 0);
    if (first < last)
        total += intermediate(lead, begin + first, between);
    for (int k2 = begin + first + 1; k2 < begin + last; ++k2) {
        rowMove(lead, row, placeOf(k2, between), r1, width);
        total += intermediate(lead, k2, between);
    }
    Window trail = rowOpen(row, placeOf(begin + first, between), r1, width);
    for (int i = begin; i < end; ++i) {
        if (first < last || i > begin)
            rowMove(lead, row, placeOf(i + last, between), r1, width);
        total += intermediate(lead, i + last, between);
        ring[base + (i - begin)] = total * divide.x;
        if (i > begin)
            rowMove(trail, row, placeOf(i + first, between), r1, width);
        total -= intermediate(trail, i + first, between);
    }
}

// ---- down a column of the ring ----

float4 ringSample(int k, int column)
{
    return ring[(k & (RING - 1)) * BAND + column];
}

Window ringOpen(int column, int p, int r)
{
    Window w;
    w.p = p;
    w.s = float4(0, 0, 0, 0);
    for (int j = p + BOX_FIRST_OF(r); j <= p + BOX_LAST_OF(r); ++j)
        w.s += ringSample(j, column);
    return w;
}

void ringMove(inout Window w, int column, int p, int r)
{
#if BOX_VARIANT == 2
    if (p == w.p)
        return;
#endif
    w.s += ringSample(p + BOX_LAST_OF(r), column);
    w.s -= ringSample(w.p + BOX_FIRST_OF(r), column);
    w.p = p;
}

[numthreads(BAND, 1, 1)]
void main(uint3 group : SV_GroupID, uint3 local : SV_GroupThreadID)
{
    uint width, height;
    src.GetDimensions(width, height);
    int lane = int(local.x);
    int x0 = int(group.x) * BAND;
    int x = x0 + lane;
    bool column = x < lengths.x;
    int begin = int(group.y) * segment;
    int end = min(begin + segment, lengths.z);
    int r1 = ranges.z, between = lengths.w;
    int first = BOX_FIRST_OF(ranges.w), last = BOX_LAST_OF(ranges.w);
    int reach = BOX_LAST_OF(r1) + last;
    // Ring rows written so far: up to filled. The windows of output row i read rows
    // i + first + BOX_FIRST_OF(r1) - 1 .. i + reach.
    int filled = begin + first + BOX_FIRST_OF(r1) - 2;
    Window lead, trail;
    lead.p = 0;
    lead.s = float4(0, 0, 0, 0);
    trail = lead;
    float4 total = float4(0, 0, 0, 0);
    for (int i0 = begin; i0 < end; i0 += chunk) {
        int stop = min(i0 + chunk, end);
        int upTo = stop - 1 + reach;
        for (int k = filled + 1 + lane; k <= upTo; k += BAND) {
#if BOX_VARIANT == 2
            int row = clamp(k, 0, int(height) - 1);
#else
            int row = uint(k) < height ? k : -1;
#endif
            fillRow(k, row, x0, int(width));
        }
        filled = upTo;
        GroupMemoryBarrierWithGroupSync();
        if (column) {
            if (i0 == begin) {
                lead = ringOpen(lane, placeOf(begin + first, between), r1);
                if (first < last)
                    total += intermediate(lead, begin + first, between);
                for (int k = begin + first + 1; k < begin + last; ++k) {
                    ringMove(lead, lane, placeOf(k, between), r1);
                    total += intermediate(lead, k, between);
                }
                trail = ringOpen(lane, placeOf(begin + first, between), r1);
            }
            for (int i = i0; i < stop; ++i) {
                if (first < last || i > begin)
                    ringMove(lead, lane, placeOf(i + last, between), r1);
                total += intermediate(lead, i + last, between);
                dst[int2(x, i)] = total * divide.y;
                if (i > begin)
                    ringMove(trail, lane, placeOf(i + first, between), r1);
                total -= intermediate(trail, i + first, between);
            }
        }
        GroupMemoryBarrierWithGroupSync();
    }
}
