// Raised rim: colour lightened where the shape is more opaque along +step, darkened along -step.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float2 step;
    float depth;
    int sampleNum;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 c = loadTexel(texture0, p);
    if (c.a < 0.001)
        return c;
    float s = 0;
    for (int k = 1; k <= sampleNum; ++k) {
        s += loadTexel(texture0, int2(position.xy + step * k)).a;
        s -= loadTexel(texture0, int2(position.xy - step * k)).a;
    }
    float3 rgb = saturate(c.rgb / c.a + s * depth);
    return float4(rgb * c.a, c.a);
}
