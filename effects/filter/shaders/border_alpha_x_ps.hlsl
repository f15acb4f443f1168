// Box mean of the alpha along the row (transparent outside); colour 0.
#include "border_blur.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float sum = 0;
    for (int i = -range.x; i <= range.x; ++i)
        sum += loadTexel(texture0, p + int2(1, 0) * i).a;
    return float4(0, 0, 0, sum * divide.x);
}
