// The drop shadow and the picture in one pass: the picture over the shadow colour times the blurred
// picture's alpha, each read at its own offset (transparent outside).
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0); // the blurred picture
Texture2D<float4> picture : register(t1);

cbuffer constant0 : register(b0)
{
    float4 color;        // premultiplied shadow colour times the density
    int2 shadowOffset;   // source position of target pixel (0, 0) in the blurred picture
    int2 pictureOffset;  // and in the picture
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 d = color * loadTexel(texture0, p + shadowOffset).a;
    float4 s = loadTexel(picture, p + pictureOffset);
    return s + d * (1 - s.a);
}
