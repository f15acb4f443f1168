// Move (type 0) and zoom (type 1): the map's red and green around mid-grey move the read position.
#include "displacement.hlsli"

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float4 m[4];
    mapSamples(q, m);
    float2 lo = float2(1e30, 1e30), hi = float2(-1e30, -1e30);
    for (int i = 0; i < 4; ++i) {
        float2 d = float2(m[i].r - m[i].a * 0.5, m[i].g - m[i].a * 0.5);
        lo = min(lo, d);
        hi = max(hi, d);
    }
    lo *= len;
    hi *= len;
    if (type == 1) {
        lo *= q;
        hi *= q;
    }
    return samplePicture(position.xy, lo, hi);
}
