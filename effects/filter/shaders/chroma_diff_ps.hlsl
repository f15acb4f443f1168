// The difference map: x the chroma distance used for spill correction, y and z the pixel's U and V,
// w the key factor (0 inside the key's hue and chroma region, rising to 1 outside).
#include "key.hlsli"
#include "chroma_key.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = loadTexel(texture0, pixelOf(position));
    if (c.a < 0.001)
        return float4(0, 0, 0, 0);
    float3 yuv = texelYuv(c);
    float h = hueOf(yuv.y, yuv.z);
    float s = sqrt(yuv.y * yuv.y + yuv.z * yuv.z);
    float dH = abs(h - keyH);
    if (dH >= 1)
        dH = 2 - dH;
    float eH = max(dH - lenH, 0);
    float eS = max(abs(s - keyS) - lenS, 0);
    return float4(max(abs(keyS - s) / keyS, 8 * eH), yuv.y, yuv.z, min(8 * (eH + eS), 1));
}
