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
#include "glow_walk.hlsli"

[numthreads(8, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    int walk = int(id.x);
    if (walk >= walks)
        return;
    float x0 = start + float(walk);
    int begin = int(id.y) * segment;
    int end = min(begin + segment, majorSize);
    if (!canvasRows(x0, begin, end))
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
