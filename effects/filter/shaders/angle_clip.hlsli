// The fan cut: s and e measure the distance past the sector's two edges, l along its middle
// (softening the apex); the shader's alpha multiplies the picture.

cbuffer constant0 : register(b0)
{
    float2 offset;
    float2 directionS;
    float2 directionE;
    float2 directionL;
    float range; // R, half the soft edge
    float limit;
};

float smoothStep01(float t)
{
    t = saturate(t);
    return t * t * (3 - 2 * t);
}
