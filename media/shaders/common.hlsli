// Helpers shared by the common shaders.

static const float3 LUMA_WEIGHTS = float3(0.299, 0.587, 0.114);

float luma(float3 c)
{
    return dot(c, LUMA_WEIGHTS);
}

// Texel fetch that reads transparent black outside the texture, on every driver.
float4 loadTexel(Texture2D<float4> tex, int2 q)
{
    uint w, h;
    tex.GetDimensions(w, h);
    if (q.x < 0 || q.y < 0 || q.x >= int(w) || q.y >= int(h))
        return float4(0, 0, 0, 0);
    return tex.Load(int3(q, 0));
}

int2 pixelOf(float4 position)
{
    return int2(position.xy);
}
