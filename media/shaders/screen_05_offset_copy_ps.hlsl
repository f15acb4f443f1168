// Copy shifted by a whole-pixel offset; outside the source reads transparent black.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int2 offset;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    return loadTexel(texture0, pixelOf(position) + offset);
}
