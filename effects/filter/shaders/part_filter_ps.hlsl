// The filtered frame at its offset, and the mask's value as the dual-source weight.
#include "mask.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> texture1 : register(t1);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    int2 offset;
    float2 offsetMask;
    float2 inverseMaskSize;
    float angleS;
    float angleC;
};

struct Output
{
    float4 color : SV_Target0;
    float4 weight : SV_Target1;
};

Output main(float4 position : SV_Position)
{
    Output o;
    o.color = loadTexel(texture0, pixelOf(position) + offset);
    float2 uv = maskCoordinate(position.xy + offsetMask, inverseMaskSize, angleS, angleC);
    o.weight = float4(0, 0, 0, luma(texture1.Sample(sampler0, uv).rgb));
    return o;
}
