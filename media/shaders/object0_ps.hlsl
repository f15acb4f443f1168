// Textured object, flat.
#include "object.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> frameBuffer : register(t1);
SamplerState sampler0 : register(s0);

float4 main(float4 position : SV_Position, float2 texcoord : TEXCOORD, float vertexAlpha : COLOR) : SV_Target
{
    float4 s = sampleFootprint(texture0, sampler0, texcoord);
    float4 c;
    if (!objectColor(s, vertexAlpha, blend == 0 ? float4(0, 0, 0, 0) : loadTexel(frameBuffer, pixelOf(position)), c))
        discard;
    return c;
}
