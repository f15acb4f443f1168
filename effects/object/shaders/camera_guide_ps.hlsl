// Camera guide lines drawn into the frame with the camera's depth and its one transparent layer per
// pixel: hidden behind drawn surfaces, softened where they meet them, antialiased across the line
// from the texture coordinates (u along the line, v across it).
cbuffer constant0 : register(b0)
{
    float4 color;
};

[[vk::input_attachment_index(1)]] SubpassInput<float4> depthBuffer;
[[vk::input_attachment_index(2)]] SubpassInput<float4> transparentBuffer;
[[vk::input_attachment_index(3)]] SubpassInput<float4> transparentDepthBuffer;

struct Output
{
    float4 color : SV_Target0;
    float4 depth : SV_Target1;
    float4 transparent : SV_Target2;
    float4 transparentDepth : SV_Target3;
};

// How far a coordinate lies outside 0..1.
float outside(float a)
{
    return max(a, 1) - 1 - min(a, 0);
}

Output main(float4 position : SV_Position, float2 uv : TEXCOORD)
{
    float d = depthBuffer.SubpassLoad().x;
    float4 T = transparentBuffer.SubpassLoad();
    float td = transparentDepthBuffer.SubpassLoad().x;
    float z = position.z;

    float t = (z - d) * 51.2 + d * z * 0.5;
    if (d > 0 && t <= 0)
        discard;
    float f = d > 0 ? t / (d * z) : 1;

    float2 dx = ddx_coarse(uv);
    float2 dy = ddy_coarse(uv);
    float su = outside(uv.x + dx.x) + outside(uv.x - dx.x) + outside(uv.x + dy.x) + outside(uv.x - dy.x);
    float sv = outside(uv.y + dx.y) + outside(uv.y - dx.y) + outside(uv.y + dy.y) + outside(uv.y - dy.y);
    float c = max(1 - abs(sv - su), 0);
    float4 colour = c * color * (1 - min(z * 0.000001, 1));

    Output o;
    o.color = float4(0, 0, 0, 0);
    o.depth = float4(d, 0, 0, 0);
    o.transparent = T;
    o.transparentDepth = float4(td, 0, 0, 0);
    if (f < 1) {
        o.color = f * colour;
        return o;
    }
    if (colour.a < 0.99) {
        if (colour.a < 0.001)
            discard;
        if (z >= td) {
            o.transparentDepth = float4(z, 0, 0, 0);
            o.transparent = colour + T * (1 - colour.a);
        } else {
            o.transparent = T + colour * (1 - T.a);
        }
        return o;
    }
    if (td < z) {
        o.transparentDepth = float4(z, 0, 0, 0);
        o.transparent = float4(0, 0, 0, 0);
    }
    o.depth = float4(z, 0, 0, 0);
    o.color = colour;
    return o;
}
