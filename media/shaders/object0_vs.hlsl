// Textured object, flat pipeline.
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
    float2 texcoord : TEXCOORD;
    float alpha : COLOR;
};

Output main(float4 position : POSITION, float2 texuv : TEXUV, float vertexAlpha : COLOR)
{
    Output o;
    o.position = mul(position, projection);
    o.texcoord = texuv;
    o.alpha = vertexAlpha * alpha;
    return o;
}
