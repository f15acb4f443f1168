// The samples of a long streak's walks summed four rows at a time: quad u of walk w holds the
// samples of rows 4 u .. 4 u + 3 of the walk's line (glow_walk.hlsli), at texel (w, u - quadBase).
// Each sample is loaded once here and each quad read three times by the quad walk
// (glow_walk_quads_cs.hlsl), instead of each sample three times. A thread sums a stretch of
// `segment` / 4 quads of one walk; only the quads a walk on the canvas reads are written.
#include "glow_walk.hlsli"

[numthreads(8, 1, 1)]
void main(uint3 id : SV_DispatchThreadID)
{
    int walk = int(id.x);
    if (walk >= walks)
        return;
    float x0 = start + float(walk);
    int first = 0, last = majorSize;
    if (!canvasRows(x0, first, last))
        return;
    // The quad walk evaluates the quads from first / 4 - 1 to (last + 1) / 4 and reads `behind`
    // quads before them and `ahead` after.
    int stretch = segment / 4;
    int begin = max(int(id.y) * stretch + quadBase, first / 4 - 2 - behind);
    int end = min((int(id.y) + 1) * stretch + quadBase, last / 4 + 3 + ahead);
    int2 size = sourceSize();
    // Quads with no row on the source hold nothing: stored without their loads.
    int firstRow, lastRow;
    int inside = begin, after = begin;
    if (sourceRows(x0, size, firstRow, lastRow)) {
        inside = clamp(int(floor(float(firstRow) / 4.0)), begin, end);
        after = clamp((lastRow + 3) / 4 + 1, inside, end);
    }
    int quad = begin;
    for (; quad < inside; ++quad)
        dst[int2(walk, quad - quadBase)] = float4(0, 0, 0, 0);
    for (; quad < after; ++quad) {
        int row = 4 * quad;
        dst[int2(walk, quad - quadBase)] =
            sampleAt(x0, row, size) + sampleAt(x0, row + 1, size) + sampleAt(x0, row + 2, size) + sampleAt(x0, row + 3, size);
    }
    for (; quad < end; ++quad)
        dst[int2(walk, quad - quadBase)] = float4(0, 0, 0, 0);
}
