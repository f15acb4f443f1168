// The pixel pass: 2r + 1 loads per output pixel.
#include "box_blur.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 sum = float4(0, 0, 0, 0);
    for (int i = BOX_FIRST; i <= BOX_LAST; ++i)
        sum += boxSample(texture0, p + BOX_AXIS * i);
    return sum * divide;
}
