// The mask's placement: q = pixel centre + offset, turned clockwise on screen by the angle and scaled
// into the mask's 0 .. 1 coordinates; the value is the luma of the (premultiplied) sample.
#include "../../../media/shaders/common.hlsli"

float2 maskCoordinate(float2 q, float2 inverseMaskSize, float angleS, float angleC)
{
    return float2(angleC * q.x + angleS * q.y, -angleS * q.x + angleC * q.y) * inverseMaskSize + 0.5;
}
