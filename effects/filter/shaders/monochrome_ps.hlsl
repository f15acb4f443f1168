// Pulls each pixel's Y, U and V (premultiplied) towards the colour's, by a level per component.
#include "../../../media/shaders/blend_modes.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float4 level; // x for Y, y for U, z for V
    float3 yuv;   // of the colour
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = loadTexel(texture0, pixelOf(position));
    float3 p = rgbToYcc(c.rgb);
    float3 target = yuv * c.a;
    return float4(yccToRgb(p + (target - p) * level.xyz), c.a);
}
