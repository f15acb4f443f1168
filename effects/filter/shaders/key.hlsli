// Shared parts of the key passes: unpremultiplied YUV of a texel and the erosion of a key factor
// by the mean of its (2 range + 1)^2 neighbourhood (outside the picture counts as 0).
#include "../../../media/shaders/blend_modes.hlsli"

float3 texelYuv(float4 c)
{
    return rgbToYcc(c.rgb / c.a);
}

// The hue angle of a chroma as a fraction of pi; a grey (no chroma to speak of) has hue 0.
float hueOf(float u, float v)
{
    return u * u + v * v > 1e-12 ? atan2(v, u) / 3.14159265358979 : 0;
}

float erodedKey(Texture2D<float4> keys, int2 p, float k, int range, float divie)
{
    float sum = 0;
    for (int y = -range; y <= range; ++y)
        for (int x = -range; x <= range; ++x)
            sum += loadTexel(keys, p + int2(x, y)).a;
    return max(1 + range * (divie * sum * k - 1), 0);
}
