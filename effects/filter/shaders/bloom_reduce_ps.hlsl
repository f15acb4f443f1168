// Half the picture each way: a pixel is the mean of the 2 x 2 source pixels under it (transparent
// outside), each taken through the bright pass first (max(0, luma - threshold) ratio, colour
// limited, tinted when a colour is set) when `bright` is set.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float4 tint; // the light colour, alpha 1; alpha 0: none
    float threshold;
    float ratio;
    float limit;
    int bright;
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
    int2 p = pixelOf(position) * 2;
    uint width, height;
    texture0.GetDimensions(width, height);
    float4 sum;
    if (p.x + 1 < int(width) && p.y + 1 < int(height))
        sum = brightOf(texture0.Load(int3(p, 0))) + brightOf(texture0.Load(int3(p + int2(1, 0), 0))) +
              brightOf(texture0.Load(int3(p + int2(0, 1), 0))) + brightOf(texture0.Load(int3(p + int2(1, 1), 0)));
    else
        sum = brightOf(loadTexel(texture0, p)) + brightOf(loadTexel(texture0, p + int2(1, 0))) +
              brightOf(loadTexel(texture0, p + int2(0, 1))) + brightOf(loadTexel(texture0, p + int2(1, 1)));
    return sum * 0.25;
}
