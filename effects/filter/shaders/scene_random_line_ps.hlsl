// Random lines: each band shows the source until the ratio passes its noise value.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
Texture2D<float> random : register(t1);

cbuffer constant0 : register(b0)
{
    float ratio;
    uint divideX;
    uint divideY;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 p = pixelOf(position);
    uint band = (uint(p.x) * divideX) / w + (uint(p.y) * divideY) / h;
    float r = random.Load(int3(band % 256, (band / 256) % 256, 0));
    if (r < ratio)
        discard;
    return loadTexel(texture0, p);
}
