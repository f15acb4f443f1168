// Depth-of-field level: the blur size in pixels for each pixel's depth (65 where nothing was drawn).
Texture2D<float4> depthBuffer : register(t0);
Texture2D<float4> transparentDepthBuffer : register(t1);
Texture2D<float4> transparentBuffer : register(t2);

cbuffer constant0 : register(b0)
{
    float focusDepth;
    float level;
};

float main(float4 position : SV_Position) : SV_Target
{
    int3 p = int3(int2(position.xy), 0);
    float d = depthBuffer.Load(p).x;
    float t = transparentDepthBuffer.Load(p).x;
    if (d < t && (d <= 0 || transparentBuffer.Load(p).a > 0.5))
        d = t;
    if (d <= 0)
        return 65;
    float distance = 51.2 / d;
    return min(64, abs((distance - focusDepth) / distance) * level);
}
