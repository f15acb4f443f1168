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
    Moments m = noMoments(), n = noMoments();
    for (int j = 1; j <= ahead; ++j)
        addAt(m, quadAt(walk, u + j), j);
    for (int k = 1; k <= behind; ++k)
        addAt(n, quadAt(walk, u - k), k);
    float a1 = float(ahead), a2 = a1 * a1, a3 = a2 * a1;
    float b1 = float(behind + 1), b2 = b1 * b1, b3 = b2 * b1;
    float4 previous = streakAt(centreWeight, centre, m, n);
    for (u = first; u <= last; ++u) {
        // One quad on: the quad ahead enters, the next one leaves the ahead side, the centre
        // enters the side behind and the farthest one there leaves.
        float4 next = quadAt(walk, u);
        if (ahead > 0)
            stepAhead(m, next, quadAt(walk, u + ahead), a1, a2, a3);
        if (behind > 0)
            stepBehind(n, centre, quadAt(walk, u - 1 - behind), b1, b2, b3);
        centre = next;
        float4 current = streakAt(centreWeight, centre, m, n);
        // Rows 4 u - 2 .. 4 u + 1, an eighth, three, five and seven eighths of the way.
        [unroll] for (int r = 0; r < 4; ++r) {
            int row = 4 * u - 2 + r;
            if (row >= begin && row < end)
                drawAt(x0, row, lerp(previous, current, (float(r) + 0.5) * 0.25));
        }
        previous = current;
    }
}
