#include "effects/filter/bokeh_aperture.h"

#include <charconv>

namespace Effect {

namespace {

// A thread sums Run neighbouring pixels in each of Rows rows: a texel it reads serves up to
// Run x Rows taps. Eight rows ran about a copy pass faster, but the text doubles and the HLSL
// compiler took 1 to 3 s for a variant (0.3 s at the default aperture with four).
constexpr int Run = 4, Rows = 4;
constexpr int ThreadsX = static_cast<int>(ApertureGroupWidth) / Run;
constexpr int ThreadsY = static_cast<int>(ApertureGroupHeight) / Rows;
static_assert(ThreadsX * Run == static_cast<int>(ApertureGroupWidth) &&
              ThreadsY * Rows == static_cast<int>(ApertureGroupHeight));

// The float's shortest text that reads back as the same float.
std::string literal(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr) + "f";
}

} // namespace

float apertureWeight(const ApertureMask& mask) {
    float weight = 0;
    for (float m : mask.weights)
        if (m > 0)
            weight += m;
    return weight;
}

std::string apertureSource(const ApertureMask& mask, bool clamp) {
    const int n = mask.n, columns = n + Run - 1;
    auto weight = [&](int j, int i) { return mask.weights[size_t(j) * size_t(n) + size_t(i)]; };

    std::string s;
    s += "Texture2D<float4> src : register(t0);\n"
         "RWTexture2D<float4> dst : register(u0);\n"
         "cbuffer constant0 : register(b0) { float2 offset; float2 step; float2 ratio; int sampleNum; float weight;\n"
         "    float baseInverse; };\n"
         // As the logarithm pass decodes.
         "float4 decoded(float4 c) { return float4(max((log(max(c.rgb, 1e-30)) - 1) * baseInverse, 0), c.a); }\n";
    s += passLine("[numthreads(%d, %d, 1)]\n", ThreadsX, ThreadsY);
    s += windowPassStart(Run, Rows);
    // Window rows run upwards from the pixel's origin; q0.y is the texel row of k = 0 below.
    s += passLine("    int2 q0 = int2(floor(float2(p) + 0.5 + offset)) + int2(0, %d);\n", Rows - 2);
    s += windowColumns(columns);
    for (int v = 0; v < Rows; ++v)
        for (int r = 0; r < Run; ++r)
            s += passLine("    float4 a%d_%d = float4(0, 0, 0, 0);\n", v, r);
    // Texel row k (from the bottom) is window row k - (Rows - 1) + v of pixel row v: each texel is
    // read once for the thread's pixels, and each pixel's taps still run row by row upwards.
    for (int k = 0; k < n + Rows - 1; ++k) {
        s += "    {\n";
        s += passLine("        int y = q0.y - %d, yc = clamp(y, 0, int(height) - 1);\n", k);
        // The row's texels are read into an array by a loop: text that names the fetch at each
        // tap leaves merging the repeats to the driver.
        s += passLine("        float4 t[%d];\n        [loop] for (int c = 0; c < %d; ++c)\n", columns, columns);
        if (clamp)
            s += "            t[c] = src.Load(int3(xs[c], yc, 0));\n";
        else
            s += "            t[c] = inX[c] && y == yc ? src.Load(int3(xs[c], yc, 0)) : float4(0, 0, 0, 0);\n";
        for (int i = 0; i < n; ++i)
            for (int v = 0; v < Rows; ++v) {
                const int j = k - (Rows - 1) + v;
                if (j < 0 || j >= n)
                    continue;
                const float m = weight(j, i);
                if (!(m > 0))
                    continue;
                const std::string factor = m == 1.0f ? std::string() : " * " + literal(m);
                for (int r = 0; r < Run; ++r)
                    s += passLine("        a%d_%d += t[%d]", v, r, i + r) + factor + ";\n";
            }
        s += "    }\n";
    }
    for (int v = 0; v < Rows; ++v)
        for (int r = 0; r < Run; ++r)
            s += passLine("    if (p.x + %d < int(targetWidth) && p.y + %d < int(targetHeight))\n"
                        "        dst[p + int2(%d, %d)] = decoded(weight > 0 ? a",
                        r, v, r, v) +
                 passLine("%d_%d / weight : float4(0, 0, 0, 0));\n", v, r);
    s += "}\n";
    return s;
}

Media::ComputeShader* ApertureVariants::find(const ApertureMask& mask, bool clamp) {
    const auto* pass = variants_.find({mask, clamp}, [](const std::pair<ApertureMask, bool>& key) {
        auto shader = std::make_unique<Media::ComputeShader>();
        shader->loadFromSource("bokeh_aperture.hlsl", apertureSource(key.first, key.second).c_str(), "main");
        return shader;
    });
    return pass ? pass->get() : nullptr;
}

} // namespace Effect
