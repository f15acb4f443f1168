#pragma once
// The box blur, the workhorse of the filters: "ぼかし" exposes it, and its cores execute and
// executeSingle run on the registered "ぼかし" prototype for the light filters, sharpen, the drop
// shadow, the masks and the transitions. Each axis is blurred by two box passes of radius
// r - r/2 then r/2, a tent of total radius r. An axis of small radius runs its two boxes as pixel
// passes (2r + 1 loads per pixel each); from a radius of computeFrom it runs both in one compute
// pass that keeps running sums along each row or column, at most four loads per pixel whatever
// the radius (three for the tents "ぼかし" makes, two for one box; docs/render_passes.md: where the
// two paths cost the same). When both axes run so, each walks
// rows: the first writes its result transposed, the second transposes it back. Where the picture's
// half-float rows are held on the processor (a movie frame or an 8-bit picture just converted
// there), both axes are walked there instead (media/box_sum_rows.h), with the passes' bits.
//
// "境界ぼかし" fades the picture towards its edges, or softens the edges of its opaque shape.
//
// Filters as effects/filter/filter_effect.h describes them: everything here runs on the video
// object worker, and the constant blocks are the class's (or the common one) for that reason.

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/filter/filter_effect.h"
#include "media/box_sum_rows.h"
#include "media/direct3d_service.h"
#include "media/rows_ahead.h"
#include "media/shader.h"

#include <array>
#include <optional>

namespace Effect {

// Six pixel and six compute shaders by variant and axis: [variant * 2 + (vertical ? 1 : 0)].
struct BokashiFilterResource {
    BokashiFilterResource();
    std::array<Media::PixelShader, 6> pixelShaders;
    std::array<Media::ComputeShader, 6> computeShaders;
    Media::ConstantBufferCommon constants; // BoxConstant
    Media::ConstantBufferCommon sumConstants; // SumConstant
};

class BokashiFilter : public CommonResourceEffect<EffectBase, BokashiFilterResource> {
public:
    using CommonResource = BokashiFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::BokashiFilter;

    // 0 grows the canvas by the radius on both sides (reads outside are transparent); 1 keeps the
    // size with transparent reads outside; 2 keeps the size and repeats the edge pixels.
    enum Variant : int32_t { Grow = 0, FixedFade = 1, FixedRepeat = 2 };
    struct Extents {
        int32_t horizontal = 0;
        int32_t vertical = 0;
    };
    // The extents from a size and an aspect in -1 .. 1: a positive aspect shortens the vertical
    // extent, a negative one the horizontal.
    static Extents extents(int32_t size, float aspect);
    // An axis takes the compute path from this radius (the sum of its two boxes' radii, or the one
    // radius of executeSingle).
    static constexpr int32_t ComputeFrom = 2;

    BokashiFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // Blurs image (size 0 or less: image itself). Variant 0 gives (w + 2 horizontal) x
    // (h + 2 vertical), each side cut to the picture limit at its far edge; 1 and 2 keep w x h.
    Image execute(const Image& image, int32_t size, float aspect, int32_t variant);
    // One pass per axis with the whole radius (vertical first), no aspect.
    Image executeSingle(const Image& image, int32_t radius, int32_t variant);
    // One box pass into a new width x height picture; radius 0 returns image.
    Image drawPass(const Image& image, Media::PixelShader& shader, uint32_t width, uint32_t height, int32_t radius);
    // Both box passes of an axis (radius first, then second on its result) in one compute pass;
    // the sizes and reads are those of the two pixel passes. A horizontal pass may write its
    // result transposed (the picture's columns become rows).
    Image sumPass(const Image& image, bool vertical, int32_t first, int32_t second, int32_t variant,
                  bool transposed = false);

    // The radius from which an axis runs as a compute pass; the prototype keeps ComputeFrom,
    // benchmarks and tests move it to run one path alone.
    int32_t computeFrom = ComputeFrom;
    // Output pixels of one running-sum walk (at least 8 times the axis radius); a line longer than
    // that is cut into walks of their own, which spread it over more of the driver's threads.
    static constexpr int32_t SumSegment = 256;
    int32_t sumSegment = SumSegment;
    // Whether both axes' running sums run on the processor where the picture's half-float rows are
    // held there (Media::ResourceBuffer::processorRows) and a probe found the pass's bits (below);
    // benchmarks and tests turn it off to run the passes alone.
    bool onProcessor = true;

    // Whether the processor's walk gives the running-sum pass's bits for a variant and tent shape
    // (the first box as wide as the second, or one wider): checked once per process on a probe
    // picture through both axes' passes; the half rounding that matched, or none.
    std::optional<Media::BoxSumRows::Rounding> processorSums(int32_t variant, int32_t wider);
    // Tests: makes the probes' processor results differ from the passes' by one unit in one half,
    // and forgets what the probes found.
    static bool& probeFault();
    static void forgetProbes();

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber lightStrength{items, L"光の強さ", 0, 0, 60, 0.1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    // One box pass along an axis as a pixel pass.
    Image axisPass(const Image& image, bool vertical, int32_t radius, int32_t variant);
    // Both axes' running sums on the processor from the picture's kept rows; null when the picture
    // has none or the probe keeps the passes.
    // A step posted ahead is taken where its rows and walks are exactly these.
    Image processorBlur(const Image& image, int32_t h1, int32_t h2, int32_t v1, int32_t v2, int32_t variant,
                        const std::shared_ptr<Media::RowsAhead::Step>& prepared);
    // Both boxes of an axis on the cheaper path.
    Image axisBlur(const Image& image, bool vertical, int32_t first, int32_t second, int32_t variant);

    // The walks of the next frame's rows posted ahead (after the step that makes those rows, found
    // beside this frame's: Media::ResourceBuffer::rowsAhead), taken by the next processor blur whose
    // rows and walks are exactly these (object worker).
    std::shared_ptr<Media::RowsAhead::Step> ahead_;
};

// Edge fade, alpha composite, horizontal and vertical alpha box; constants in the common block.
struct BorderBlurFilterResource {
    BorderBlurFilterResource();
    Media::PixelShader edgeFade;
    Media::PixelShader composite;
    Media::PixelShader alphaHorizontal;
    Media::PixelShader alphaVertical;
};

class BorderBlurFilter : public CommonResourceEffect<EffectBase, BorderBlurFilterResource> {
public:
    using CommonResource = BorderBlurFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::BorderBlurFilter;
    BorderBlurFilter();
    // Never grows the canvas; radius 0 still runs (the shape mode then sharpens soft alpha edges).
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemCheck blurAlpha{items, L"透明度の境界をぼかす", false};
};

// Runs the exponent (base) or logarithm (1 / base) pass of the common shader list into a new
// picture of the same size: colour c becomes e^(clamp(c, 0, 1) base + 1), and back by
// (ln c - 1) / base. Blurs that weigh highlights more run between the two.
EffectBase::Image encodeExponent(const EffectBase::Image& image, float base);
EffectBase::Image decodeExponent(const EffectBase::Image& image, float base);

} // namespace Effect
