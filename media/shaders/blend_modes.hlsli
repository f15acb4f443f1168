// The picture blend modes: s is the premultiplied source, d the premultiplied destination,
// k the opacity. Modes 20 to 23 compose the alpha as well.

#include "common.hlsli"

float3 rgbToYcc(float3 c)
{
    return float3(luma(c),
                  -0.169 * c.r - 0.331 * c.g + 0.5 * c.b,
                  0.5 * c.r - 0.419 * c.g - 0.081 * c.b);
}

float3 yccToRgb(float3 ycc)
{
    return float3(ycc.x + 1.402 * ycc.z,
                  ycc.x - 0.344 * ycc.y - 0.714 * ycc.z,
                  ycc.x + 1.772 * ycc.y);
}

// A colour divided by an alpha of 0 is transparent black, not NaN.
float4 scaleByCoverage(float coverage, float4 c, float a)
{
    return a > 0 ? c * (coverage / a) : float4(0, 0, 0, 0);
}

float4 blendPicture(int mode, float4 s, float4 d, float k)
{
    float3 r;
    switch (mode) {
    case 1: r = s.rgb + d.rgb * s.a; break;
    case 2: r = d.rgb * s.a - s.rgb; break;
    case 3: r = s.rgb * d.rgb; break;
    case 4: r = s.rgb + d.rgb * (s.a - s.rgb); break;
    case 5: {
        float3 low = 2 * d.rgb * s.rgb;
        float3 high = 2 * (s.rgb + d.rgb * (s.a - s.rgb)) - s.a;
        r = float3(d.r < 0.5 ? low.r : high.r, d.g < 0.5 ? low.g : high.g, d.b < 0.5 ? low.b : high.b);
        break;
    }
    case 6: r = max(s.rgb, s.a * d.rgb); break;
    case 7: r = min(s.rgb, s.a * d.rgb); break;
    case 8: {
        float3 dy = rgbToYcc(s.a * d.rgb);
        r = yccToRgb(float3(luma(s.rgb), dy.y, dy.z));
        break;
    }
    case 9: {
        float3 sy = rgbToYcc(s.rgb);
        r = yccToRgb(float3(luma(s.a * d.rgb), sy.y, sy.z));
        break;
    }
    case 10: r = min(s.a, max(0, s.rgb + d.rgb * s.a - s.a)); break;
    case 11: r = min(s.a, max(0, 2 * s.rgb + d.rgb * s.a - s.a)); break;
    case 12: r = abs(d.rgb * s.a - s.rgb); break;
    case 20: {
        float4 S = s * k;
        return scaleByCoverage(min(1, S.a + d.a), S + d, S.a + d.a);
    }
    case 21: {
        float4 S = s * k;
        float4 c = S + d * (1 - S.a);
        return scaleByCoverage(min(1, S.a + d.a), c, c.a);
    }
    case 22: {
        float4 S = s * k;
        return scaleByCoverage(max(d.a, S.a), S + d, S.a + d.a);
    }
    case 23: {
        float4 S = s * k;
        return scaleByCoverage(max(0, d.a - S.a), d, d.a);
    }
    default:
        return s * k;
    }
    return float4(r, s.a) * k;
}
