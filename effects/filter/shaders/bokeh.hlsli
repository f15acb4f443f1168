// The lens blur's aperture: the mean of the source over a sampleNum^2 window weighted by the
// figure mask's alpha, mask row 0 at the bottom of the window. The mask's values come as constants
// (row after row, four to an element): every pixel reads the same ones, which a texture would
// fetch again for each. BOKEH_SAMPLED 0 reads texels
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
    float4 mask[1600]; // sampleNum^2 values of at most 80 x 80
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 sum = float4(0, 0, 0, 0);
    float weight = 0;
#if BOKEH_SAMPLED
    float2 origin = position.xy * ratio + offset;
#else
    int2 origin = int2(floor(position.xy + offset));
    uint w, h;
    texture0.GetDimensions(w, h);
#endif
    for (int j = 0; j < sampleNum; ++j)
        for (int i = 0; i < sampleNum; ++i) {
            int k = j * sampleNum + i;
            float m = mask[k >> 2][k & 3];
            if (m <= 0)
                continue;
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
    return weight > 0 ? sum / weight : float4(0, 0, 0, 0);
}
