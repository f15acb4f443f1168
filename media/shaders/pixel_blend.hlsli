// How the single-pixel writes combine a colour c with the pixel d they replace.
float4 blendPixel(int mode, float4 c, float4 d)
{
    if (mode < 0)
        return c;
    float a = d.a * (1 - c.a) + c.a;
    switch (mode) {
    case 0: return d * (1 - c.a) + c;
    case 1: return float4(d.rgb + c.rgb, a);
    case 2: return float4(d.rgb - c.rgb, a);
    case 3: return float4(d.rgb * (1 - c.a) + d.rgb * c.rgb, a);
    default: return c;
    }
}
