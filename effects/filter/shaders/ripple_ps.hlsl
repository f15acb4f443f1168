// Circular waves travelling outward from a centre displace the pixels radially.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float2 center;
    float2 multiply;  // 1 / wavelength, amplitude / 2
    float offset;     // radius of the wave front
    int rippleNum;    // waves that exist (0: endless)
    int interval;     // every interval-th wave moves
    int amplifier;    // waves over which the amplitude ramps (negative: reversed, fading out)
};

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    float2 d = position.xy - center;
    float r = length(d);
    float4 unchanged = loadTexel(texture0, pixelOf(position));
    if (r <= 0)
        return unchanged;
    float q = offset - r;
    int k = int(floor(q * multiply.x));
    if (rippleNum > 0 && (k < 0 || k >= rippleNum))
        return unchanged;
    if (interval > 0 && k % interval != 0)
        return unchanged;
    float disp = (cos(6.283185307 * (q * multiply.x - k)) - 1) * multiply.y / r;
    if (amplifier > 0) {
        if (k < amplifier)
            disp *= float(k) / float(amplifier);
    } else if (amplifier < 0) {
        disp = k < -amplifier ? -disp * (1 - float(k) / float(-amplifier)) : 0;
    }
    return texture0.SampleLevel(sampler0, (position.xy + d * disp) / float2(w, h), 0);
}
