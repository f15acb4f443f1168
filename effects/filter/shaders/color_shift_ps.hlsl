// Three channels sampled at offsets of their own (filtered, transparent outside), their alphas
// averaged; mixed with the unshifted pixel by alpha.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float2 inverseSize;
    float2 offset;  // source position of output pixel (0, 0)
    float2 offsetR; // texture coordinates
    float2 offsetG;
    float2 offsetB;
    float alpha;
    int mode; // 0: colour times the mean alpha, 1: colour kept
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy + offset;
    float2 uv = p * inverseSize;
    float4 r = texture0.SampleLevel(sampler0, uv + offsetR, 0);
    float4 g = texture0.SampleLevel(sampler0, uv + offsetG, 0);
    float4 b = texture0.SampleLevel(sampler0, uv + offsetB, 0);
    float a = (r.a + g.a + b.a) / 3;
    float3 rgb = float3(r.r, g.g, b.b);
    if (mode == 0)
        rgb *= a;
    float4 shifted = float4(rgb, a);
    float4 plain = loadTexel(texture0, int2(floor(p)));
    return plain + (shifted - plain) * alpha;
}
