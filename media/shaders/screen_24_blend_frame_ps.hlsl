// A picture blended with a copy of the target by a blend mode.
#include "blend_modes.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> frameBuffer : register(t1);

cbuffer constant0 : register(b0)
{
    int blend;
    float alpha;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 s = loadTexel(texture0, p);
    if (s.a < 0.001)
        discard;
    return blendPicture(blend, s, loadTexel(frameBuffer, p), alpha);
}
