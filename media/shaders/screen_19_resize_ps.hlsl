// Resize: plain filtering when enlarging or slightly shrinking, supersampling when shrinking more.
Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float2 inverseRatio;
};

float4 main(float4 position : SV_Position, float2 texcoord : TEXCOORD) : SV_Target
{
    // The draw picks the textured quad from the TEXCOORD input; keep it read so the
    // compiler does not drop it (the quad never interpolates a NaN).
    if (isnan(texcoord.x))
        discard;
    uint w, h;
    texture0.GetDimensions(w, h);
    float2 size = float2(w, h);
    float2 uv = position.xy * inverseRatio / size;
    float2 magnitude = abs(inverseRatio);
    if (magnitude.x < 1.05 && magnitude.y < 1.05)
        return texture0.Sample(sampler0, uv);

    float2 d = inverseRatio / size;
    int2 n = min(int2(16, 16), int2(magnitude * 0.5 + 1.5));
    float2 cell = d / float2(n);
    float2 origin = uv - d * 0.5;
    float4 sum = float4(0, 0, 0, 0);
    for (int j = 0; j < n.y; ++j) {
        for (int i = 0; i < n.x; ++i) {
            float2 at = origin + cell * float2(i + 0.5, j + 0.5);
            sum += texture0.SampleGrad(sampler0, at, float2(cell.x, 0), float2(0, cell.y));
        }
    }
    return sum / float(n.x * n.y);
}
