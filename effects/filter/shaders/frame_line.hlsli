// A rectangular, optionally rounded frame line around the picture, which is clipped to its inside.
// FRAME_PATTERN: the tiled pattern takes the colour's place.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
#ifdef FRAME_PATTERN
Texture2D<float4> pattern : register(t1);
#endif

cbuffer constant0 : register(b0)
{
    float4 color;
    float2 center;
    float2 offset; // the source position of target pixel (0, 0)
    float2 dist;   // from the centre to the outer edge of the line, per axis
    float radius;
    float len;     // the line width
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 d = dist - abs(position.xy - center);
    float s = min(d.x, d.y);
    if (d.x - radius < 0 && d.y - radius < 0)
        s = min(radius - length(d - radius), s);
    if (s < 0)
        return float4(0, 0, 0, 0);
#ifdef FRAME_PATTERN
    uint pw, ph;
    pattern.GetDimensions(pw, ph);
    float4 stroke = loadTexel(pattern, int2(uint2(pixelOf(position)) % uint2(max(pw, 1), max(ph, 1))));
#else
    float4 stroke = color;
#endif
    if (s < len)
        return stroke * min(s, 1);
    float e = min(s - len, 1);
    return e * loadTexel(texture0, pixelOf(position) + int2(offset)) + (1 - e) * min(len, 1) * stroke;
}
