// Transparency by luminance: the pixel times a factor of its unpremultiplied luminance, by mode.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int type;
    float offset;
    float range;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    float4 c = loadTexel(texture0, pixelOf(position));
    if (c.a < 0.001)
        return c;
    float y = luma(c.rgb / c.a);
    float r = max(range, 1e-6); // a range of 0 is a hard step, not 0 / 0
    float f = 0;
    if (type == 0)
        f = (y - offset) / r + 1;
    else if (type == 1)
        f = (offset - y) / r + 1;
    else if (type == 2)
        f = 1 - abs(y - offset) / r;
    else if (type == 3)
        f = 1 - abs(y - offset) / r >= 0 ? 1 : 0;
    else if (type == 4)
        f = abs(y - offset) / r;
    else if (type == 5)
        f = abs(y - offset) / r >= 1 ? 1 : 0;
    return c * saturate(f);
}
