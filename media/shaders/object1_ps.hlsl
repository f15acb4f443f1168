// Textured object with depth and one transparent layer per pixel.
#include "object.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> frameBuffer : register(t1);
SamplerState sampler0 : register(s0);

[[vk::input_attachment_index(1)]] SubpassInput<float4> depthBuffer;
[[vk::input_attachment_index(2)]] SubpassInput<float4> transparentBuffer;
[[vk::input_attachment_index(3)]] SubpassInput<float4> transparentDepthBuffer;

struct Output
{
    float4 color : SV_Target0;
    float4 depth : SV_Target1;
    float4 transparent : SV_Target2;
    float4 transparentDepth : SV_Target3;
};

Output main(float4 position : SV_Position, float2 texcoord : TEXCOORD, float vertexAlpha : COLOR)
{
    DepthBuffers buffers;
    buffers.depth = depthBuffer.SubpassLoad().x;
    buffers.transparent = transparentBuffer.SubpassLoad();
    buffers.transparentDepth = transparentDepthBuffer.SubpassLoad().x;
    buffers.normal = float4(0, 0, 0, 0);
    buffers.normalTransparent = float4(0, 0, 0, 0);

    float4 frame = float4(0, 0, 0, 0);
    float4 destination = float4(0, 0, 0, 0);
    if (blend != 0) {
        frame = loadTexel(frameBuffer, pixelOf(position));
        destination = layeredDestination(frame, buffers.depth, buffers.transparent, buffers.transparentDepth);
    }
    float4 c;
    if (!objectColor(sampleFootprint(texture0, sampler0, texcoord), vertexAlpha, destination, c))
        discard;
    float4 normalShine = float4(0, 0, 0, 0);

    Output o;
    if (!resolveDepth(position.z, c, frame, false, normalShine, buffers, o.color))
        discard;
    o.depth = float4(buffers.depth, 0, 0, 0);
    o.transparent = buffers.transparent;
    o.transparentDepth = float4(buffers.transparentDepth, 0, 0, 0);
    return o;
}
