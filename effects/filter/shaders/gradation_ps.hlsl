// A gradient between two colours: linear, circular, diamond or band, eased by x^2 (3 - 2x).
cbuffer constant0 : register(b0)
{
    float4 col0;
    float4 col1;
    float2 offset;    // pixel position of the centre, negated
    float2 direction; // (sin, -cos) of the angle
    float range;
    int type;
};

float ease(float x)
{
    x = saturate(x);
    return x * x * (3 - 2 * x);
}

float4 main(float4 position : SV_Position) : SV_Target
{
    float2 q = position.xy + offset;
    float2 perp = float2(-direction.y, direction.x);
    float r = max(range, 1e-6); // a width of 0 is a hard edge, not 0 / 0
    float f = 0;
    if (type == 0)
        f = 1 - ease((dot(q, direction) + range * 0.5) / r);
    else if (type == 1)
        f = ease(length(q) / r);
    else if (type == 2)
        f = 1 - ease((range - (abs(dot(q, direction)) + abs(dot(q, perp)))) / r);
    else if (type == 3)
        f = 1 - ease((range - abs(dot(q, direction))) / r);
    return col0 + (col1 - col0) * f;
}
