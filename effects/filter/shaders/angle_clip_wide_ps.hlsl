// A removed sector of 180 degrees or more.
#include "angle_clip.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy + offset;
    float s = dot(p, directionS), e = dot(p, directionE), l = dot(p, directionL);
    return float4(0, 0, 0, smoothStep01((min(s, e) + range) / (2 * range)) * smoothStep01((l + limit) / limit));
}
