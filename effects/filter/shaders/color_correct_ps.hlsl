// Brightness and contrast as one affine map, after an optional turn of the chroma and scaling of
// luminance and chroma in YUV; colours worked on unpremultiplied.
#include "../../../media/shaders/blend_modes.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float brightness;
    float contrast;
    float hue; // radians
    float luminance;
    float chroma;
    int processSaturate;
    int processYUV;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = loadTexel(texture0, pixelOf(position));
    if (c.a < 0.001)
        return c;
    float3 rgb = c.rgb / c.a;
    float a = c.a;
    if (processYUV != 0) {
        float3 ycc = rgbToYcc(rgb);
        float s = sin(hue), k = cos(hue);
        float u = ycc.y * k - ycc.z * s;
        float v = ycc.y * s + ycc.z * k;
        rgb = yccToRgb(float3(ycc.x * luminance, u * chroma, v * chroma));
    }
    rgb = rgb * contrast + brightness;
    if (processSaturate != 0) {
        rgb = saturate(rgb);
        a = saturate(a);
    }
    return float4(rgb * a, a);
}
