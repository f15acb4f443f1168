// Displacement: four map samples around the pixel give the box of the picture it reads; a box wider
// than 1.05 pixels is averaged over up to 16 × 16 samples.
#include "mask.hlsli"

Texture2D<float4> texture0 : register(t0); // the picture
Texture2D<float4> texture1 : register(t1); // the map
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float2 offset;
    float2 len;
    float2 inverseMaskSize;
    float angleS;
    float angleC;
    int type;
};

// The four map samples at the pixel's corners.
void mapSamples(float2 q, out float4 m[4])
{
    float2 v = q + 0.5;
    float2 turned = float2(angleC * v.x + angleS * v.y, -angleS * v.x + angleC * v.y);
    float2 uv = (turned - 0.5) * inverseMaskSize + 0.5;
    m[0] = texture1.Sample(sampler0, uv);
    m[1] = texture1.Sample(sampler0, uv + float2(inverseMaskSize.x, 0));
    m[2] = texture1.Sample(sampler0, uv + float2(0, inverseMaskSize.y));
    m[3] = texture1.Sample(sampler0, uv + inverseMaskSize);
}

float4 samplePicture(float2 pixel, float2 lo, float2 hi)
{
    uint w, h;
    texture0.GetDimensions(w, h);
    float2 size = float2(w, h);
    float2 c = pixel + (lo + hi) * 0.5;
    float2 span = hi - lo;
    if (abs(span.x) < 1.05 && abs(span.y) < 1.05)
        return texture0.Sample(sampler0, c / size);
    int2 n = min(int2(abs(span) * 0.5 + 1.5), int2(16, 16));
    float2 cell = span / float2(n);
    float2 origin = c - span * 0.5;
    float4 sum = float4(0, 0, 0, 0);
    for (int j = 0; j < n.y; ++j) {
        for (int i = 0; i < n.x; ++i) {
            float2 at = (origin + cell * float2(i + 0.5, j + 0.5)) / size;
            sum += texture0.SampleGrad(sampler0, at, float2(cell.x / size.x, 0), float2(0, cell.y / size.y));
        }
    }
    return sum / float(n.x * n.y);
}
