// The glow's last steps in one pass: the streaks softened by a box of `radius` on both axes (the
// canvas grown by it, or kept, transparent outside), then the picture added in front of them
// (colour s + d, alpha s.a (1 - d.a) + d.a) unless the light stands alone.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> texture0 : register(t0); // the streaks
Texture2D<float4> texture1 : register(t1); // the picture

cbuffer constant0 : register(b0)
{
    int2 streakOffset;  // streak position of output pixel (0, 0)
    int2 pictureOffset; // picture position of output pixel (0, 0)
    int radius;
    float divide;       // 1 / (2 radius + 1)^2
    int front;
    int reserved;
};

float4 main(float4 position : SV_Position) : SV_Target
{
    int2 p = pixelOf(position);
    uint width, height;
    texture0.GetDimensions(width, height);
    int2 first = p + streakOffset - radius, last = p + streakOffset + radius;
    float4 d = float4(0, 0, 0, 0);
    if (all(first >= 0) && last.x < int(width) && last.y < int(height)) {
        // Inside: one bound check for the whole box.
        for (int y = first.y; y <= last.y; ++y)
            for (int x = first.x; x <= last.x; ++x)
                d += texture0.Load(int3(x, y, 0));
    } else {
        for (int y = first.y; y <= last.y; ++y)
            for (int x = first.x; x <= last.x; ++x)
                if (uint(x) < width && uint(y) < height)
                    d += texture0.Load(int3(x, y, 0));
    }
    d *= divide;
    if (front == 0)
        return d;
    float4 s = loadTexel(texture1, p + pictureOffset);
    return float4(s.rgb + d.rgb, s.a * (1 - d.a) + d.a);
}
