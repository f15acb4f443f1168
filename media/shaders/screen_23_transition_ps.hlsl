// Transition mask from a picture: dark parts are revealed first, with a smooth edge.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float limitMin;
    float limitMax;
    float2 scale;
};

float4 main(float4 position : SV_Position, float2 texcoord : TEXCOORD) : SV_Target
{
    float2 uv = (texcoord - 0.5) * scale + 0.5;
    float brightness = luma(texture0.Sample(sampler0, uv).rgb);
    float x = saturate((1 - brightness - limitMin) / (limitMax - limitMin));
    return float4(0, 0, 0, x * x * (3 - 2 * x));
}
