// One box pass as a pixel pass: every output pixel is the mean of 2r + 1 source pixels, 2r + 1 loads.
#include "box_blur.hlsli"

cbuffer constant0 : register(b0)
{
    int width;   // of the pass's output
    int height;
    int range;
    float divide; // 1 / (2r + 1)
};

#if BOX_VARIANT == 0
#define BOX_FIRST (-2 * range)
#define BOX_LAST 0
#else
#define BOX_FIRST (-range)
#define BOX_LAST range
#endif

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 sum = float4(0, 0, 0, 0);
    for (int i = BOX_FIRST; i <= BOX_LAST; ++i)
        sum += boxSample(texture0, p + BOX_AXIS * i);
    return sum * divide;
}
