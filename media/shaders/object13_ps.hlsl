// Textured object, flat, blend 0, where every pixel spans between about 1.05 and 3 texels along both
// axes of the texture (a picture shown at about a third to nine tenths of its size): object0_ps's
// two-by-two footprint case alone, the same samples, sum and product with the grid's size known
// here, without the blend modes' branches.
#include "object.hlsli"

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

float4 main(float4 position : SV_Position, float2 texcoord : TEXCOORD, float vertexAlpha : COLOR) : SV_Target
{
    return sampleGrid(texture0, sampler0, texcoord, ddx(texcoord), ddy(texcoord), int2(2, 2)) * vertexAlpha;
}
