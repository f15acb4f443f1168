// A long streak walked in quads (glow_quads_cs.hlsl: t0 holds the sums of four rows of each walk).
// As glow_walk_cs.hlsl, each thread walks one line over a stretch of rows and keeps the first four
// moments of the quads ahead of and behind the centre quad, now a quad a step: three loads per
// four rows. The weighted sum is taken at the quads' centres (row 4 u + 1.5), each quad weighted by
// the smooth step at its centre, and each row of the line is drawn between the two centres around
// it, linearly. The weights are smooth over many quads, so along the line this moves the result
// by little; across it every line keeps its own samples. The pixel is added onto the streaks drawn
// before it (`before`) as the additive blend adds: colour s + d, alpha s.a + d.a (1 - s.a).
#include "glow_walk.hlsli"

float4 quadAt(int walk, int quad) { return src.Load(int3(walk, quad - quadBase, 0)); }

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
    // Row r lies between the centres of quads v - 1 and v for v = (r + 2) / 4 (r >= 0).
    int first = (begin + 2) / 4, last = (end + 1) / 4;
    int u = first - 1;
    float4 centre = quadAt(walk, u);
    float4 m0 = float4(0, 0, 0, 0), m1 = m0, m2 = m0, m3 = m0;
    float4 n0 = m0, n1 = m0, n2 = m0, n3 = m0;
    for (int j = 1; j <= ahead; ++j) {
        float4 g = quadAt(walk, u + j);
        float fj = float(j);
        m0 += g;
        m1 += fj * g;
        m2 += fj * fj * g;
        m3 += fj * fj * fj * g;
    }
    for (int k = 1; k <= behind; ++k) {
        float4 g = quadAt(walk, u - k);
        float fk = float(k);
        n0 += g;
        n1 += fk * g;
        n2 += fk * fk * g;
        n3 += fk * fk * fk * g;
    }
    float a1 = float(ahead), a2 = a1 * a1, a3 = a2 * a1;
    float b1 = float(behind + 1), b2 = b1 * b1, b3 = b2 * b1;
    float4 previous = (centreWeight * centre + aheadScale * sideSum(m0, m2, m3, aheadReach) +
                       behindScale * sideSum(n0, n2, n3, behindReach)) * divide;
    for (u = first; u <= last; ++u) {
        // One quad on: the quad ahead enters, the next one leaves the ahead side, the centre
        // enters the side behind and the farthest one there leaves.
        float4 next = quadAt(walk, u);
        if (ahead > 0) {
            float4 entering = quadAt(walk, u + ahead);
            m3 = m3 - 3 * m2 + 3 * m1 - m0 + a3 * entering;
            m2 = m2 - 2 * m1 + m0 + a2 * entering;
            m1 = m1 - m0 + a1 * entering;
            m0 = m0 - next + entering;
        }
        if (behind > 0) {
            float4 leaving = quadAt(walk, u - 1 - behind);
            n3 = n3 + 3 * n2 + 3 * n1 + n0 + centre - b3 * leaving;
            n2 = n2 + 2 * n1 + n0 + centre - b2 * leaving;
            n1 = n1 + n0 + centre - b1 * leaving;
            n0 = n0 + centre - leaving;
        }
        centre = next;
        float4 current = (centreWeight * centre + aheadScale * sideSum(m0, m2, m3, aheadReach) +
                          behindScale * sideSum(n0, n2, n3, behindReach)) * divide;
        // Rows 4 u - 2 .. 4 u + 1, an eighth, three, five and seven eighths of the way.
        [unroll] for (int r = 0; r < 4; ++r) {
            int row = 4 * u - 2 + r;
            if (row >= begin && row < end) {
                int minor = int(floor(x0 + float(row) * slope));
                if (uint(minor) < uint(minorSize)) {
                    float4 s = lerp(previous, current, (float(r) + 0.5) * 0.25);
                    int2 p = canvasAt(row, minor);
                    if (accumulate != 0) {
                        float4 d = before.Load(int3(p, 0));
                        s = float4(s.rgb + d.rgb, s.a + d.a * (1 - s.a));
                    }
                    dst[p] = s;
                }
            }
        }
        previous = current;
    }
}
