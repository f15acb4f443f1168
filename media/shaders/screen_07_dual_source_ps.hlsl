// Two outputs for dual-source blending: the picture and the blend weights.
#include "common.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> texture1 : register(t1);

struct Output
{
    float4 color : SV_Target0;
    float4 weight : SV_Target1;
};

Output main(float4 position : SV_Position)
{
    int2 p = pixelOf(position);
    Output o;
    o.color = loadTexel(texture0, p);
    o.weight = loadTexel(texture1, p);
    return o;
}
