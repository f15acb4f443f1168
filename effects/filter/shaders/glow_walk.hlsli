// The walked lines of the glow's long streaks (shaders/glow_walk_cs.hlsl, glow_quads_cs.hlsl,
// glow_walk_quads_cs.hlsl): their block, the sample of a row of a walk (the picture's bright
// pass, tinted when a colour is set, worked out on the load) and the smooth-step sums.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> src : register(t0);    // the picture
Texture2D<float4> before : register(t1); // the streaks drawn so far, when `accumulate`
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    int2 offset;      // source position of canvas pixel (0, 0)
    int majorSize;    // canvas rows (columns when `columns`)
    int minorSize;    // canvas columns (rows)
    float slope;      // minor coordinate per row of the walk
    float start;      // minor coordinate of walk 0 at row 0
    int walks;
    int segment;      // rows per thread
    int ahead;        // rows summed ahead of the pixel (increasing row)
    int behind;       // rows summed behind it
    float aheadReach; // 1 / rows where the weight ahead falls to 0
    float behindReach;
    float aheadScale;  // samples of the streak a row holds, ahead
    float behindScale; // and behind
    float divide;      // 1 / the sum of the weights
    int columns;
    int accumulate;
    float threshold;  // bright pass: max(0, luma - threshold) ratio, colour limited
    float ratio;
    float limit;
    float4 tint;      // the light colour, alpha 1; alpha 0: none
    int quadBase;       // quads: the quad of texel row 0 of the quad picture
    float centreWeight; // quad walk: the weight of the centre quad
    int2 majorSpan;     // the rows [x, y) drawn: those the frame can show (all when not known)
    int2 minorSpan;     // the columns [x, y) drawn
    int2 reserved;
};

int2 canvasAt(int major, int minor) { return columns != 0 ? int2(major, minor) : int2(minor, major); }

// The sample of row `major` of walk x0. As the pass it replaces, a position truncates towards
// zero: the source pixels just above and left of the picture read its first row and column.
float4 sampleAt(float x0, int major, int2 sourceSize)
{
    int2 minorMajor = int2(int(x0 + float(major) * slope + float(columns != 0 ? offset.y : offset.x)),
                           major + (columns != 0 ? offset.x : offset.y));
    if (minorMajor.y == -1)
        minorMajor.y = 0;
    int2 p = columns != 0 ? minorMajor.yx : minorMajor;
    if (uint(p.x) >= uint(sourceSize.x) || uint(p.y) >= uint(sourceSize.y))
        return float4(0, 0, 0, 0);
    float4 c = src.Load(int3(p, 0));
    float w = max(0, luma(c.rgb) - threshold) * ratio;
    float a = min(w, 1);
    return tint.a != 0 ? float4(tint.rgb * a, a) : float4(min(c.rgb * w, limit), a);
}

int2 sourceSize()
{
    uint width, height;
    src.GetDimensions(width, height);
    return int2(int(width), int(height));
}

// The first four moments of one side's samples: sums of j^k g over the distances j from the centre.
struct Moments {
    float4 m0, m1, m2, m3;
};

Moments noMoments()
{
    Moments m;
    m.m0 = float4(0, 0, 0, 0);
    m.m1 = m.m0;
    m.m2 = m.m0;
    m.m3 = m.m0;
    return m;
}

void addAt(inout Moments m, float4 g, int j)
{
    float fj = float(j);
    m.m0 += g;
    m.m1 += fj * g;
    m.m2 += fj * fj * g;
    m.m3 += fj * fj * fj * g;
}

// One step on, ahead: every distance falls by one, the nearest sample leaves and `entering`
// comes in at distance a (a1 .. a3: a and its powers).
void stepAhead(inout Moments m, float4 leaving, float4 entering, float a1, float a2, float a3)
{
    m.m3 = m.m3 - 3 * m.m2 + 3 * m.m1 - m.m0 + a3 * entering;
    m.m2 = m.m2 - 2 * m.m1 + m.m0 + a2 * entering;
    m.m1 = m.m1 - m.m0 + a1 * entering;
    m.m0 = m.m0 - leaving + entering;
}

