// Lighting pass quad: position and the view ray (carried as NORMAL) pass through unchanged.
// The texture coordinate and alpha of the 40-byte vertices are part of the layout but unread.
struct Output
{
    float4 position : SV_Position;
    float4 normal : NORMAL;
};

Output main(float4 position : POSITION, float4 normal : NORMAL, float2 texcoord : TEXCOORD, float vertexAlpha : COLOR)
{
    Output o;
    o.position = position;
    o.normal = normal;
    return o;
}
