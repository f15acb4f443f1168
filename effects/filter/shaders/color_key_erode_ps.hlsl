// The key mask eroded at its edges by the mean of its neighbourhood.
#include "key.hlsli"
#include "color_key.hlsli"

Texture2D<float4> texture0 : register(t0); // the mask

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float m = loadTexel(texture0, p).a;
    if (m < 0.001)
        return float4(0, 0, 0, 0);
    return float4(0, 0, 0, erodedKey(texture0, p, m, range, divie));
}
