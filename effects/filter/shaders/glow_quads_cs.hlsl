// The samples of a long streak's walks summed four rows at a time: quad u of walk w holds the
// samples of rows 4 u .. 4 u + 3 of the walk's line (glow_walk.hlsli), at texel (w, u - quadBase).
// Each sample is loaded once here and each quad read three times by the quad walk
// (glow_walk_quads_cs.hlsl), instead of each sample three times. Only the quads a walk on the
// canvas reads are written.
#include "glow_walk.hlsli"

[numthreads(8, 8, 1)]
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
    int quad = int(id.y) + quadBase;
    if (quad < first / 4 - 2 - behind || quad > last / 4 + 2 + ahead)
        return;
    uint width, height;
    src.GetDimensions(width, height);
    int2 sourceSize = int2(int(width), int(height));
    int row = 4 * quad;
    dst[int2(walk, int(id.y))] = sampleAt(x0, row, sourceSize) + sampleAt(x0, row + 1, sourceSize) +
                                 sampleAt(x0, row + 2, sourceSize) + sampleAt(x0, row + 3, sourceSize);
}
