// Transparency inversion: alpha becomes 1 - alpha on straight colour; a transparent texel becomes
// opaque white.
Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(int2(position.xy), 0));
    if (c.a < 0.001)
        return float4(1, 1, 1, 1);
    float a = 1 - c.a;
    return float4(c.rgb / c.a * a, a);
}
