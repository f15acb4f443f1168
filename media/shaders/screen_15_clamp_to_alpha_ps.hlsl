// Keeps each channel between 0 and the pixel's alpha, so the colour stays valid premultiplied.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = loadTexel(texture0, pixelOf(position));
    return clamp(c, 0, c.a);
}
