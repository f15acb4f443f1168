// The tests' colour filter: the colour channels times a factor, alpha kept.
Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float4 factor;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 t = texture0.Load(int3(int2(position.xy), 0));
    return float4(t.rgb * factor.rgb, t.a);
}
