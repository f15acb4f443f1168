// Up to four blurred layers, each read bilinearly (transparent outside) where the pixel's centre
// falls in it, added one after the other as the additive blend adds (colour s + d, alpha
// s.a + d.a (1 - s.a)).
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> layer0 : register(t0);
Texture2D<float4> layer1 : register(t1);
Texture2D<float4> layer2 : register(t2);
Texture2D<float4> layer3 : register(t3);

SamplerState sampler0 : register(s0); // linear, transparent outside

cbuffer constant0 : register(b0)
{
    float4 map[4]; // a layer's texture coordinates of the pixel centre: centre * map.xy + map.zw
    int layers;
    int3 reserved;
};

float4 add(float4 s, float4 d) { return float4(s.rgb + d.rgb, s.a + d.a * (1 - s.a)); }

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy;
    float4 d = layer0.SampleLevel(sampler0, q * map[0].xy + map[0].zw, 0);
    if (layers > 1)
        d = add(layer1.SampleLevel(sampler0, q * map[1].xy + map[1].zw, 0), d);
    if (layers > 2)
        d = add(layer2.SampleLevel(sampler0, q * map[2].xy + map[2].zw, 0), d);
    if (layers > 3)
        d = add(layer3.SampleLevel(sampler0, q * map[3].xy + map[3].zw, 0), d);
    return d;
}
