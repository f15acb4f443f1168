struct VSOut { float4 pos : SV_Position; float2 uv : TEXCOORD; };
VSOut main(float4 pos : POSITION, float2 uv : TEXCOORD)
{
    VSOut o;
    o.pos = pos;
    o.uv = uv;
    return o;
}
