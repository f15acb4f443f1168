// Colour matrix over clamped colour: the RGB to YUV step of outputs.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer Constant : register(b0)
{
    float4x4 transform;
    float4 offset;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 t = saturate(loadTexel(texture0, pixelOf(position)));
    return mul(t, transform) + offset;
}
