// The line cut: p = pixel centre + offset, d = p . direction; the shader's alpha multiplies the picture.

cbuffer constant0 : register(b0)
{
    float2 offset;
    float2 direction;
    float edgeLength; // the soft edge, blur + 1 pixels
    float range;  // half the band's width, signed
};

float smoothStep01(float t)
{
    t = saturate(t);
    return t * t * (3 - 2 * t);
}

float lineDistance(float4 position)
{
    return dot(position.xy + offset, direction);
}
