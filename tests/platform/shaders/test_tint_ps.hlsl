// Reads texture0 at the pixel, multiplies by "scale" and adds a fetched copy from t1 at uv.
Texture2D<float4> texture0 : register(t0);
Texture2D<float4> texture1 : register(t1);
SamplerState sampler0 : register(s0);
cbuffer constant0 : register(b0)
{
    float alpha;
    int2 offset;
    float4 scale;
};
float4 main(float4 pos : SV_Position, float2 uv : texcoord) : SV_Target
{
    int2 p = int2(pos.xy) + offset;
    return texture0.Load(int3(p, 0)) * scale * alpha + texture1.Sample(sampler0, uv);
}
