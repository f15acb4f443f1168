// One level of the radial blur taken apart by scale. A pixel q's streak is the mean of the picture
// at c + (q - c) s for s uniform in [1 / R, 1]. Split into M geometric bins of ratio r = R^(1/M),
// bin j is (1 / R) r^(j+1) times [1 / r, 1]: the same streak one level down, read at
// c + (q - c) r^(j+1-M) and weighted by the bin's width (r^j). Every read lies between q and c, so a
// level needs nothing outside the canvas of the one above. A coarse level takes `taps` bilinear
// samples of the level below (sampler 0 of the common list); the finest (taps 0) walks its short streak [1 / ratio, 1] with
// `density` nearest samples per pixel of length, on a geometric grid weighted the same way.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float2 center;      // source pixels
    float2 offset;      // source position of output pixel (0, 0)
    float2 inputOffset; // source position of input texel (0, 0)
    float scale;        // of the first tap
    float ratio;        // between taps (coarse); of the whole streak (finest)
    int taps;           // 0: finest level
    float density;      // finest: samples per pixel of streak
    int maxSamples;     // finest: at most this many
    float reserved;
};

SamplerState sampler0 : register(s0); // linear, transparent outside

float4 bilinearAt(float2 p, float2 size)
{
    return texture0.SampleLevel(sampler0, (p - inputOffset) / size, 0);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float2 d = q - center;
    float4 sum = float4(0, 0, 0, 0);
    float total = 0;
    if (taps > 0) {
        uint width, height;
        texture0.GetDimensions(width, height);
        float2 size = float2(width, height);
        float s = scale, w = 1;
        for (int j = 0; j < taps; ++j) {
            sum += w * bilinearAt(center + d * s, size);
            total += w;
            s *= ratio;
            w *= ratio;
        }
        return sum / total;
    }
    int n = clamp(int(ceil((ratio - 1) * length(d) * density)), 1, maxSamples);
    float step = pow(ratio, 1.0 / n);
    float s = sqrt(step) / ratio, w = 1;
    for (int i = 0; i < n; ++i) {
        // Truncated towards zero as the single pass reads, so that a sample just above or left of
        // the picture takes its edge pixel there too.
        sum += w * loadTexel(texture0, int2(center + d * s - inputOffset));
        total += w;
        s *= step;
        w *= step;
    }
    return sum / total;
}
