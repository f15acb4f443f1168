// Coloured object, depth pipeline.
cbuffer Constant : register(b0)
{
    float4x4 projection;
    float alpha;
    int blend;
    float4x4 normalWorld;
    float shine;
};

struct Output
{
    float4 position : SV_Position;
    float4 color : COLOR;
};

Output main(float4 position : POSITION, float4 color : COLOR)
{
    Output o;
    o.position = mul(position, projection);
    // Vertex colours are straight; the pipeline works premultiplied.
    o.color = float4(color.rgb * color.a, color.a) * alpha;
    return o;
}
