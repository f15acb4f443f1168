// What the box passes of the blur share: the axis and the reads of the source.
// BOX_VERTICAL 1 sums along y, 0 along x. BOX_VARIANT 0: the output is grown by 2r and pixel x
// reads x - 2r .. x; 1: same size, x - r .. x + r, transparent outside; 2: same size, x - r .. x + r,
// edge pixels repeated.
#include "../../../media/shaders/common.hlsli"

#if BOX_VERTICAL
static const int2 BOX_AXIS = int2(0, 1);
#else
static const int2 BOX_AXIS = int2(1, 0);
#endif

float4 boxSample(Texture2D<float4> source, int2 q)
{
#if BOX_VARIANT == 2
    uint w, h;
    source.GetDimensions(w, h);
    return source.Load(int3(clamp(q, int2(0, 0), int2(w, h) - 1), 0));
#else
    return loadTexel(source, q);
#endif
}
