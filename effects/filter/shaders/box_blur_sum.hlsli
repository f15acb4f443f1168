// The running-sum pass: one thread walks a whole row (horizontal, dispatched (1, height, 1)) or
// column (vertical, dispatched (width, 1, 1)), two loads per output pixel whatever the radius.
#include "box_blur.hlsli"

Texture2D<float4> src : register(t0);
RWTexture2D<float4> dst : register(u0);

[numthreads(1, 1, 1)]
void main(uint3 group : SV_GroupID)
{
#if BOX_VERTICAL
    int2 start = int2(group.x, 0);
    int count = height;
#else
    int2 start = int2(0, group.y);
    int count = width;
#endif
    float4 sum = float4(0, 0, 0, 0);
    for (int k = BOX_FIRST; k < BOX_LAST; ++k)
        sum += boxSample(src, start + BOX_AXIS * k);
    for (int i = 0; i < count; ++i) {
        int2 p = start + BOX_AXIS * i;
        sum += boxSample(src, p + BOX_AXIS * BOX_LAST);
        dst[p] = sum * divide;
        sum -= boxSample(src, p + BOX_AXIS * BOX_FIRST);
    }
}
