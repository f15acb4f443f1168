// Smears along a direction: N samples forward and N - 1 backward, weighted 1 - i^2 / N^2.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float2 offset; // source position of output pixel (0, 0)
    float2 step;   // displacement per sample
    float stepRatio; // of the backward steps
    int sampleNum;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float n2 = float(sampleNum) * float(sampleNum);
    float4 sum = loadTexel(texture0, int2(q));
    float total = 1;
    for (int i = 1; i < sampleNum; ++i) {
        float w = 1 - float(i * i) / n2;
        sum += w * loadTexel(texture0, int2(q + step * i));
        sum += w * loadTexel(texture0, int2(q - step * (i * stepRatio)));
        total += 2 * w;
    }
    return sum / total;
}
