// One streak of the glow: samples forward and backward along a direction, weighted by a smooth
// step that falls to 0 at the streak's end.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float2 offset; // source position of target pixel (0, 0)
    float2 step;
    float stepRatio;
    int sampleNum;
};

float weightOf(int i)
{
    float t = saturate(float(sampleNum - i) / float(sampleNum));
    return t * t * (3 - 2 * t);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float4 sum = loadTexel(texture0, int2(q));
    float total = 1;
    for (int i = 1; i < sampleNum; ++i) {
        float w = weightOf(i);
        sum += w * loadTexel(texture0, int2(q + step * i));
        sum += w * loadTexel(texture0, int2(q - step * (i * stepRatio)));
        total += 2 * w;
    }
    return sum / total;
}
