#pragma once
// "レンズブラー": a blur through a figure-shaped aperture in exponentially encoded colour, so that
// highlights bloom into the figure. Apertures from 80 pixels work on a picture reduced by a whole
// factor and sample it with filtering. The canvas grows by the radius on every side unless the size
// is fixed. Filters as effects/filter/filter_effect.h describes them (video object worker only).
//
// The "形状" choices are the figure list's names: the render resource service's list, or, where no
// service exists (tools, tests that never draw), the built-in figures alone.

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/filter/bokeh_aperture.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Resource {
class FigureList;
}

namespace Effect {

// The fading, clamped and sampled aperture passes, their block {offset float2, step float2,
// ratio float2, sampleNum int}, and the block of the aperture's mask values (slot 1).
struct BokehFilterResource {
    BokehFilterResource();
    Media::PixelShader fade;
    Media::PixelShader clamp;
    Media::PixelShader sampled;
    Media::ComputeShader fadeTiles;
    Media::ComputeShader clampTiles;
    Media::ConstantBufferCommon constants;
    Media::ConstantBufferCommon mask;
    ApertureVariants apertures;
};

class BokehFilter : public CommonResourceEffect<EffectBase, BokehFilterResource> {
public:
    using CommonResource = BokehFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::BokehFilter;
    // figures: null for the resource service's list (the built-ins alone without a service).
    explicit BokehFilter(const Resource::FigureList* figures = nullptr);
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // image (not consumed) seen through the figure shape of the list, an aperture of 2 size + 1
    // pixels; grown by size on every side unless fixed (the centre shifted when the side limit cuts
    // it). Size 0, or a shape the list does not hold, gives image itself.
    // With decoded given, a pass able to also decodes the exponential form (e^(c base + 1), baseInverse
    // = 1 / base) as it stores, and sets *decoded.
    Image blur(const Image& image, Render::RenderingObject& context, int32_t shape, int32_t size, bool fixed,
               float baseInverse = 1, bool* decoded = nullptr);
    // The widest aperture in samples (either path).
    static constexpr int32_t MaxApertureSamples = 80;
    // Apertures up to this many samples across read their texels from tiles in shared memory (the
    // compute pass); tests turn tiles off to compare with the pixel pass.
    static constexpr int32_t TileSamples = 17;
    bool tiles = true;
    // Tiled apertures run the pass compiled for their mask (bokeh_aperture.h); tests turn it off to
    // compare with the general tile pass.
    bool compiledApertures = true;
    // image reduced by factor: each pixel the mean of factor × factor pixels (edge pixels repeated).
    static Image reduce(const Image& image, int32_t factor);

    const Resource::FigureList& figures() const { return *figures_; }

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber lightStrength{items, L"光の強さ", 32, 0, 60, 0.1};
    EffectItemSelect shape;
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

private:
    const Resource::FigureList* figures_;
};

} // namespace Effect
