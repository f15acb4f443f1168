// A positive range keeps the band |d| < range (fading inside its edge); a negative one removes it
// (fading outside).
#include "line_clip.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float d = lineDistance(position);
    return float4(0, 0, 0, smoothStep01((range - sign(range) * abs(d)) / edgeLength));
}
