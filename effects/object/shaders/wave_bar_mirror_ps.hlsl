// The spectrum as bars growing from the middle row up and down alike (the middle row always lit).
#include "waveform.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float cx = position.x * res.x / size.x;
    float r = res.y * abs(size.y - 2 * position.y) / size.y;
    int i = int(trunc(cx));
    int j = int(trunc(r));
    if (inGap(frac(cx) - 0.5, frac(r) - 0.5))
        return float4(0, 0, 0, 0);
    int k = int(trunc(res.y * vol * sourceValue(i)));
    return k >= j ? color : float4(0, 0, 0, 0);
}
