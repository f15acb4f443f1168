// Camera guide lines: screen-space quads whose corners arrive already projected and divided.
struct Output
{
    float4 position : SV_Position;
    float2 texcoord : TEXCOORD;
};

Output main(float4 position : POSITION, float2 texcoord : TEXCOORD)
{
    Output o;
    o.position = position;
    o.texcoord = texcoord;
    return o;
}
