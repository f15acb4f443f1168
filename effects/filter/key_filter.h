#pragma once
// The keying filters: "クロマキー" (a hue and chroma region around a key colour made transparent,
// with erosion, spill and transparency correction), "カラーキー" (a hard Y/U/V box around a key
// colour, eroded), "ルミナンスキー" (transparency by luminance in six modes) and "特定色域変換" (the
// colours of a chroma-key region moved to another colour; its region comes from the difference
// pass of the registered "クロマキー" prototype). None of them grows the canvas.
// Filters as effects/filter/filter_effect.h describes them (video object worker only).

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Effect {

// The difference pass, the composite and the eroding composite, and their 48-byte block.
struct ChromaKeyFilterResource {
    ChromaKeyFilterResource();
    Media::PixelShader difference;
    Media::PixelShader composite;
    Media::PixelShader compositeEroded;
    Media::ConstantBufferCommon constants;
};

class ChromaKeyFilter : public CommonResourceEffect<EffectBase, ChromaKeyFilterResource> {
public:
    using CommonResource = ChromaKeyFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::ChromaKeyFilter;
    ChromaKeyFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // A new picture of image's size (image not consumed): per pixel the chroma distance used for
    // spill correction, the pixel's U and V, and the key factor (0 inside the region around key,
    // rising to 1 outside). hueRange and saturationRange in 1/256, boundary the erosion radius.
    Image createDiffMap(const EffectItemColor::ColorF& key, float hueRange, float saturationRange,
                        int32_t boundary, bool colorCorrect, bool transparentCorrect, const Image& image);

    EffectItemNumber hueRange{items, L"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{items, L"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber boundary{items, L"境界補正", 1, 0, 8, 1};
    EffectItemColor key{items, L"基準色", 0xFFFFFF, true, true};
    EffectItemCheck colorCorrect{items, L"色彩補正", false};
    EffectItemCheck transparentCorrect{items, L"透過補正", false};
};

struct ColorKeyFilterResource {
    ColorKeyFilterResource();
    Media::PixelShader mask;
    Media::PixelShader erode;
    Media::ConstantBufferCommon constants;
};

class ColorKeyFilter : public CommonResourceEffect<EffectBase, ColorKeyFilterResource> {
public:
    using CommonResource = ColorKeyFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::ColorKeyFilter;
    ColorKeyFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber luminanceRange{items, L"輝度範囲", 400, 0, 4096, 1};
    EffectItemNumber chromaRange{items, L"色差範囲", 400, 0, 4096, 1};
    EffectItemNumber boundary{items, L"境界補正", 1, 0, 80, 1};
    EffectItemColor key{items, L"基準色", 0xFFFFFF, true, true};
};

struct LuminanceKeyFilterResource {
    LuminanceKeyFilterResource();
    Media::PixelShader key;
};

class LuminanceKeyFilter : public CommonResourceEffect<EffectBase, LuminanceKeyFilterResource> {
public:
    using CommonResource = LuminanceKeyFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::LuminanceKeyFilter;
    LuminanceKeyFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber base{items, L"基準輝度", 2048, -4096, 8192, 1};
    EffectItemNumber range{items, L"輝度範囲", 512, 0, 4096, 1};
    static std::shared_ptr<SelectSharedList> modeList();
    EffectItemSelect mode{items, L"モード", 0, modeList()};
};

struct ColorChangeFilterResource {
    ColorChangeFilterResource();
    Media::PixelShader convert;
    Media::PixelShader convertEroded;
    Media::ConstantBufferCommon constants;
};

class ColorChangeFilter : public CommonResourceEffect<EffectBase, ColorChangeFilterResource> {
public:
    using CommonResource = ColorChangeFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::ColorChangeFilter;
    ColorChangeFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber hueRange{items, L"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{items, L"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber boundary{items, L"境界補正", 1, 0, 8, 1};
    EffectItemColor before{items, L"変換前の色", 0xFFFFFF, true, true};
    EffectItemColor after{items, L"変換後の色", 0xFFFFFF, true, false};
    EffectItemCheck colorCorrect{items, L"色彩補正", false};
};

} // namespace Effect
