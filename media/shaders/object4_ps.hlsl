// Transparency composite: the transparent layer where it lies in front of the opaque depth.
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

Output main(float4 position : SV_Position)
{
    float4 depth = depthBuffer.SubpassLoad();
    float4 transparent = transparentBuffer.SubpassLoad();
    float4 transparentDepth = transparentDepthBuffer.SubpassLoad();
    if (depth.x >= transparentDepth.x)
        discard;
    // The buffers are only read and are written back as they were. A plain copy of the fetched
    // value is removed by the driver's optimiser, which then leaves the buffer undefined; the
    // select on the pixel position (never negative) keeps the write.
    const bool keep = position.x >= 0;
    Output o;
    o.color = transparent;
    o.depth = keep ? depth : float4(0, 0, 0, 0);
    o.transparent = keep ? transparent : float4(0, 0, 0, 0);
    o.transparentDepth = keep ? transparentDepth : float4(0, 0, 0, 0);
    return o;
}
