// Smears every pixel towards the centre: N samples from the pixel's source position, each a step of
// sampleStep times the distance to the centre closer to it; their mean.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int sampleNum;
    float sampleStep;
    float2 center; // source pixels
    float2 offset; // source position of output pixel (0, 0)
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float2 d = center - q;
    float4 sum = float4(0, 0, 0, 0);
    for (int i = 0; i < sampleNum; ++i)
        sum += loadTexel(texture0, int2(q + d * (sampleStep * i)));
    return sum / sampleNum;
}
