// Light bloom: box sum over y - range .. y + range (texels outside count as 0), times divive.
Texture2D<float4> texture0 : register(t0);

cbuffer constant0 : register(b0)
{
    int range;
    float divive;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    uint w, h;
    texture0.GetDimensions(w, h);
    float4 sum = float4(0, 0, 0, 0);
    for (int i = -range; i <= range; ++i) {
        int2 q = p + int2(0, i);
        if (q.x >= 0 && q.y >= 0 && q.x < int(w) && q.y < int(h))
            sum += texture0.Load(int3(q, 0));
    }
    return sum * divive;
}
