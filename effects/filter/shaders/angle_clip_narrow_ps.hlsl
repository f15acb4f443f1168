// A removed sector below 180 degrees.
#include "angle_clip.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 p = position.xy + offset;
    float s = dot(p, directionS), e = dot(p, directionE), l = dot(p, directionL);
    float cut = smoothStep01((range - max(s, e)) / (2 * range)) * smoothStep01((limit - l) / limit);
    return float4(0, 0, 0, 1 - cut);
}
