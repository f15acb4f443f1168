// The hard key mask: 0 where Y, U and V all lie within their distances of the key, else 1.
#include "key.hlsli"
#include "color_key.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = loadTexel(texture0, pixelOf(position));
    if (c.a < 0.001)
        return float4(0, 0, 0, 0);
    float3 far = step(len, abs(texelYuv(c) - key));
    return float4(0, 0, 0, min(far.x + far.y + far.z, 1));
}
