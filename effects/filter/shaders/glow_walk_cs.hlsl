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
    int2 size = sourceSize();
    float4 centre = sampleAt(x0, begin, size);
    Moments m = noMoments(), n = noMoments();
    for (int j = 1; j <= ahead; ++j)
        addAt(m, sampleAt(x0, begin + j, size), j);
    for (int k = 1; k <= behind; ++k)
        addAt(n, sampleAt(x0, begin - k, size), k);
    float a1 = float(ahead), a2 = a1 * a1, a3 = a2 * a1;
    float b1 = float(behind + 1), b2 = b1 * b1, b3 = b2 * b1;
    for (int i = begin; i < end; ++i) {
        drawAt(x0, i, streakAt(1, centre, m, n));
        // One row on: the sample ahead enters, the next pixel leaves the ahead side, this pixel
        // enters the side behind and the farthest one there leaves.
        float4 next = sampleAt(x0, i + 1, size);
        if (ahead > 0)
            stepAhead(m, next, sampleAt(x0, i + 1 + ahead, size), a1, a2, a3);
        if (behind > 0)
            stepBehind(n, centre, sampleAt(x0, i - behind, size), b1, b2, b3);
        centre = next;
    }
}
