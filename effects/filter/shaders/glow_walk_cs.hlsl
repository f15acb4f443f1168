// One long streak of the glow as running sums. Each thread walks one digital line of the streak's
// direction over a stretch of rows (of columns when `columns` is set: the streak runs nearer the
// horizontal), one pixel a row, and keeps the first four moments of the samples ahead of and behind
// the pixel. The smooth-step weight is a cubic in the distance, so the weighted sums of both sides
// follow from the moments: three loads per pixel whatever the streak's length. A sample taken
// every pixel along the streak lands on about one pixel a row; here each row holds one, weighted by
// the samples a row holds. The walked lines are a pixel's width apart, so every pixel of the canvas
// lies on one. The samples are the picture's bright pass, tinted when a colour is set, worked out
// on the load. The pixel is added onto the streaks drawn before it (`before`) as the additive blend
// adds: colour s + d, alpha s.a + d.a (1 - s.a).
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

// Smooth-step sum of one side from its moments: sum of (1 - 3 u^2 + 2 u^3) g with u = j * reach.
float4 sideSum(float4 m0, float4 m2, float4 m3, float reach)
{
    float r2 = reach * reach;
    return m0 - 3 * r2 * m2 + 2 * r2 * reach * m3;
}

[numthreads(8, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    int walk = int(id.x);
    if (walk >= walks)
        return;
    float x0 = start + float(walk);
    int begin = int(id.y) * segment;
    int end = min(begin + segment, majorSize);
    // Rows where the walk lies on the canvas (a row more each way for rounding; each row checks),
    // clamped before the conversion to int.
    float limit = float(majorSize + 1);
    if (slope > 0) {
        begin = max(begin, int(clamp(floor(-x0 / slope), -1.0, limit)) - 1);
        end = min(end, int(clamp(ceil((float(minorSize) - x0) / slope), -1.0, limit)) + 1);
    } else if (slope < 0) {
        begin = max(begin, int(clamp(floor((float(minorSize) - x0) / slope), -1.0, limit)) - 1);
        end = min(end, int(clamp(ceil(-x0 / slope), -1.0, limit)) + 1);
    } else if (x0 < 0 || x0 >= float(minorSize)) {
        return;
    }
    if (begin >= end)
        return;
    uint width, height;
    src.GetDimensions(width, height);
    int2 sourceSize = int2(int(width), int(height));

    float4 centre = sampleAt(x0, begin, sourceSize);
    float4 m0 = float4(0, 0, 0, 0), m1 = m0, m2 = m0, m3 = m0;
    float4 n0 = m0, n1 = m0, n2 = m0, n3 = m0;
    for (int j = 1; j <= ahead; ++j) {
        float4 g = sampleAt(x0, begin + j, sourceSize);
        float fj = float(j);
        m0 += g;
        m1 += fj * g;
        m2 += fj * fj * g;
        m3 += fj * fj * fj * g;
    }
    for (int k = 1; k <= behind; ++k) {
        float4 g = sampleAt(x0, begin - k, sourceSize);
        float fk = float(k);
        n0 += g;
        n1 += fk * g;
        n2 += fk * fk * g;
        n3 += fk * fk * fk * g;
    }
    float a1 = float(ahead), a2 = a1 * a1, a3 = a2 * a1;
    float b1 = float(behind + 1), b2 = b1 * b1, b3 = b2 * b1;
    for (int i = begin; i < end; ++i) {
        int minor = int(floor(x0 + float(i) * slope));
        if (uint(minor) < uint(minorSize)) {
            float4 s = (centre + aheadScale * sideSum(m0, m2, m3, aheadReach) +
                        behindScale * sideSum(n0, n2, n3, behindReach)) * divide;
            int2 p = canvasAt(i, minor);
            if (accumulate != 0) {
                float4 d = before.Load(int3(p, 0));
                s = float4(s.rgb + d.rgb, s.a + d.a * (1 - s.a));
            }
            dst[p] = s;
        }
        // One row on: the sample ahead enters, the next pixel leaves the ahead side, this pixel
        // enters the side behind and the farthest one there leaves.
        float4 next = sampleAt(x0, i + 1, sourceSize);
        if (ahead > 0) {
            float4 entering = sampleAt(x0, i + 1 + ahead, sourceSize);
            m3 = m3 - 3 * m2 + 3 * m1 - m0 + a3 * entering;
            m2 = m2 - 2 * m1 + m0 + a2 * entering;
            m1 = m1 - m0 + a1 * entering;
            m0 = m0 - next + entering;
        }
        if (behind > 0) {
            float4 leaving = sampleAt(x0, i - behind, sourceSize);
            n3 = n3 + 3 * n2 + 3 * n1 + n0 + centre - b3 * leaving;
            n2 = n2 + 2 * n1 + n0 + centre - b2 * leaving;
            n1 = n1 + n0 + centre - b1 * leaving;
            n0 = n0 + centre - leaving;
        }
        centre = next;
    }
}
