// Back from the exponential form.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float baseInverse;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 t = loadTexel(texture0, pixelOf(position));
    // Means taken with transparent surroundings fall below the encoding of black (down to 0 where
    // no source pixel reached): they decode to black, never to a negative or infinite colour.
    return float4(max((log(max(t.rgb, 1e-30)) - 1) * baseInverse, 0), t.a);
}
