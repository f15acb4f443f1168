// Moves the colours inside the key region from one colour to another: the key colour's luminance
// maps onto the new colour's, the chroma takes the new colour's, both by the key factor.
#include "key.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> diffmap : register(t1);

cbuffer constant0 : register(b0)
{
    float3 after; // Y, U, V of the new colour
    float beforeY; // at least 0.001
    float2 beforeUV;
    int range;
    float divie;
    float correct;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 c = loadTexel(texture0, p);
    if (c.a < 0.001)
        return float4(0, 0, 0, 0);
    float4 d = loadTexel(diffmap, p);
    float y = luma(c.rgb / c.a);
#if KEY_ERODE
    float m = erodedKey(diffmap, p, d.w, range, divie);
#else
    float m = d.w;
#endif
    float e = d.x * correct;
    float2 uv = d.yz;
    if (e > 0 && e < 1)
        uv = clamp((d.yz - beforeUV) / e + beforeUV, -0.5, 0.5);
    float y1 = y * after.x / max(y, beforeY);
    float3 result = float3(y1 + m * (y - y1), after.yz + m * (uv - after.yz));
    return float4(yccToRgb(result) * c.a, c.a);
}
