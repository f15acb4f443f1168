// Polar wrap: the source's x runs around the centre as the angle, its y outward as the radius.
Texture2D<float4> texture0 : register(t0);
SamplerState sampler0 : register(s0);

cbuffer constant0 : register(b0)
{
    float rsize;   // outer radius, also the centre's position
    float offset;  // inner radius
    float pix;     // angle of source x = 0
    float pia;     // twist per pixel of radius
    float pio;     // extra footprint of the twist
    float kx;      // source pixels per radian
    float ky;      // source pixels per pixel of radius
};

float4 main(float4 position : SV_Position) : SV_Target
{
    uint w, h;
    texture0.GetDimensions(w, h);
    float2 d = position.xy - rsize;
    float rho = length(d);
    float theta = atan2(d.y, d.x);
    float sx = (pix + pia * (rsize - rho) - theta) * kx;
    sx = fmod(sx, float(w));
    if (sx < 0)
        sx += float(w);
    float sy = rho * ky - offset;
    float2 size = float2(w, h);
    float s = abs(kx / max(rho, 1) * 1.41421356 + pio);
    if (s < 1.05)
        return texture0.SampleLevel(sampler0, float2(sx, sy) / size, 0);
    int n = int(min(s * 0.5 + 1.5, 16));
    float2 footprint = float2(s, 1) / size;
    float2 dx = float2(footprint.x / n, 0), dy = float2(0, footprint.y * 0.5);
    float4 sum = float4(0, 0, 0, 0);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < n; ++i) {
            float2 uv = float2(sx, sy) / size + float2((i + 0.5) / n - 0.5, (j + 0.5) * 0.5 - 0.5) * footprint;
            sum += texture0.SampleGrad(sampler0, uv, dx, dy);
        }
    return sum / float(n * 2);
}
