// Colour matrix over opaque colour: the YUV to RGB step of uploads and colour filters.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer Constant : register(b0)
{
    float4x4 transform;
    float4 offset;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 t = float4(loadTexel(texture0, pixelOf(position)).rgb, 1);
    // Each output is one stored row of the matrix dotted with the vector.
    return mul(t + offset, transform);
}
