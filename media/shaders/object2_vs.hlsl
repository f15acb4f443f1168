// Textured object with normals.
cbuffer Constant : register(b0)
{
    float4x4 projection;
    float alpha;
    int blend;
    float4x4 normalWorld;
    float shine;
};

// The normal made unit length and turned by the upper 3 x 3 of normalWorld.
float3 worldNormal(float4 normal)
{
    float3 n = normal.xyz;
    float len = length(n);
    if (len > 0)
        n /= len;
    return mul(n, (float3x3)normalWorld);
}

struct Output
{
    float4 position : SV_Position;
    float4 normal : NORMAL;
    float2 texcoord : TEXCOORD;
    float alpha : COLOR;
};

Output main(float4 position : POSITION, float4 normal : NORMAL, float2 texuv : TEXUV, float vertexAlpha : COLOR)
{
    Output o;
    o.position = mul(position, projection);
    o.normal = float4(worldNormal(normal), shine);
    o.texcoord = texuv;
    o.alpha = vertexAlpha * alpha;
    return o;
}
