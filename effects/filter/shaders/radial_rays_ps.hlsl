// A radial blur's canvas from its streaks along rays (radial_walk_cs): each pixel reads the table
// at its angle and distance from the centre, filtered between the two rays and the two rows around
// it. Column `rays` repeats ray 0, so the angles wrap without a seam.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0); // linear, clamped

cbuffer constant0 : register(b0)
{
    float2 center;      // source pixels
    float2 offset;      // source position of output pixel (0, 0)
    float raysPerRadian;
    float linearRadii;
    float inverseGrowth; // 1 / the log of the ratio between later rows
    float reserved;
    float2 inverseSize; // of the table
    float2 reserved2;
};

static const float TwoPi = 6.28318530718;

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 d = position.xy + offset - center;
    float distance = length(d);
    float angle = atan2(d.y, d.x);
    if (angle < 0)
        angle += TwoPi;
    float row = distance < linearRadii ? distance : linearRadii + log(distance / linearRadii) * inverseGrowth;
    float2 at = float2(angle * raysPerRadian + 0.5, row + 0.5) * inverseSize;
    return texture0.SampleLevel(sampler0, at, 0);
}
