// The key composite: the picture times its key factor (eroded when KEY_ERODE), with the chroma of
// spilled pixels pushed away from the key's.
#include "key.hlsli"
#include "chroma_key.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float4> diffmap : register(t1);

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 d = loadTexel(diffmap, p);
    if (d.w < 0.001)
        return float4(0, 0, 0, 0);
    float4 c = loadTexel(texture0, p);
#if KEY_ERODE
    float k = erodedKey(diffmap, p, d.w, range, divie);
#else
    float k = d.w;
#endif
    k *= min(max(d.x, transparent), 1);
    float e = d.x * correct;
    if (e < 0.001 || e >= 1)
        return c * k;
    float y = luma(c.rgb / c.a);
    float2 key = float2(keyU, keyV);
    float2 uv = clamp((d.yz - key) / e + key, -0.5, 0.5);
    return float4(yccToRgb(float3(y, uv)) * c.a, c.a) * k;
}
