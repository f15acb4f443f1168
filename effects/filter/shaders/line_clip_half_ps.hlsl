// Keeps the side the direction points to, with an edge centred on the line.
#include "line_clip.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float d = lineDistance(position);
    return float4(0, 0, 0, smoothStep01((d + edgeLength * 0.5) / edgeLength));
}
