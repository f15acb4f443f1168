// The gathered layers added onto the picture (colour s + d, alpha s.a + d.a (1 - s.a)): the
// layers read bilinearly from their coarser grid, the picture at a whole-pixel offset (both
// transparent outside).
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0); // the gathered layers
Texture2D<float4> texture1 : register(t1); // the picture

cbuffer constant0 : register(b0)
{
    float4 map;         // texel position of a pixel centre: centre * map.xy + map.zw
    int2 pictureOffset; // picture position of pixel (0, 0)
    int2 reserved;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    // Bilinear by hand: four texel loads weighed by the position between texel centres (the
    // driver's filtered sample of a half-float texture costs more than the four loads).
    float2 t = position.xy * map.xy + map.zw - 0.5;
    float2 base = floor(t);
    float2 f = t - base;
    int2 i = int2(base);
    uint width, height;
    texture0.GetDimensions(width, height);
    float4 s00, s10, s01, s11;
    if (all(i >= 0) && i.x + 1 < int(width) && i.y + 1 < int(height)) {
        s00 = texture0.Load(int3(i, 0));
        s10 = texture0.Load(int3(i + int2(1, 0), 0));
        s01 = texture0.Load(int3(i + int2(0, 1), 0));
        s11 = texture0.Load(int3(i + int2(1, 1), 0));
    } else {
        s00 = loadTexel(texture0, i);
        s10 = loadTexel(texture0, i + int2(1, 0));
        s01 = loadTexel(texture0, i + int2(0, 1));
        s11 = loadTexel(texture0, i + int2(1, 1));
    }
    float4 s = lerp(lerp(s00, s10, f.x), lerp(s01, s11, f.x), f.y);
    float4 d = loadTexel(texture1, pixelOf(position) + pictureOffset);
    return float4(s.rgb + d.rgb, s.a + d.a * (1 - s.a));
}