// One step on, behind: every distance grows by one, the old centre comes in at distance 1 and
// the farthest sample leaves from distance b (b1 .. b3: b and its powers).
void stepBehind(inout Moments n, float4 entering, float4 leaving, float b1, float b2, float b3)
{
    n.m3 = n.m3 + 3 * n.m2 + 3 * n.m1 + n.m0 + entering - b3 * leaving;
    n.m2 = n.m2 + 2 * n.m1 + n.m0 + entering - b2 * leaving;
    n.m1 = n.m1 + n.m0 + entering - b1 * leaving;
    n.m0 = n.m0 + entering - leaving;
}

// Smooth-step sum of one side from its moments: sum of (1 - 3 u^2 + 2 u^3) g with u = j * reach.
float4 sideSum(Moments m, float reach)
{
    float r2 = reach * reach;
    return m.m0 - 3 * r2 * m.m2 + 2 * r2 * reach * m.m3;
}

// The weighted mean of a centre weighted `centreWeight` and the two sides.
float4 streakAt(float centreWeight, float4 centre, Moments ahead_, Moments behind_)
{
    return (centreWeight * centre + aheadScale * sideSum(ahead_, aheadReach) +
            behindScale * sideSum(behind_, behindReach)) * divide;
}

// Draws s at row `major` of walk x0 when it lies on the canvas, added onto the streaks drawn before
// it (`before`) as the additive blend adds: colour s + d, alpha s.a + d.a (1 - s.a).
void drawAt(float x0, int major, float4 s)
{
    int minor = int(floor(x0 + float(major) * slope));
    if (uint(minor) >= uint(minorSize))
        return;
    int2 p = canvasAt(major, minor);
    if (accumulate != 0) {
        float4 d = before.Load(int3(p, 0));
        s = float4(s.rgb + d.rgb, s.a + d.a * (1 - s.a));
    }
    dst[p] = s;
}

// For a slope above or below 0: narrows [begin, end) to the rows where walk x0 crosses the columns
// [low, high), margin rows more each way for rounding; the crossings are clamped to [bottom, top]
// before the conversion to int.
void crossingRows(float x0, float low, float high, float bottom, float top, int margin, inout int begin,
                  inout int end)
{
    float enter = slope > 0 ? low : high, leave = slope > 0 ? high : low;
    begin = max(begin, int(clamp(floor((enter - x0) / slope), bottom, top)) - margin);
    end = min(end, int(clamp(ceil((leave - x0) / slope), bottom, top)) + margin);
}

// Narrows [begin, end) to the drawn rows where walk x0 lies in the drawn columns (a row more each
// way for rounding; each row checks), clamped before the conversion to int. False when none is left.
bool canvasRows(float x0, inout int begin, inout int end)
{
    begin = max(begin, majorSpan.x);
    end = min(end, majorSpan.y);
    float low = float(minorSpan.x), high = float(minorSpan.y);
    if (slope > 0 || slope < 0)
        crossingRows(x0, low, high, -1.0, float(majorSize + 1), 1, begin, end);
    else if (x0 < low || x0 >= high)
        return false;
    return begin < end;
}

// The rows of walk x0 whose sample can lie on the source picture (sampleAt: the major position from
// -1, the minor one truncated towards zero, so from just over -1), two rows more each way for
// rounding; a row outside them samples nothing. False when there are none.
bool sourceRows(float x0, int2 sourceSize_, out int first, out int last)
{
    int majorOffset = columns != 0 ? offset.x : offset.y, minorOffset = columns != 0 ? offset.y : offset.x;
    int majorSource = columns != 0 ? sourceSize_.x : sourceSize_.y;
    int minorSource = columns != 0 ? sourceSize_.y : sourceSize_.x;
    first = -1 - majorOffset - 2;
    last = majorSource - majorOffset + 2;
    float limit = float(majorSize + 1) + 4 * float(ahead + behind + 8);
    float low = float(-1 - minorOffset), high = float(minorSource - minorOffset);
    if (slope > 0 || slope < 0)
        crossingRows(x0, low, high, -limit, limit, 2, first, last);
    else if (x0 <= low - 1 || x0 >= high + 1)
        return false;
    return first < last;
}
