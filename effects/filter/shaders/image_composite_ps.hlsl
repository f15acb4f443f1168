// The composite picture scaled and placed over the object's picture: one sample when it is not
// reduced much, else up to 16 × 16 over the pixel's footprint; modes 3 and 4 output its luma.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float2 scale;  // picture pixels per object pixel
    float2 offset; // picture pixels
    int type;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    float2 size = float2(w, h);
    float2 q = position.xy * scale + offset;
    float4 c;
    if (abs(scale.x) < 1.05 && abs(scale.y) < 1.05) {
        c = texture0.Sample(sampler0, q / size);
    } else {
        int2 n = min(int2(abs(scale) * 0.5 + 1.5), int2(16, 16));
        float2 cell = scale / float2(n);
        float2 origin = q - scale * 0.5;
        c = float4(0, 0, 0, 0);
        for (int j = 0; j < n.y; ++j) {
            for (int i = 0; i < n.x; ++i) {
                float2 at = (origin + cell * float2(i + 0.5, j + 0.5)) / size;
                c += texture0.SampleGrad(sampler0, at, float2(cell.x / size.x, 0), float2(0, cell.y / size.y));
            }
        }
        c /= float(n.x * n.y);
    }
    if (type < 3)
        return c;
    return luma(c.rgb).xxxx;
}
