// Textured object with depth, one transparent layer per pixel and normals for lighting.
#include "object.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> frameBuffer : register(t1);
SamplerState sampler0 : register(s0);

[[vk::input_attachment_index(1)]] SubpassInput<float4> depthBuffer;
[[vk::input_attachment_index(2)]] SubpassInput<float4> transparentBuffer;
[[vk::input_attachment_index(3)]] SubpassInput<float4> transparentDepthBuffer;
[[vk::input_attachment_index(4)]] SubpassInput<float4> normalBuffer;
[[vk::input_attachment_index(5)]] SubpassInput<float4> normalTransparentBuffer;

struct Output
{
    float4 color : SV_Target0;
    float4 depth : SV_Target1;
    float4 transparent : SV_Target2;
    float4 transparentDepth : SV_Target3;
    float4 normal : SV_Target4;
    float4 normalTransparent : SV_Target5;
};

Output main(float4 position : SV_Position, float4 normal : NORMAL, float2 texcoord : TEXCOORD, float vertexAlpha : COLOR, bool frontFace : SV_IsFrontFace)
{
    DepthBuffers buffers;
    buffers.depth = depthBuffer.SubpassLoad().x;
    buffers.transparent = transparentBuffer.SubpassLoad();
    buffers.transparentDepth = transparentDepthBuffer.SubpassLoad().x;
    buffers.normal = normalBuffer.SubpassLoad();
    buffers.normalTransparent = normalTransparentBuffer.SubpassLoad();

    float4 frame = float4(0, 0, 0, 0);
    float4 destination = float4(0, 0, 0, 0);
    if (blend != 0) {
        frame = loadTexel(frameBuffer, pixelOf(position));
        destination = layeredDestination(frame, buffers.depth, buffers.transparent, buffers.transparentDepth);
    }
    float4 c;
    if (!objectColor(sampleFootprint(texture0, sampler0, texcoord), vertexAlpha, destination, c))
        discard;
    float4 normalShine = float4(frontFace ? normal.xyz : -normal.xyz, normal.w);

    Output o;
    if (!resolveDepth(position.z, c, frame, true, normalShine, buffers, o.color))
        discard;
    o.depth = float4(buffers.depth, 0, 0, 0);
    o.transparent = buffers.transparent;
    o.transparentDepth = float4(buffers.transparentDepth, 0, 0, 0);
    o.normal = buffers.normal;
    o.normalTransparent = buffers.normalTransparent;
    return o;
}
