// Straight alpha to premultiplied alpha.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = loadTexel(texture0, pixelOf(position));
    return float4(c.rgb * c.a, c.a);
}
