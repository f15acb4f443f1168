// Shadow map of a coloured object: keeps the nearest depth to the light and its square.
[[vk::input_attachment_index(0)]] SubpassInput<float4> depthBuffer;

float4 main(float4 position : SV_Position, float vertexAlpha : COLOR) : SV_Target0
{
    float z = position.z;
    if (vertexAlpha < 0.5 || z >= depthBuffer.SubpassLoad().x)
        discard;
    return float4(z, z * z, z, z);
}
