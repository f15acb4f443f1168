// The source moved by an integer offset; pixels whose source lies outside keep the frame.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int2 offset;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 q = pixelOf(position) + offset;
    if (q.x < 0 || q.y < 0 || q.x >= int(w) || q.y >= int(h))
        discard;
    return loadTexel(texture0, q);
}
