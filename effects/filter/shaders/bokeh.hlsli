// The lens blur's aperture: the mean of the source over a sampleNum^2 window weighted by the
// figure mask's alpha, mask row 0 at the bottom of the window. The mask's values come as constants,
// four to an element: every pixel reads the same ones, which a texture would fetch again for each. BOKEH_SAMPLED 0 reads texels
// (BOKEH_CLAMP repeats the edge pixels, else outside is transparent); 1 samples the reduced picture
// with filtering at normalised coordinates.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float2 offset;
    float2 step;
    float2 ratio;
    int sampleNum;
};

cbuffer constant1 : register(b1)
{
    // sampleNum rows of sampleNum values, each row padded with zeros to whole elements (at most
    // 80 rows of 20)
    float4 mask[1600];
};

// One tap: sample (i, j) of the window weighted by m, skipped where the mask is empty.
void addTap(inout float4 sum, inout float weight, float m, int i, int j,
#if BOKEH_SAMPLED
            float2 origin)
#else
            int2 origin, uint w, uint h)
#endif
{
    if (m <= 0)
        return;
#if BOKEH_SAMPLED
    float4 s = texture0.SampleLevel(sampler0, float2(origin.x + i * step.x, origin.y - (j + 1) * step.y), 0);
#else
    int2 q = int2(origin.x + i, origin.y - 1 - j);
#if BOKEH_CLAMP
    q = clamp(q, int2(0, 0), int2(w, h) - 1);
#endif
    float4 s = loadTexel(texture0, q);
#endif
    sum += s * m;
    weight += m;
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 sum = float4(0, 0, 0, 0);
    float weight = 0;
#if BOKEH_SAMPLED
    float2 origin = position.xy * ratio + offset;
#define TAP_PLACE origin
#else
    int2 origin = int2(floor(position.xy + offset));
    uint w, h;
    texture0.GetDimensions(w, h);
#define TAP_PLACE origin, w, h
#endif
    int quads = (sampleNum + 3) >> 2;
    for (int j = 0; j < sampleNum; ++j)
        for (int q = 0; q < quads; ++q) {
            float4 m = mask[j * quads + q];
            addTap(sum, weight, m.x, 4 * q, j, TAP_PLACE);
            addTap(sum, weight, m.y, 4 * q + 1, j, TAP_PLACE);
            addTap(sum, weight, m.z, 4 * q + 2, j, TAP_PLACE);
            addTap(sum, weight, m.w, 4 * q + 3, j, TAP_PLACE);
        }
    return weight > 0 ? sum / weight : float4(0, 0, 0, 0);
}
