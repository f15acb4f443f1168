// Gradient magnitude over the 3 x 3 neighbourhood (clamped to the picture), drawn in one colour.
// EDGE_VALUE(c) gives the value per neighbour (float or float3); the magnitudes of its components add.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    float4 color;
    float limit;
    float ratio;
};

float componentSum(float v)
{
    return v;
}

float componentSum(float3 v)
{
    return v.x + v.y + v.z;
}

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 p = pixelOf(position);
    int x0 = max(p.x - 1, 0), x1 = min(p.x + 1, int(w) - 1);
    int y0 = max(p.y - 1, 0), y1 = min(p.y + 1, int(h) - 1);
    int xs[3] = { x0, p.x, x1 };
    int ys[3] = { y0, p.y, y1 };
    EDGE_TYPE gx = 0, gy = 0;
    [unroll] for (int i = 0; i < 3; ++i) {
        gx += EDGE_VALUE(loadTexel(texture0, int2(x1, ys[i]))) - EDGE_VALUE(loadTexel(texture0, int2(x0, ys[i])));
        gy += EDGE_VALUE(loadTexel(texture0, int2(xs[i], y1))) - EDGE_VALUE(loadTexel(texture0, int2(xs[i], y0)));
    }
    float magnitude = componentSum(sqrt(gx * gx + gy * gy));
    float m = saturate((magnitude - limit) * ratio) * loadTexel(texture0, p).a;
    return color * m;
}
