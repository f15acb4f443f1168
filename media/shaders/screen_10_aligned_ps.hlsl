// Pixel-aligned drawing of a flat object: shifted copy scaled by an opacity.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float alpha;
    int2 offset;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    return loadTexel(texture0, pixelOf(position) + offset) * alpha;
}
