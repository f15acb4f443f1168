// Unsharp mask: pushes each pixel away from its blurred value, kept within 0 .. its alpha.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> blurBuffer : register(t1);

cbuffer constant0 : register(b0)
{
    float level;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 c = loadTexel(texture0, p);
    float4 b = loadTexel(blurBuffer, p);
    return float4(min(max(c.rgb + (c.rgb - b.rgb) * level, 0), c.a), c.a);
}
