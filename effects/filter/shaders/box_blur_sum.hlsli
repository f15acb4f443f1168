// The running-sum pass: both box passes of an axis (radius range1, then range2 on its result) in
// one walk. Each thread walks `segment` output pixels of a row (horizontal) or column (vertical),
// the group's second index picking the segment; eight neighbouring lines make a group. Short walks
// spread a line over the driver's threads: whole-line walks made few long groups, and the pass
// waited for the last of them, by far the longest when other work shared the cores. A row walk may write its result transposed (`transposed` 1), so that the
// other axis runs as a row walk too: walking down columns reaches a new row of memory at every
// step and costs about twice as much. Four loads per output pixel whatever the radii: the second box's window sum
// T gains the first box's sum at its leading end and loses the one at its trailing end, and each of
// those two first-box sums runs along with two loads. Three when the two boxes differ by at most
// one in radius (every tent of "ぼかし"), two for a single box.
#include "box_blur.hlsli"

Texture2D<float4> src : register(t0);
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    int lines;    // rows or columns to walk
    int length;   // output pixels along the line
    int between;  // pixels of the first box's output along the line
    int range1;
    int range2;
    float divide2; // 1 / ((2 range1 + 1) (2 range2 + 1))
    int transposed; // row walks: output pixel (x, y) goes to (y, x)
    int segment;    // output pixels per walk
};

#if BOX_VARIANT == 0
#define BOX_FIRST_OF(r) (-2 * (r))
#define BOX_LAST_OF(r) 0
#else
#define BOX_FIRST_OF(r) (-(r))
#define BOX_LAST_OF(r) (r)
#endif

int2 lineStart(int index)
{
#if BOX_VERTICAL
    return int2(index, 0);
#else
    return int2(0, index);
#endif
}

// The source along the walked line: the line's own coordinate is always inside, so only the one
// along the axis is checked (transparent outside, or clamped for variant 2), against a size read once.
float4 lineSample(int2 start, int k, int size)
{
#if BOX_VARIANT == 2
    return src.Load(int3(start + BOX_AXIS * clamp(k, 0, size - 1), 0));
#else
    return uint(k) < uint(size) ? src.Load(int3(start + BOX_AXIS * k, 0)) : float4(0, 0, 0, 0);
#endif
}

// The first box's window sum at position p of the intermediate line (p already clamped for
// variant 2).
struct Window {
    int p;
    float4 s;
};

Window openWindow(int2 start, int p, int size)
{
    Window w;
    w.p = p;
    w.s = float4(0, 0, 0, 0);
    for (int j = p + BOX_FIRST_OF(range1); j <= p + BOX_LAST_OF(range1); ++j)
        w.s += lineSample(start, j, size);
    return w;
}

// Moves the window to p, one step on or (variant 2, clamped at an edge) not at all.
void moveWindow(inout Window w, int2 start, int p, int size)
{
#if BOX_VARIANT == 2
    if (p == w.p)
        return;
#endif
    w.s += lineSample(start, p + BOX_LAST_OF(range1), size);
    w.s -= lineSample(start, w.p + BOX_FIRST_OF(range1), size);
    w.p = p;
}

// Where position k of the intermediate line reads: edges repeat for variant 2.
int placeOf(int k)
{
#if BOX_VARIANT == 2
    return clamp(k, 0, between - 1);
#else
    return k;
#endif
}

// The intermediate pixel at k, from its window: transparent outside the intermediate line.
float4 intermediate(Window w, int k)
{
#if BOX_VARIANT == 2
    return w.s;
#else
    return uint(k) < uint(between) ? w.s : float4(0, 0, 0, 0);
#endif
}

[numthreads(8, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    int index = int(id.x);
    int begin = int(id.y) * segment;
    if (index >= lines || begin >= length)
        return;
    int end = min(begin + segment, length);
    uint width, height;
    src.GetDimensions(width, height);
#if BOX_VERTICAL
    int size = int(height);
#else
    int size = int(width);
#endif
    int2 start = lineStart(index);
    int first = BOX_FIRST_OF(range2), last = BOX_LAST_OF(range2);
    // Both windows open where the second box's first read lies.
    Window lead = openWindow(start, placeOf(begin + first), size);
    float4 total = float4(0, 0, 0, 0);
    if (first < last)
        total += intermediate(lead, begin + first);
    for (int k = begin + first + 1; k < begin + last; ++k) {
        moveWindow(lead, start, placeOf(k), size);
        total += intermediate(lead, k);
    }
#if BOX_VARIANT != 2
    if (range2 == 0) {
        // One box: both windows are the same, and the running total is the leading window alone.
        for (int i = begin; i < end; ++i) {
            if (i > begin)
                moveWindow(lead, start, i, size);
            int2 p = start + BOX_AXIS * i;
            dst[transposed != 0 ? p.yx : p] = intermediate(lead, i) * divide2;
        }
        return;
    }
#endif
    Window trail = openWindow(start, placeOf(begin + first), size);
#if BOX_VARIANT != 2
    if (uint(range1 - range2) <= 1u) {
        // The pixel the trailing window takes in at step i is the one the leading window lets go
        // of at step i + delay (1 for equal boxes, 3 when the first is one wider, as every tent
        // has): kept in registers, it is loaded once, three loads a pixel instead of four.
        const bool equal = range1 == range2;
        if (first < last)
            moveWindow(lead, start, begin + last, size);
        total += intermediate(lead, begin + last);
        int2 p0 = start + BOX_AXIS * begin;
        dst[transposed != 0 ? p0.yx : p0] = total * divide2;
        total -= intermediate(trail, begin + first);
        // The trailing window's intake of steps begin - 2, begin - 1 and begin.
        int intake = first + BOX_LAST_OF(range1);
        float4 c0 = equal ? float4(0, 0, 0, 0) : lineSample(start, begin - 2 + intake, size);
        float4 c1 = equal ? float4(0, 0, 0, 0) : lineSample(start, begin - 1 + intake, size);
        float4 c2 = lineSample(start, begin + intake, size);
        for (int i = begin + 1; i < end; ++i) {
            lead.s += lineSample(start, i + last + BOX_LAST_OF(range1), size);
            lead.s -= equal ? c2 : c0;
            total += intermediate(lead, i + last);
            int2 p = start + BOX_AXIS * i;
            dst[transposed != 0 ? p.yx : p] = total * divide2;
            c0 = c1;
            c1 = c2;
            c2 = lineSample(start, i + intake, size);
            trail.s += c2;
            trail.s -= lineSample(start, i + first - 1 + BOX_FIRST_OF(range1), size);
            total -= intermediate(trail, i + first);
        }
        return;
    }
#endif
    for (int i = begin; i < end; ++i) {
        if (first < last || i > begin)
            moveWindow(lead, start, placeOf(i + last), size);
        total += intermediate(lead, i + last);
        int2 p = start + BOX_AXIS * i;
        dst[transposed != 0 ? p.yx : p] = total * divide2;
        if (i > begin)
            moveWindow(trail, start, placeOf(i + first), size);
        total -= intermediate(trail, i + first);
    }
}
