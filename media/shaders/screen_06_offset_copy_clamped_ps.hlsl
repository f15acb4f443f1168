// Copy shifted by a whole-pixel offset; outside the source repeats the edge.
Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int2 offset;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 q = clamp(int2(position.xy) + offset, int2(0, 0), int2(w, h) - 1);
    return texture0.Load(int3(q, 0));
}
