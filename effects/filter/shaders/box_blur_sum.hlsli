// The running-sum pass: both box passes of an axis (radius range1, then range2 on its result) in
// one walk. Each thread walks a whole row (horizontal) or column (vertical); eight neighbouring
// lines make a group. A row walk may write its result transposed (`transposed` 1), so that the
// other axis runs as a row walk too: walking down columns reaches a new row of memory at every
// step and costs about twice as much. Four loads per output pixel whatever the radii: the second box's window sum
// T gains the first box's sum at its leading end and loses the one at its trailing end, and each of
// those two first-box sums runs along with two loads.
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
};

#if BOX_VARIANT == 0
#define BOX_FIRST_OF(r) (-2 * (r))
#define BOX_LAST_OF(r) 0
#else
#define BOX_FIRST_OF(r) (-(r))
#define BOX_LAST_OF(r) (r)
#endif

// The first box's window sum at position p of the intermediate line (p already clamped for
// variant 2).
struct Window {
    int p;
    float4 s;
};

int2 lineStart(int index)
{
#if BOX_VERTICAL
    return int2(index, 0);
#else
    return int2(0, index);
#endif
}

Window openWindow(int2 start, int p)
{
    Window w;
    w.p = p;
    w.s = float4(0, 0, 0, 0);
    for (int j = p + BOX_FIRST_OF(range1); j <= p + BOX_LAST_OF(range1); ++j)
        w.s += boxSample(src, start + BOX_AXIS * j);
    return w;
}

void moveWindow(inout Window w, int2 start, int p)
{
    if (p == w.p)
        return;
    w.s += boxSample(src, start + BOX_AXIS * (p + BOX_LAST_OF(range1)));
    w.s -= boxSample(src, start + BOX_AXIS * (w.p + BOX_FIRST_OF(range1)));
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
    return (k < 0 || k >= between) ? float4(0, 0, 0, 0) : w.s;
#endif
}

[numthreads(8, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    int index = int(id.x);
    if (index >= lines)
        return;
    int2 start = lineStart(index);
    int first = BOX_FIRST_OF(range2), last = BOX_LAST_OF(range2);
    Window lead = openWindow(start, placeOf(first));
    float4 total = float4(0, 0, 0, 0);
    for (int k = first; k < last; ++k) {
        moveWindow(lead, start, placeOf(k));
        total += intermediate(lead, k);
    }
    Window trail = openWindow(start, placeOf(first));
    for (int i = 0; i < length; ++i) {
        moveWindow(lead, start, placeOf(i + last));
        total += intermediate(lead, i + last);
        int2 p = start + BOX_AXIS * i;
        dst[transposed != 0 ? p.yx : p] = total * divide2;
        moveWindow(trail, start, placeOf(i + first));
        total -= intermediate(trail, i + first);
    }
}
