// Counts the fragments of each pixel in attachment 1, read back through framebuffer fetch.
[[vk::input_attachment_index(1)]] SubpassInput<float4> counter;

struct Output
{
    float4 color : SV_Target0;
    float4 count : SV_Target1;
};

Output main(float4 position : SV_Position)
{
    Output o;
    o.color = float4(0.25, 0, 0, 0.25);
    o.count = counter.SubpassLoad() + float4(1, 0, 0, 0);
    return o;
}
