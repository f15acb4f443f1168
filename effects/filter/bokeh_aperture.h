#pragma once
// The lens blur's direct aperture as a compute pass with the mask written into its code: one
// variant per mask, made when the aperture is first drawn and kept. Its loops are unrolled over the
// window, so an empty tap costs nothing, a tap of weight 1 is one addition, and no tap branches or
// reads a weight; a thread sums a block of 4 x 4 pixels, each texel it fetches serving all of them
// (no shared memory: on the software driver a load from it costs several texel fetches). Each
// pixel's taps are summed in the order of the other passes (rows upwards, then columns). The pass
// also decodes the exponential form as it stores, in place of the logarithm pass: the decoding
// then reads the sum before it is rounded to the pipeline's format.

#include "effects/filter/compiled_variants.h"
#include "media/shader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Effect {

// A mask of n rows of n weights, row j at weights[j * n], row 0 at the bottom of the window.
struct ApertureMask {
    int32_t n = 0;
    std::vector<float> weights; // n × n, rows packed
    bool operator==(const ApertureMask&) const = default;
};

// The weights' total in the order the passes add them.
float apertureWeight(const ApertureMask& mask);

// The HLSL text of mask's pass: cbuffer b0 {offset float2, step float2, ratio float2, sampleNum int,
// weight float (apertureWeight), baseInverse float} (step, ratio and sampleNum unused), the encoded
// picture at t0, the decoded canvas at u0.
// clamp repeats the edge pixels, else outside is transparent. Groups of ApertureGroupWidth x
// ApertureGroupHeight pixels.
std::string apertureSource(const ApertureMask& mask, bool clamp);
inline constexpr uint32_t ApertureGroupWidth = 32, ApertureGroupHeight = 8;

// The compiled apertures (compiled_variants.h): past the bound the caller keeps the tile pass.
class ApertureVariants {
public:
    static constexpr size_t Capacity = 8;
    // mask's pass, compiled at its first request; null once Capacity others are held.
    Media::ComputeShader* find(const ApertureMask& mask, bool clamp);
    size_t size() const { return variants_.size(); }

private:
    using Passes = CompiledVariants<std::pair<ApertureMask, bool>, std::unique_ptr<Media::ComputeShader>>;
    Passes variants_;
    static_assert(Capacity == Passes::Capacity);
};

} // namespace Effect
