// The waveform as a line through the cells: cell i holds sample i, row 0 is the top. A pixel between
// the heights of its sample and the next is lit; next to them it is lit in part.
#include "waveform.hlsli"

int heightOf(int k)
{
    return int(trunc(res.y * (sourceValue(k) * vol + 0.5)));
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float cx = position.x * res.x / size.x;
    float cy = position.y * res.y / size.y;
    int i = int(trunc(cx));
    int j = int(trunc(cy));
    if (inGap(frac(cx) - 0.5, frac(cy) - 0.5))
        return float4(0, 0, 0, 0);
    int a = heightOf(i - 1);
    int b = heightOf(i);
    int c = heightOf(i + 1);
    int d = heightOf(i + 2);
    if ((b <= j && j <= c + 1) || (c <= j && j <= b + 1))
        return color;
    // The divisors cannot be 0 here: those cases are lit in full above.
    float s = 0;
    if (b <= j && j <= a + 1)
        s = float(j - a - 1) / float(b - a - 1);
    if (a <= j && j <= b + 1)
        s = float(j - a) / float(b + 1 - a);
    float t = s;
    if (d <= j && j <= c + 1)
        t = float(j - d) / float(c + 1 - d) + s;
    if (c <= j && j <= d + 1)
        t = float(j - d - 1) / float(c - d - 1) + s;
    return color * clamp(t, 0.0, 1.0);
}
