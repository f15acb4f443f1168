// Bright-pass: keeps the part of the colour whose brightness exceeds a threshold.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float threshold;
    float ratio;
    float limit;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = loadTexel(texture0, pixelOf(position));
    float w = max(0, luma(c.rgb) - threshold) * ratio;
    return float4(min(c.rgb * w, limit), min(w, 1));
}
