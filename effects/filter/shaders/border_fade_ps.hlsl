// Fades the picture towards its edges over the radius, with a smooth step per axis.
#include "border_blur.hlsli"

Texture2D<float4> texture0 : register(t0);

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    float2 size = float2(w, h);
    float2 d = min(position.xy, size - position.xy);
    float2 t = float2(range.x > 0 ? saturate(d.x / range.x) : 1.0, range.y > 0 ? saturate(d.y / range.y) : 1.0);
    float2 u = 1 - t * t * (3 - 2 * t);
    float factor = max(0, 1 - length(u));
    return factor * loadTexel(texture0, pixelOf(position));
}
