// Edge-preserving smoothing: each colour channel moves towards the neighbours that differ from it by
// little (the pull rises with the difference up to limit and falls to 0 at twice limit).
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int range;
    float level; // strength / (2 range + 1)^2
    float limit;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    float4 c = loadTexel(texture0, p);
    if (c.a < 0.001)
        return c;
    float3 sum = float3(0, 0, 0);
    for (int y = -range; y <= range; ++y)
        for (int x = -range; x <= range; ++x) {
            float4 n = loadTexel(texture0, p + int2(x, y));
            float3 d = n.rgb - c.rgb;
            float3 e = max(abs(d) - 2 * max(abs(d) - limit, 0), 0);
            e = min(e, min(c.a, n.a));
            sum += sign(d) * e;
        }
    return float4(c.rgb + level * sum, c.a);
}
