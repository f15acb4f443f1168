// A radial blur's canvas from its streaks along rays (radial_walk_cs): each pixel reads the table
// at its ray and row, filtered between the two rays and the two rows around it. The rays cross a
// rectangle about the centre at even steps, so a pixel finds its ray with one division instead of
// an arc tangent. Column k holds the ray half a step before k / raysPerPixel along the edges (no
// ray runs exactly along an axis through a centre on a pixel corner, where the truncated reads
// of the two sides differ); the first and last columns repeat the last and first rays, so the
// rays wrap without a seam.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0); // linear, clamped

cbuffer constant0 : register(b0)
{
    float2 center;      // source pixels
    float2 offset;      // source position of output pixel (0, 0)
    float4 extent;      // the rectangle's left, top, right and bottom distances from the centre
    float raysPerPixel; // rays over a pixel of the rectangle's edge
    float perimeter;
    float linearRadii;
    float inverseGrowth; // 1 / the log of the ratio between later rows
    float2 inverseSize; // of the table
    float2 reserved;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 d = position.xy + offset - center;
    float distance = length(d);
    // The edge the ray leaves the rectangle by, and the position along the edges (clockwise on
    // the screen from the right side's middle) where it does.
    float across = d.x > 0 ? extent.z : extent.x;
    float down = d.y > 0 ? extent.w : extent.y;
    bool side = abs(d.y) * across <= abs(d.x) * down;
    float numerator, denominator, start;
    if (side) {
        numerator = d.y * across;
        denominator = d.x;
        start = d.x > 0 ? (d.y < 0 ? perimeter : 0) : 2 * extent.w + extent.z + extent.x;
    } else {
        numerator = -d.x * down;
        denominator = d.y;
        start = d.y > 0 ? extent.w + extent.z : 2 * extent.w + extent.z + 2 * extent.x + extent.y;
    }
    float along = start + numerator / (denominator != 0 ? denominator : 1);
    float row = distance < linearRadii
        ? distance
        : linearRadii + log(distance / linearRadii) * inverseGrowth;
    float2 at = float2(along * raysPerPixel + 1, row + 0.5) * inverseSize;
    return texture0.SampleLevel(sampler0, at, 0);
}
