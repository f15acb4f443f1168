// The mask's value as alpha: the blend multiplies the picture by it (or by its complement).
#include "mask.hlsli"

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float2 offset;
    float2 inverseMaskSize;
    float angleS;
    float angleC;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 uv = maskCoordinate(position.xy + offset, inverseMaskSize, angleS, angleC);
    return float4(0, 0, 0, luma(texture0.Sample(sampler0, uv).rgb));
}
