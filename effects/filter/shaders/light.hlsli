// Box sums of the light filter. LIGHT_VERTICAL sums alpha along y and tints it with the colour,
// else all channels along x; LIGHT_GROW reads x - 2r .. x (the output is grown), else x - r .. x + r;
// LIGHT_INVERT sums 1 - alpha.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float4 color;
    int range;
    float divide;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
#if LIGHT_GROW
    int first = -2 * range, last = 0;
#else
    int first = -range, last = range;
#endif
#if LIGHT_VERTICAL
    float sum = 0;
    for (int j = first; j <= last; ++j) {
#if LIGHT_INVERT
        sum += 1 - loadTexel(texture0, p + int2(0, j)).a;
#else
        sum += loadTexel(texture0, p + int2(0, j)).a;
#endif
    }
    return divide * sum * color;
#else
    float4 sum = float4(0, 0, 0, 0);
    for (int i = first; i <= last; ++i)
        sum += loadTexel(texture0, p + int2(i, 0));
    return divide * sum;
#endif
}
