Texture2D<float4> texture0 : register(t0);
cbuffer Constant : register(b0) { row_major float4x4 transform; float4 offset; };
float4 main(float4 position : SV_Position) : SV_Target
{
    float4 t = float4(texture0.Load(int3(int2(position.xy), 0)).rgb, 1);
    return mul(transform, t + offset);
}
