// Fractal value noise as a multiplying mask (0, 0, 0, mask): six octaves of lattice noise read from
// the smooth noise table by texel loads, or, for the fourth type, two filtered reads of the
// permutation table mixed over z.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> noiseTexture : register(t0); // one channel
SamplerState sampler0 : register(s0);          // linear, wrapping

cbuffer constant0 : register(b0)
{
    float3 octaveStep;
    int type;
    float2 offset;
    float2 cycle;
    float accelerate;
    float level;
    float limit;
    float limitRatio;
};

static const float PI = 3.14159265358979;

float table(int x, int y)
{
    return loadTexel(noiseTexture, int2(x & 255, y & 255)).r;
}

float lattice(float3 p)
{
    float3 i = floor(p);
    float3 w = (1 - cos(PI * (p - i))) * 0.5;
    int ix = int(i.x), iy = int(i.y), iz = int(i.z);
    float layers[2];
    for (int k = 0; k < 2; ++k) {
        int x = 79 * (iz + k) + ix, y = 79 * (iz + k) + iy;
        float top = lerp(table(x, y), table(x + 1, y), w.x);
        float bottom = lerp(table(x, y + 1), table(x + 1, y + 1), w.x);
        layers[k] = lerp(top, bottom, w.y);
    }
    return lerp(layers[0], layers[1], w.z);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 pixel = float2(pixelOf(position));
    float3 p = float3(pixel * cycle + offset, accelerate);
    float m;
    if (type == 3) {
        float z = accelerate * 10;
        float z0 = floor(z);
        float a = noiseTexture.SampleLevel(sampler0, (79 * z0 + p.xy + 0.5) / 256, 0).r;
        float b = noiseTexture.SampleLevel(sampler0, (79 * (z0 + 1) + p.xy + 0.5) / 256, 0).r;
        m = saturate(lerp(a, b, z - z0) - limit);
    } else {
        bool absolute = type == 1 || type == 2 || type == 4;
        float firstX = p.x;
        float sum = 0;
        for (int octave = 0; octave < 6; ++octave) {
            float n = lattice(p);
            sum = sum * 0.5 + (absolute ? abs(n) : n);
            p = p * 0.5 + octaveStep;
        }
        float v = 0;
        if (type == 0)
            v = sum + 0.5;
        else if (type == 1)
            v = 1 - 2 * sum;
        else if (type == 2)
            v = 2 * sum;
        else if (type == 4)
            v = 0.5 + 0.5 * sin(4 * PI * (0.5 - sum + firstX / 256));
        else if (type == 5)
            v = 0.5 + 0.5 * sin(2 * PI * sin(8 * PI * sum));
        m = saturate((v - limit) * limitRatio);
    }
    float mask = level <= 1 ? 1 - level * (1 - m) : (2 - level) * m;
    return float4(0, 0, 0, mask);
}
