// Coloured object, flat.
#include "object.hlsli"

Texture2D<float4> frameBuffer : register(t1);

float4 main(float4 position : SV_Position, float4 color : COLOR) : SV_Target
{
    float4 c;
    if (!objectColor(color, 1, blend == 0 ? float4(0, 0, 0, 0) : loadTexel(frameBuffer, pixelOf(position)), c))
        discard;
    return c;
}
