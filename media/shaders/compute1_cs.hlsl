// Copies one pixel within the same picture.
#include "pixel_blend.hlsli"

RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    int2 dstPos;
    int2 srcPos;
    int blend;
};

[numthreads(1, 1, 1)]
void main()
{
    dst[dstPos] = blendPixel(blend, dst[srcPos], dst[dstPos]);
}
