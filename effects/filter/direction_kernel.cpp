#include "effects/filter/direction_kernel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <set>

namespace Effect {

namespace {

constexpr int32_t RunLength = DirectionRun::Run, Across = DirectionRun::Across;

std::array<int32_t, 2> runStep(const DirectionRun& run) {
    return run.horizontal ? std::array<int32_t, 2>{run.c, run.a} : std::array<int32_t, 2>{run.a, run.c};
}

// The offset floor(0.5 + s) of a sample displaced by s from a pixel's centre, if a pixel at a
// source coordinate up to reach from 0 truncates its sample to that offset whether the pass
// rounds the product (s) or fuses it into the addition (exact): the sample must lie farther from
// a texel's edge than the rounding of the addition can move it (half a unit in the last place of
// the sum, under P 2^-25 for a sum under the power of two P; twice that is kept).
bool offsetOf(float s, double exact, int32_t reach, int32_t& out) {
    const double magnitude = double(reach) + std::fabs(exact) + 1.0;
    const double margin = std::ldexp(1.0, std::ilogb(magnitude) + 1 - 24);
    const double a = 0.5 + double(s), b = 0.5 + exact;
    for (double x : {a, b}) {
        const double f = x - std::floor(x);
        if (f <= margin || f >= 1.0 - margin)
            return false;
    }
    if (std::floor(a) != std::floor(b) || std::fabs(a) > 1e6)
        return false;
    out = static_cast<int32_t>(std::floor(a));
    return true;
}

} // namespace

std::optional<DirectionKernel> directionKernel(float stepX, float stepY, float stepRatio, int32_t samples,
                                               int32_t reach) {
    if (samples < 1 || samples > CompiledSamplesUpTo || reach < 0 || reach > (1 << 20))
        return std::nullopt;
    DirectionKernel kernel{samples, {{0, 0}}};
    const float step[2] = {stepX, stepY};
    for (int32_t i = 1; i < samples; ++i) {
        const float fi = static_cast<float>(i), r = fi * stepRatio;
        std::array<int32_t, 2> forward{}, backward{};
        for (int axis = 0; axis < 2; ++axis) {
            // q + step * i and q - step * (i * stepRatio), as the pixel pass writes them.
            const float f = step[axis] * fi, b = step[axis] * r;
            if (!offsetOf(f, double(step[axis]) * double(fi), reach, forward[size_t(axis)]) ||
                !offsetOf(-b, -(double(step[axis]) * double(r)), reach, backward[size_t(axis)]))
                return std::nullopt;
        }
        kernel.taps.push_back(forward);
        kernel.taps.push_back(backward);
    }
    return kernel;
}

size_t DirectionRun::texels(const DirectionKernel& kernel, const DirectionRun& run) {
    const auto d = runStep(run);
    std::set<std::array<int32_t, 2>> texels;
    for (const auto& t : kernel.taps)
        for (int32_t j = 0; j < RunLength; ++j)
            texels.insert({t[0] + j * d[0], t[1] + j * d[1]});
    return texels.size();
}

DirectionRun directionRun(const DirectionKernel& kernel) {
    DirectionRun best;
    size_t fewest = SIZE_MAX;
    for (bool horizontal : {false, true})
        for (int32_t c = 1; c <= 3; ++c)
            for (int32_t a = -c; a <= c; ++a) {
                if (std::gcd(a, c) != 1)
                    continue;
                const DirectionRun run{horizontal, a, c};
                const size_t n = DirectionRun::texels(kernel, run);
                if (n < fewest) {
                    fewest = n;
                    best = run;
                }
            }
    return best;
}

std::string directionSource(const DirectionKernel& kernel, const DirectionRun& run) {
    const auto d = runStep(run);
    const int32_t e[2] = {run.horizontal ? 0 : 1, run.horizontal ? 1 : 0};
    const bool horizontal = run.horizontal;
    const std::string freeAxis = horizontal ? "y" : "x", alongAxis = horizontal ? "x" : "y";
    const std::string alongSize = horizontal ? "targetWidth" : "targetHeight";
    std::string s;
    s += "Texture2D<float4> src : register(t0);\n"
         "RWTexture2D<float4> dst : register(u0);\n"
         "cbuffer constant0 : register(b0) { int2 origin; int2 source; int sampleNum; int3 reserved; };\n";
    s += passLine("[numthreads(%d, %d, 1)]\n", int(DirectionGroupWidth), int(DirectionGroupHeight));
    s += "void main(uint3 id : SV_DispatchThreadID)\n{\n"
         "    uint width, height, targetWidth, targetHeight;\n"
         "    src.GetDimensions(width, height);\n"
         "    dst.GetDimensions(targetWidth, targetHeight);\n"
         "    int2 p0;\n";
    // Thread x walks the free axis; thread y picks the run along the other, the runs of the c
    // phases interleaved.
    s += "    p0." + freeAxis + passLine(" = int(id.x) * %d + origin.", Across) + freeAxis + ";\n";
    s += "    p0." + alongAxis + passLine(" = int(id.y) / %d * %d + int(id.y) %% %d;\n", run.c, RunLength * run.c, run.c);
    s += "    if (p0." + alongAxis + " >= int(" + alongSize + "))\n        return;\n";
    s += "    int2 q0 = p0 + source;\n"
         "    float n2 = float(sampleNum) * float(sampleNum);\n";
    // The pixel pass's weights and their total by its own loop: written out one by one, the
    // compiled code rounded them differently (sums a unit of the half float off).
    s += passLine("    float total = 1;\n    float w[%d];\n", std::max(kernel.samples, 2));
    s += "    [loop] for (int i = 1; i < sampleNum; ++i) {\n"
         "        w[i] = 1 - float(i * i) / n2;\n"
         "        total += 2 * w[i];\n"
         "    }\n";

    // Every texel coordinate the run reads, on each axis: clamped into the picture, and whether it
    // reads the picture (-1 reads the edge, as the pass's truncation of a sample in (-1, 0)).
    std::map<int32_t, int> xs, ys;
    for (const auto& t : kernel.taps)
        for (int32_t j = 0; j < RunLength; ++j)
            for (int32_t m = 0; m < Across; ++m) {
                xs.emplace(t[0] + j * d[0] + m * e[0], 0);
                ys.emplace(t[1] + j * d[1] + m * e[1], 0);
            }
    int index = 0;
    for (auto& [o, n] : xs) {
        n = index++;
        s += passLine("    int x%d = clamp(q0.x + %d, 0, int(width) - 1);\n", n, o);
        s += passLine("    bool ix%d = uint(q0.x + %d) <= width;\n", n, o + 1);
    }
    index = 0;
    for (auto& [o, n] : ys) {
        n = index++;
        s += passLine("    int y%d = clamp(q0.y + %d, 0, int(height) - 1);\n", n, o);
        s += passLine("    bool iy%d = uint(q0.y + %d) <= height;\n", n, o + 1);
    }

    // Each texel fetched once, at its first use; each pixel's taps in the pass's order.
    std::map<std::array<int32_t, 2>, int> texels;
    auto texel = [&](int32_t x, int32_t y) {
        auto [it, added] = texels.emplace(std::array<int32_t, 2>{x, y}, int(texels.size()));
        if (added) {
            const int xi = xs.at(x), yi = ys.at(y);
            s += passLine("    float4 t%d = ix%d && iy%d ? src.Load(int3(x%d, ", it->second, xi, yi, xi) +
                 passLine("y%d, 0)) : float4(0, 0, 0, 0);\n", yi);
        }
        return it->second;
    };
    for (size_t k = 0; k < kernel.taps.size(); ++k) {
        const int32_t i = int32_t((k + 1) / 2);
        for (int32_t j = 0; j < RunLength; ++j)
            for (int32_t m = 0; m < Across; ++m) {
                const auto& t = kernel.taps[k];
                const int n = texel(t[0] + j * d[0] + m * e[0], t[1] + j * d[1] + m * e[1]);
                if (k == 0)
                    s += passLine("    float4 a%d_%d = t%d;\n", j, m, n);
                else
                    s += passLine("    a%d_%d += w[%d] * t%d;\n", j, m, i, n);
            }
    }
    for (int32_t j = 0; j < RunLength; ++j)
        for (int32_t m = 0; m < Across; ++m)
            s += passLine("    {\n        int2 p = p0 + int2(%d, %d);\n", j * d[0] + m * e[0], j * d[1] + m * e[1]) +
                 "        if (uint(p.x) < targetWidth && uint(p.y) < targetHeight)\n" +
                 passLine("            dst[p] = a%d_%d / total;\n    }\n", j, m);
    s += "}\n";
    return s;
}

DirectionDispatch directionDispatch(const DirectionRun& run, uint32_t width, uint32_t height) {
    const int64_t freeSide = run.horizontal ? height : width, alongSide = run.horizontal ? width : height;
    const int64_t spread = int64_t(RunLength - 1) * std::abs(run.a);
    const int64_t threadsX = (freeSide + spread + Across - 1) / Across;
    const int64_t threadsY = (alongSide + int64_t(RunLength) * run.c - 1) / (int64_t(RunLength) * run.c) * run.c;
    DirectionDispatch dispatch{};
    const int32_t origin = -static_cast<int32_t>(int64_t(RunLength - 1) * std::max(run.a, 0));
    dispatch.origin[run.horizontal ? 1 : 0] = origin;
    dispatch.groups[0] = static_cast<uint32_t>((threadsX + DirectionGroupWidth - 1) / DirectionGroupWidth);
    dispatch.groups[1] = static_cast<uint32_t>((threadsY + DirectionGroupHeight - 1) / DirectionGroupHeight);
    return dispatch;
}

std::optional<DirectionVariants::Pass> DirectionVariants::find(const DirectionKernel& kernel) {
    const auto* pass = variants_.find(kernel, [](const DirectionKernel& key) {
        Compiled compiled{directionRun(key), std::make_unique<Media::ComputeShader>()};
        compiled.shader->loadFromSource("direction_kernel.hlsl", directionSource(key, compiled.run).c_str(), "main");
        return compiled;
    });
    if (!pass)
        return std::nullopt;
    return Pass{pass->shader.get(), pass->run};
}

} // namespace Effect
