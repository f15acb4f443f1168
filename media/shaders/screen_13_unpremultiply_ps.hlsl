// Premultiplied alpha to straight alpha; a transparent pixel stays black instead of NaN.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = loadTexel(texture0, pixelOf(position));
    if (c.a == 0)
        return float4(0, 0, 0, 0);
    return float4(c.rgb / c.a, c.a);
}
