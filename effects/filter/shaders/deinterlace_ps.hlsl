// Rebuilds the odd (type 0) or even (type 1) rows from their neighbours, or softens every row (2);
// rows are clamped to the picture.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int type;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 p = pixelOf(position);
    int last = int(h) - 1;
    float4 above = loadTexel(texture0, int2(p.x, clamp(p.y - 1, 0, last)));
    float4 here = loadTexel(texture0, p);
    float4 below = loadTexel(texture0, int2(p.x, clamp(p.y + 1, 0, last)));
    if (type == 2)
        return (above + 2 * here + below) * 0.25;
    bool odd = (p.y & 1) != 0;
    if ((type == 0 && odd) || (type == 1 && !odd))
        return (above + below) * 0.5;
    return here;
}
