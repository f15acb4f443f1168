// Mirror: the pixel at p takes the source texel at p * step + offset.
Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int2 offset;
    int2 step;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 q = int2(position.xy) * step + offset;
    uint w, h;
    texture0.GetDimensions(w, h);
    if (q.x < 0 || q.y < 0 || q.x >= int(w) || q.y >= int(h))
        return float4(0, 0, 0, 0);
    return texture0.Load(int3(q, 0));
}
