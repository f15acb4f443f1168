// Spreads the averaged blocks back over the picture: pixel v takes block floor((v + offset) / length).
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float2 offset;
    float blockLength;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    return loadTexel(texture0, int2(floor((position.xy + offset) / blockLength)));
}
