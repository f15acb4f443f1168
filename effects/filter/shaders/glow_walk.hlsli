// The walked lines of the glow's long streaks (shaders/glow_walk_cs.hlsl, glow_quads_cs.hlsl,
// glow_walk_quads_cs.hlsl): their block, the sample of a row of a walk (the picture's bright
// pass, tinted when a colour is set, worked out on the load) and the smooth-step sums.
#include "../../../media/shaders/common.hlsli"

Texture2D<float4> src : register(t0);    // the picture
Texture2D<float4> before : register(t1); // the streaks drawn so far, when `accumulate`
RWTexture2D<float4> dst : register(u0);

cbuffer constant0 : register(b0)
{
    int2 offset;      // source position of canvas pixel (0, 0)
    int majorSize;    // canvas rows (columns when `columns`)
    int minorSize;    // canvas columns (rows)
    float slope;      // minor coordinate per row of the walk
    float start;      // minor coordinate of walk 0 at row 0
    int walks;
    int segment;      // rows per thread
    int ahead;        // rows summed ahead of the pixel (increasing row)
    int behind;       // rows summed behind it
    float aheadReach; // 1 / rows where the weight ahead falls to 0
    float behindReach;
    float aheadScale;  // samples of the streak a row holds, ahead
    float behindScale; // and behind
    float divide;      // 1 / the sum of the weights
    int columns;
    int accumulate;
    float threshold;  // bright pass: max(0, luma - threshold) ratio, colour limited
    float ratio;
    float limit;
    float4 tint;      // the light colour, alpha 1; alpha 0: none
    int quadBase;       // quads: the quad of texel row 0 of the quad picture
    float centreWeight; // quad walk: the weight of the centre quad
    int2 reserved;
};

int2 canvasAt(int major, int minor) { return columns != 0 ? int2(major, minor) : int2(minor, major); }

// The sample of row `major` of walk x0. As the pass it replaces, a position truncates towards
// zero: the source pixels just above and left of the picture read its first row and column.
float4 sampleAt(float x0, int major, int2 sourceSize)
{
    int2 minorMajor = int2(int(x0 + float(major) * slope + float(columns != 0 ? offset.y : offset.x)),
                           major + (columns != 0 ? offset.x : offset.y));
    if (minorMajor.y == -1)
        minorMajor.y = 0;
    int2 p = columns != 0 ? minorMajor.yx : minorMajor;
    if (uint(p.x) >= uint(sourceSize.x) || uint(p.y) >= uint(sourceSize.y))
        return float4(0, 0, 0, 0);
    float4 c = src.Load(int3(p, 0));
    float w = max(0, luma(c.rgb) - threshold) * ratio;
    float a = min(w, 1);
    return tint.a != 0 ? float4(tint.rgb * a, a) : float4(min(c.rgb * w, limit), a);
}

// Smooth-step sum of one side from its moments: sum of (1 - 3 u^2 + 2 u^3) g with u = j * reach.
float4 sideSum(float4 m0, float4 m2, float4 m3, float reach)
{
    float r2 = reach * reach;
    return m0 - 3 * r2 * m2 + 2 * r2 * reach * m3;
}

// Narrows [begin, end) to the rows where walk x0 lies on the canvas (a row more each way for
// rounding; each row checks), clamped before the conversion to int. False when none is left.
bool canvasRows(float x0, inout int begin, inout int end)
{
    float limit = float(majorSize + 1);
    if (slope > 0) {
        begin = max(begin, int(clamp(floor(-x0 / slope), -1.0, limit)) - 1);
        end = min(end, int(clamp(ceil((float(minorSize) - x0) / slope), -1.0, limit)) + 1);
    } else if (slope < 0) {
        begin = max(begin, int(clamp(floor((float(minorSize) - x0) / slope), -1.0, limit)) - 1);
        end = min(end, int(clamp(ceil(-x0 / slope), -1.0, limit)) + 1);
    } else if (x0 < 0 || x0 >= float(minorSize)) {
        return false;
    }
    return begin < end;
}
