// Constant colour shaped by the picture's alpha.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer Constant : register(b0)
{
    float4 color;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    return color * loadTexel(texture0, pixelOf(position)).a;
}
