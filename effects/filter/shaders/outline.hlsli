// Outline of the opaque shape: a weighted sum of the alpha in a disc around each pixel, eased by a
// smooth step, gives the coverage of the line colour (or of the tiled pattern).
// OUTLINE_SAMPLED: the source is a reduced copy read through a linear sampler with a transparent
// border; otherwise integer loads. OUTLINE_PATTERN: the tiled pattern takes the colour's place.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
#ifdef OUTLINE_PATTERN
Texture2D<float4> pattern : register(t1);
#endif
#ifdef OUTLINE_SAMPLED
SamplerState sampler0 : register(s0);
#endif

cbuffer constant0 : register(b0)
{
    float4 color;
    float2 offset;      // integer loads: the source position of target pixel (0, 0)
                        // sampled: the texture coordinate of the window's first sample
    float2 step;        // sampled: between samples
    float2 ratio;       // sampled: texture coordinates per target pixel
    int range;          // the window reaches range samples each way
    float inverseRange;
    float limit;        // the weighted sum that gives full coverage
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float sum = 0;
#ifdef OUTLINE_SAMPLED
    float2 start = position.xy * ratio + offset;
    for (int j = 0; j <= 2 * range; ++j) {
        for (int i = 0; i <= 2 * range; ++i) {
            float2 d = float2(i - range, j - range);
            float k = 1 - min((length(d) - 0.5) * inverseRange, 1);
            sum += texture0.SampleLevel(sampler0, start + float2(i, j) * step, 0).a * k;
        }
    }
#else
    int2 q = p + int2(offset);
    for (int dy = -range; dy <= range; ++dy) {
        for (int dx = -range; dx <= range; ++dx) {
            float k = 1 - min((length(float2(dx, dy)) - 1) * inverseRange, 1);
            sum += loadTexel(texture0, q + int2(dx, dy)).a * k;
        }
    }
#endif
    float x = saturate(sum / limit);
    float s = x * x * (3 - 2 * x);
#ifdef OUTLINE_PATTERN
    uint pw, ph;
    pattern.GetDimensions(pw, ph);
    return loadTexel(pattern, int2(uint2(p) % uint2(max(pw, 1), max(ph, 1)))) * s;
#else
    return color * s;
#endif
}
