// Vertical box reduction: each target pixel averages "step" source pixels of its column.
Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int step;
    int offset;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    int2 p = int2(position.xy);
    int y0 = p.y * step + offset;
    float4 sum = float4(0, 0, 0, 0);
    for (int i = 0; i < step; ++i)
        sum += texture0.Load(int3(p.x, clamp(y0 + i, 0, int(h) - 1), 0));
    return sum / step;
}
