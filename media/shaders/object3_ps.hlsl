// Lighting pass over the normal and depth buffers: ambient plus one specular-diffuse term per
// directional light, the shadowed ones attenuated by their variance shadow map.
Texture2D<float4> normalBuffer : register(t0);
Texture2D<float4> depthBuffer : register(t1);
Texture2D<float4> shadow0 : register(t2);
Texture2D<float4> shadow1 : register(t3);
Texture2D<float4> shadow2 : register(t4);
Texture2D<float4> shadow3 : register(t5);
Texture2D<float4> shadow4 : register(t6);
Texture2D<float4> shadow5 : register(t7);
Texture2D<float4> shadow6 : register(t8);
Texture2D<float4> shadow7 : register(t9);
SamplerState sampler0 : register(s0);

// "source" holds eight 48-byte light records { int type; float3 pos; float4 col; float range;
// float depth; float2 dummy; }. They are declared as rows because the compiler pads an array of
// such structs to 64 bytes a record.
cbuffer Constant : register(b0)
{
    float4x4 projection[8];
    float4 source[24];
    int lightNum;
    float3 ambient;
};

int lightType(int i)
{
    return asint(source[i * 3].x);
}

float3 lightDirection(int i)
{
    return source[i * 3].yzw;
}

float4 lightColor(int i)
{
    return source[i * 3 + 1];
}

float2 shadowMoments(Texture2D<float4> map, float2 uv)
{
    static const float weights[5] = { 1, 4, 6, 4, 1 };
    uint w, h;
    map.GetDimensions(w, h);
    float2 texel = 1.0 / float2(w, h);
    float2 moments = float2(0, 0);
    for (int j = 0; j < 5; ++j) {
        for (int i = 0; i < 5; ++i) {
            float2 at = uv + float2(i - 2, j - 2) * texel;
            moments += map.SampleLevel(sampler0, at, 0).xy * (weights[i] * weights[j]);
        }
    }
    return moments / 256;
}

float2 shadowMomentsOf(int index, float2 uv)
{
    switch (index) {
    case 0: return shadowMoments(shadow0, uv);
    case 1: return shadowMoments(shadow1, uv);
    case 2: return shadowMoments(shadow2, uv);
    case 3: return shadowMoments(shadow3, uv);
    case 4: return shadowMoments(shadow4, uv);
    case 5: return shadowMoments(shadow5, uv);
    case 6: return shadowMoments(shadow6, uv);
    default: return shadowMoments(shadow7, uv);
    }
}

float shadowVisibility(int index, float4 position, float depth)
{
    float4 p = mul(float4(position.x, position.y, depth, 1), projection[index]);
    float2 uv = p.xy / p.w * 0.5 + 0.5;
    float d = p.z / p.w;
    float2 m = shadowMomentsOf(index, uv);
    if (d < m.x)
        return 1;
    float variance = saturate(m.y - m.x * m.x + 0.0001);
    float e = d - m.x;
    return variance / (variance + e * e);
}

float4 main(float4 position : SV_Position, float4 ray : NORMAL) : SV_Target
{
    int2 p = int2(position.xy);
    float4 n4 = normalBuffer.Load(int3(p, 0));
    if (n4.w < 0)
        discard;
    float depth = depthBuffer.Load(int3(p, 0)).x;
    float3 V = normalize(ray.xyz);
    float3 N = normalize(n4.xyz);
    float roughness = (1 - n4.w) * (1 - n4.w);
    float a2 = roughness * roughness;

    float4 result = float4(ambient, 0);
    for (int i = 0; i < lightNum && i < 8; ++i) {
        int type = lightType(i);
        if (type != 1 && type != 2)
            continue;
        float3 L = lightDirection(i);
        float3 H = normalize(V + L);
        float NL = saturate(dot(N, L));
        float NH = saturate(dot(N, H));
        float NV = saturate(dot(N, V));
        float F = 0.04 + 0.96 * pow(1 - saturate(dot(H, L)), 5);
        float denominator = NH * NH * (a2 - 1) + 1;
        float Dg = a2 / (denominator * denominator);
        float Vis = 0.5 / (NL * sqrt(NV * NV * (1 - a2) + a2) + NV * sqrt(NL * NL * (1 - a2) + a2) + 0.00001);
        float4 term = lightColor(i) * (Dg * Vis * F + 1 - F) * NL;
        if (type == 2)
            term *= shadowVisibility(i, position, depth);
        result += term;
    }
    return result;
}
