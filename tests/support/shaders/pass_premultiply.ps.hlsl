// Stand-in of a common full-screen pass for tests of the buffers.
Texture2D<float4> texture0 : register(t0);
float4 main(float4 position : SV_Position) : SV_Target
{
    float4 t = texture0.Load(int3(int2(position.xy), 0));
    return float4(t.rgb * t.a, t.a);
}
