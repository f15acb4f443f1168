// Coloured object into a shadow map: only the opacity matters.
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
    float alpha : COLOR;
};

Output main(float4 position : POSITION, float4 color : COLOR)
{
    Output o;
    o.position = mul(position, lightProjection);
    o.alpha = color.a * alpha;
    return o;
}
