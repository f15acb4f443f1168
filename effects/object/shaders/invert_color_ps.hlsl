// Luminance and hue inversion: Y' = offset + step * Y, chroma times invert, on straight colour.
Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float offset;
    float step;
    float invert;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = texture0.Load(int3(int2(position.xy), 0));
    if (c.a < 0.001)
        return c;
    float3 rgb = c.rgb / c.a;
    float y = 0.299 * rgb.r + 0.587 * rgb.g + 0.114 * rgb.b;
    float cb = (-0.169 * rgb.r - 0.331 * rgb.g + 0.5 * rgb.b) * invert;
    float cr = (0.5 * rgb.r - 0.419 * rgb.g - 0.081 * rgb.b) * invert;
    y = offset + step * y;
    float3 back = float3(y + 1.402 * cr, y - 0.344 * cb - 0.714 * cr, y + 1.772 * cb);
    return float4(back * c.a, c.a);
}
