// YUY2 rows held as RGBA8 texels of two pixels (Y0, U, Y1, V): unpack the texel a G8R8_G8B8 view
// would give, (U, Y0 or Y1, V) by pixel parity, then convert like the YUV pass of the common list.
Texture2D<float4> texture0 : register(t0);

cbuffer Constant : register(b0)
{
    row_major float4x4 transform;
    float4 offset;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = int2(position.xy);
    float4 packed = texture0.Load(int3(p.x >> 1, p.y, 0));
    float4 t = float4(packed.g, (p.x & 1) != 0 ? packed.b : packed.r, packed.a, 1.0);
    return mul(transform, t + offset);
}
