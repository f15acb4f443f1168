// Textured object, flat, blend 0, where no pixel spans more than about one texel: object0_ps's
// single-sample case alone, the same sample and product without the footprint loop and the blend
// modes' branches, which the software driver pays for at every pixel whether taken or not.
Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

float4 main(float4 position : SV_Position, float2 texcoord : TEXCOORD, float vertexAlpha : COLOR) : SV_Target
{
    return texture0.SampleLevel(sampler0, texcoord, 0) * vertexAlpha;
}
