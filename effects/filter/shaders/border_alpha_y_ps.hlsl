// Box mean of the alpha along the column (transparent outside); colour 0.
#include "border_blur.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float sum = 0;
    for (int i = -range.y; i <= range.y; ++i)
        sum += loadTexel(texture0, p + int2(0, 1) * i).a;
    return float4(0, 0, 0, sum * divide.y);
}
