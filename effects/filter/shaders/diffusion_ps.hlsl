// Soft light: the blurred picture, brightened where the sharp one is brighter, times the level,
// over the picture itself (transparent outside it), in one pass.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);    // blurred
Texture2D<float4> frameBuffer : register(t1); // the picture itself

cbuffer constant0 : register(b0)
{
    int2 offset; // of the picture against the blurred one
    float level;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 b = loadTexel(texture0, p);
    float4 f = loadTexel(frameBuffer, p + offset);
    float4 s = float4(max(b.rgb, f.rgb * b.a), b.a) * level;
    return s + f * (1 - s.a);
}
