#pragma once
// The directional blur as a compute pass with its taps written into its code. Where every pixel
// of a canvas reads its samples at the same integer offsets (no sample close enough to a pixel's
// edge for the float rounding of a far pixel's position to move it), the taps are known when the
// pass is made: the pass is unrolled over them, and a thread sums a run of pixels along the
// lattice direction nearest the blur's, so that a texel it fetches serves every pixel of the run
// whose tap falls on it. Each pixel's samples, weights and the order of its sum are the pixel
// pass's (direction_blur_ps.hlsl), so the picture is the same. One variant per kernel, made at the
// kernel's first frame and kept, a bounded number of them.

#include "effects/filter/compiled_variants.h"
#include "media/shader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Effect {

// Taps as offsets from a pixel's source texel: the centre, then for i = 1 .. samples - 1 the
// forward and the backward sample, the pixel pass's order.
struct DirectionKernel {
    int32_t samples = 0;
    std::vector<std::array<int32_t, 2>> taps;
    bool operator==(const DirectionKernel&) const = default;
};

// The kernel of the pixel pass's step (a forward sample's displacement), the backward steps'
// ratio and its sample count, when it holds for every pixel whose source coordinates are within
// reach of 0 on both axes; nothing when a sample lies too near a texel's edge for that, or
// beyond CompiledSamplesUpTo samples (the unrolled text grows with them).
inline constexpr int32_t CompiledSamplesUpTo = 40;
std::optional<DirectionKernel> directionKernel(float stepX, float stepY, float stepRatio, int32_t samples,
                                               int32_t reach);

// How a thread's pixels lie: pixel (j, m) is p0 + j * (a, c) + (m, 0), or p0 + j * (c, a) + (0, m)
// when horizontal, for j < Run, m < Across (c > 0: the run steps c rows, or c columns, a pixel);
// chosen for the fewest texels a thread fetches.
struct DirectionRun {
    static constexpr int32_t Run = 16, Across = 2;
    bool horizontal = false;
    int32_t a = 0, c = 1;
    // The texels a run of the kernel fetches.
    static size_t texels(const DirectionKernel& kernel, const DirectionRun& run);
};
DirectionRun directionRun(const DirectionKernel& kernel);

// The HLSL text of kernel's pass: cbuffer b0 {origin int2, source int2, sampleNum int}; the picture
// at t0, the canvas at u0. Thread (x, y) of the dispatch sums its run's pixels; directionGroups
// gives the groups for a canvas. source: the picture's texel under canvas pixel (0, 0); outside
// the picture is transparent, and a sample between -1 and 0 reads the edge texel, as the pixel
// pass's truncation does.
inline constexpr uint32_t DirectionGroupWidth = 8, DirectionGroupHeight = 8;
std::string directionSource(const DirectionKernel& kernel, const DirectionRun& run);

struct DirectionDispatch {
    int32_t origin[2];
    uint32_t groups[2];
};
DirectionDispatch directionDispatch(const DirectionRun& run, uint32_t width, uint32_t height);

// The compiled kernels (compiled_variants.h): past the bound the caller keeps the pixel pass.
class DirectionVariants {
public:
    static constexpr size_t Capacity = 8;
    struct Pass {
        Media::ComputeShader* shader;
        DirectionRun run;
    };
    // kernel's pass, compiled at its first request; nothing once Capacity others are held.
    std::optional<Pass> find(const DirectionKernel& kernel);
    size_t size() const { return variants_.size(); }

private:
    struct Compiled {
        DirectionRun run;
        std::unique_ptr<Media::ComputeShader> shader;
    };
    CompiledVariants<DirectionKernel, Compiled> variants_;
    static_assert(Capacity == CompiledVariants<DirectionKernel, Compiled>::Capacity);
};

} // namespace Effect
