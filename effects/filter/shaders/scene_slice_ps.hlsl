// Slices: alternate bands of the source slide out in opposite directions (discarded where the
// source ends, so the frame shows through).
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    uint offsetX;
    uint offsetY;
    uint divide;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 p = pixelOf(position);
    int band = (p.y * int(divide)) / int(h);
    int x = p.x + ((band & 1) != 0 ? 1 : -1) * int(offsetX);
    int column = (x * int(divide)) / int(w);
    int y = p.y + ((column & 1) != 0 ? 1 : -1) * int(offsetY);
    if (x < 0 || y < 0 || x >= int(w) || y >= int(h))
        discard;
    return loadTexel(texture0, int2(x, y));
}
