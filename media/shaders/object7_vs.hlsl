// Textured object into a shadow map.
cbuffer Constant : register(b0)
{
    float4x4 projection;
    float alpha;
    int blend;
    float4x4 normalWorld;
    float shine;
};
cbuffer LightConstant : register(b1)
{
    float4x4 lightProjection;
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
    o.position = mul(position, lightProjection);
    o.texcoord = texuv;
    o.alpha = vertexAlpha * alpha;
    return o;
}
