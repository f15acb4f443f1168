#pragma once
// The colour filters: "色調補正" (brightness, contrast, hue, luminance and chroma), "単色化" (towards
// one colour in YUV), "色ずれ" (two channels shifted apart, canvas grown), "グラデーション" (a
// gradient composited over the object's own shape) and "拡張色設定", which passes the picture on and
// lends its R, G, B to the colour items of the effect in front of it (resolveItemColor, installed as
// the colour items' expanded-colour resolver when the first one is made).
// Filters as effects/filter/filter_effect.h describes them (video object worker only).

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Effect {

// The correction pass and its 32-byte block.
struct ColorFilterResource {
    ColorFilterResource();
    Media::PixelShader correct;
    Media::ConstantBufferCommon constants;
};

class ColorFilter : public CommonResourceEffect<EffectBase, ColorFilterResource> {
public:
    using CommonResource = ColorFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::ColorFilter;
    ColorFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber brightness{items, L"明るさ", 100, 0, 200, 0.01};
    EffectItemNumber contrast{items, L"コントラスト", 100, 0, 200, 0.01};
    EffectItemNumber hue{items, L"色相", 0, -3600, 3600, 0.01};
    EffectItemNumber luminance{items, L"輝度", 100, 0, 200, 0.01};
    EffectItemNumber chroma{items, L"彩度", 100, 0, 200, 0.01};
    EffectItemCheck saturate{items, L"飽和する", true};
};

struct MonochromeFilterResource {
    MonochromeFilterResource();
    Media::PixelShader monochrome;
    Media::ConstantBufferCommon constants;
};

class MonochromeFilter : public CommonResourceEffect<EffectBase, MonochromeFilterResource> {
public:
    using CommonResource = MonochromeFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::MonochromeFilter;
    MonochromeFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemColor color{items, L"色", 0xFFFFFF};
    EffectItemCheck keepLuminance{items, L"輝度を保持する", true};
};

struct ColorShiftFilterResource {
    ColorShiftFilterResource();
    Media::PixelShader shift;
    Media::ConstantBufferCommon constants;
};

class ColorShiftFilter : public CommonResourceEffect<EffectBase, ColorShiftFilterResource> {
public:
    using CommonResource = ColorShiftFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::ColorShiftFilter;
    ColorShiftFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber distance{items, L"ずれ幅", 5, 0, 2000, 0.1};
    EffectItemNumber angle{items, L"角度", 90, -3600, 3600, 0.01};
    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 1};
    static std::shared_ptr<SelectSharedList> kindList();
    EffectItemSelect kind{items, L"色ずれの種類", 0, kindList()}; // 赤緑A .. 緑青B
};

struct GradationFilterResource {
    GradationFilterResource();
    Media::PixelShader gradient;
    Media::ConstantBufferCommon constants;
};

class GradationFilter : public CommonResourceEffect<EffectBase, GradationFilterResource> {
public:
    using CommonResource = GradationFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::GradationFilter;
    GradationFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup center{items, L"Group", {&centerX, &centerY}};
    EffectItemNumber angle{items, L"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber width{items, L"幅", 100, 0, 2000, 1};
    EffectItemSelect blendMode; // the program's blend modes, made in the constructor
    static std::shared_ptr<SelectSharedList> shapeList();
    EffectItemSelect shape{items, L"形状", 0, shapeList()}; // 線形, 円形, 矩形, 凸形
    EffectItemColor startColor{items, L"開始色", 0xFFFFFF, true, false};
    EffectItemColor endColor{items, L"終了色", 0xFFFFFF, true, true};
};

class ExpandedColorFilter : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::ExpandedColorFilter;
    ExpandedColorFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // The bytes a colour item of the context's object shows at the context's time: the colour of
    // the n-th "拡張色設定" of the run right after its effect (after the output when the effect is
    // the input) for the item's n-th colour item, or the item's own bytes when the run is shorter or
    // the item belongs to no effect of the object.
    static void resolveItemColor(const Render::RenderingObject& context, const EffectItemColor& item,
                                 uint8_t (&rgb)[3]);
    // This filter's colour at the context's time (rounded, within 0 .. 255).
    void colorAt(const Render::RenderingObject& context, uint8_t (&rgb)[3]) const;

    EffectItemNumber red{items, L"R", 255, 0, 255, 1};
    EffectItemNumber green{items, L"G", 255, 0, 255, 1};
    EffectItemNumber blue{items, L"B", 255, 0, 255, 1};
    EffectItemNumberGroup rgb{items, L"Group", {&red, &green, &blue}};
};

} // namespace Effect
