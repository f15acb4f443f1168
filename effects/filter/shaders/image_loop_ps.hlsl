// The picture repeated count times across the target, shifted by the offsets (in pictures), through
// a wrapping sampler.
Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float2 shift; // offset ÷ picture size
    float2 count; // repetitions across and down
};

float4 main(float4 position : SV_Position, float2 texcoord : TEXCOORD) : SV_Target
{
    return texture0.Sample(sampler0, shift + texcoord * count);
}
