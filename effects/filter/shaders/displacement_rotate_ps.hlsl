// Rotation (type 2): the map's red around mid-grey turns each corner of the pixel about the map centre.
#include "displacement.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float4 m[4];
    mapSamples(q, m);
    const float2 corners[4] = {float2(0, 0), float2(1, 0), float2(0, 1), float2(1, 1)};
    float2 lo = float2(1e30, 1e30), hi = float2(-1e30, -1e30);
    for (int i = 0; i < 4; ++i) {
        float phi = (m[i].r - m[i].a * 0.5) * len.x;
        float2 p = q + corners[i];
        float2 turned = float2(cos(phi) * p.x - sin(phi) * p.y, sin(phi) * p.x + cos(phi) * p.y);
        lo = min(lo, turned);
        hi = max(hi, turned);
    }
    return samplePicture(position.xy, lo - q - 0.5, hi - q - 0.5);
}
