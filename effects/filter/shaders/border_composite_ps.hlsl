// Keeps the picture where its blurred alpha shape is solid and fades it where the shape thins.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> mask : register(t1);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 c = loadTexel(texture0, p);
    float factor = saturate(2 * loadTexel(mask, p).a * c.a - 1);
    return factor * c;
}
