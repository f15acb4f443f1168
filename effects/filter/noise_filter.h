#pragma once
// The filters of the category "加工" that work on pixel neighbourhoods or overlay a pattern:
// "ノイズ" (an animated fractal noise mask multiplying alpha or brightness), "ノイズ除去" (edge-
// preserving smoothing), "モザイク" (averaged square blocks) and "インターレース解除" (one field
// rebuilt from the other, or both softened). None of them grows the canvas.
// Filters as effects/filter/filter_effect.h describes them (video object worker only). The noise
// reads the noise tables of the render resource service.

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

#include <utility>

namespace Effect {

// The noise pass and its 48-byte block.
struct NoiseFilterResource {
    NoiseFilterResource();
    Media::PixelShader noise;
    Media::ConstantBufferCommon constants;
};

class NoiseFilter : public CommonResourceEffect<EffectBase, NoiseFilterResource> {
public:
    using CommonResource = NoiseFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::NoiseFilter;
    NoiseFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // The pattern's shift in noise units for a seed, each in 0 .. 256 (the program's 64-bit
    // generator).
    static std::pair<float, float> seedOffsets(int32_t seed);

    EffectItemNumber strength{items, L"強さ", 100, 0, 200, 0.1};
    EffectItemNumber speedX{items, L"速度X", 0, -800, 800, 0.1};
    EffectItemNumber speedY{items, L"速度Y", 0, -800, 800, 0.1};
    EffectItemNumber changeSpeed{items, L"変化速度", 0, 0, 800, 0.1};
    EffectItemNumber cycleX{items, L"周期X", 1, 0, 100, 0.01};
    EffectItemNumber cycleY{items, L"周期Y", 1, 0, 100, 0.01};
    EffectItemNumber threshold{items, L"しきい値", 0, 0, 100, 0.1};
    EffectItemInteger seed{items, L"シード", 0, 0, 100};
    static std::shared_ptr<SelectSharedList> blendModeList();
    EffectItemSelect blendMode{items, L"合成モード", 0, blendModeList()}; // アルファ値と乗算, 明るさと乗算
    static std::shared_ptr<SelectSharedList> typeList();
    EffectItemSelect type{items, L"ノイズの種類", 0, typeList()}; // Type1 .. Type6
};

struct NoiseReductionFilterResource {
    NoiseReductionFilterResource();
    Media::PixelShader reduce;
    Media::ComputeShader reduceRuns; // range 2, eight pixels a thread
};

class NoiseReductionFilter : public CommonResourceEffect<EffectBase, NoiseReductionFilterResource> {
public:
    using CommonResource = NoiseReductionFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::NoiseReductionFilter;
    NoiseReductionFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // Range 2 (the default) runs as a compute pass of eight pixels a thread, which reads each
    // texel once for a run; the result is the pixel pass's. Tests turn it off to run that pass.
    bool runs = true;

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemNumber range{items, L"範囲", 2, 1, 8, 1};
    EffectItemNumber threshold{items, L"しきい値", 20, 0, 200, 1};
};

struct MosaicFilterResource {
    MosaicFilterResource();
    Media::PixelShader spread;
};

class MosaicFilter : public CommonResourceEffect<EffectBase, MosaicFilterResource> {
public:
    using CommonResource = MosaicFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::MosaicFilter;
    MosaicFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber size{items, L"サイズ", 12, 1, 2000, 1};
};

struct DeinterlaceFilterResource {
    DeinterlaceFilterResource();
    Media::PixelShader deinterlace;
};

class DeinterlaceFilter : public CommonResourceEffect<EffectBase, DeinterlaceFilterResource> {
public:
    using CommonResource = DeinterlaceFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::DeinterlaceFilter;
    DeinterlaceFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    static std::shared_ptr<SelectSharedList> methodList();
    EffectItemSelect method{items, L"解除方法", 0, methodList()}; // 奇数, 偶数, 二重化
};

} // namespace Effect
