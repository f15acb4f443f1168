// Back from the exponential form.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float baseInverse;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 t = loadTexel(texture0, pixelOf(position));
    return float4((log(t.rgb) - 1) * baseInverse, t.a);
}
