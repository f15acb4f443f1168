// Pixel-aligned drawing with a blend mode that needs a copy of the target.
#include "blend_modes.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> frameBuffer : register(t1);

cbuffer constant0 : register(b0)
{
    int blend;
    float alpha;
    int2 offset;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 s = loadTexel(texture0, p + offset);
    if (s.a < 0.001)
        discard;
    return blendPicture(blend, s, loadTexel(frameBuffer, p), alpha);
}
