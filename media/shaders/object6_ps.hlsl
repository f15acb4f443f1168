// Depth-of-field composite: a disc-weighted gather whose radius follows the level image, where
// samples sharper than the centre (nearer the focus) weigh less to keep edges clean.
Texture2D<float4> tex : register(t0);
Texture2D<float4> blur : register(t1);
SamplerState ss : register(s0);

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    tex.GetDimensions(w, h);
    float2 size = float2(w, h);
    float L = blur.Load(int3(int2(position.xy), 0)).x;
    float2 uv = position.xy / size;
    float4 centre = tex.SampleLevel(ss, uv, 0);
    if (L < 1.05)
        return centre;

    float limit = L <= 64 ? 66 : 64;
    int n = clamp(int(L * 0.5 + 1.5), 1, 16);
    float2 step = L / n / size;
    float half = n * 0.5;
    float4 sum = centre * half;
    float weight = half;
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            float2 cell = float2(i, j) - (n - 1) * 0.5;
            float2 at = uv + cell * step;
            float l = blur.SampleGrad(ss, at, float2(step.x, 0), float2(0, step.y)).x;
            float wgt = min(L, l) * (half - length(cell));
            sum += wgt * (l <= limit ? tex.SampleGrad(ss, at, float2(step.x, 0), float2(0, step.y)) : centre);
            weight += wgt;
        }
    }
    return sum / weight;
}
