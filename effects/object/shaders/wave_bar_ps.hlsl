// The spectrum as bars standing on the bottom row: cell column i holds band i.
#include "waveform.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float cx = position.x * res.x / size.x;
    float r = res.y * (size.y - position.y) / size.y;
    int i = int(trunc(cx));
    int j = int(trunc(r));
    if (inGap(frac(cx) - 0.5, frac(r) - 0.5))
        return float4(0, 0, 0, 0);
    int k = int(trunc(res.y * vol * sourceValue(i)));
    return j < k ? color : float4(0, 0, 0, 0);
}
