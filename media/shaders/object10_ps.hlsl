// Shadow map of a textured object: keeps the nearest depth to the light and its square.
Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

[[vk::input_attachment_index(0)]] SubpassInput<float4> depthBuffer;

float4 main(float4 position : SV_Position, float2 texcoord : TEXCOORD, float vertexAlpha : COLOR) : SV_Target0
{
    float a = texture0.Sample(sampler0, texcoord).a * vertexAlpha;
    float z = position.z;
    if (a < 0.5 || z >= depthBuffer.SubpassLoad().x)
        discard;
    return float4(z, z * z, z, z);
}
