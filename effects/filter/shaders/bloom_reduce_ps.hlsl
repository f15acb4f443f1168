// The picture reduced by `factor` each way: a pixel is the mean of the factor x factor source
// pixels under it (transparent outside), each taken through the bright pass first
// (max(0, luma - threshold) ratio, colour limited, tinted when a colour is set) when `bright` is
// set.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float4 tint; // the light colour, alpha 1; alpha 0: none
    float threshold;
    float ratio;
    float limit;
    int bright;
    int factor;
    float divide; // 1 / factor^2
    int2 reserved;
};

float4 brightOf(float4 c)
{
    if (bright == 0)
        return c;
    float w = max(0, luma(c.rgb) - threshold) * ratio;
    float a = min(w, 1);
    return tint.a != 0 ? float4(tint.rgb * a, a) : float4(min(c.rgb * w, limit), a);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position) * factor;
    uint width, height;
    texture0.GetDimensions(width, height);
    float4 sum = float4(0, 0, 0, 0);
    if (p.x + factor <= int(width) && p.y + factor <= int(height)) {
        for (int y = 0; y < factor; ++y)
            for (int x = 0; x < factor; ++x)
                sum += brightOf(texture0.Load(int3(p + int2(x, y), 0)));
    } else {
        for (int y = 0; y < factor; ++y)
            for (int x = 0; x < factor; ++x)
                sum += brightOf(loadTexel(texture0, p + int2(x, y)));
    }
    return sum * divide;
}
