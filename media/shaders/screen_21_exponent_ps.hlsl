// Exponential form of the colour, taken before blurring so that bright parts dominate.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float base;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 t = loadTexel(texture0, pixelOf(position));
    return float4(exp(saturate(t.rgb) * base + 1), t.a);
}
