#pragma once
// "エッジ抽出" replaces the picture by the strength of its colour, luminance or alpha edges in one
// colour; "凸エッジ" lights and shades the rim of the shape along a direction as if it were raised.
// Neither grows the canvas. Filters as effects/filter/filter_effect.h describes them (video object
// worker only).

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Effect {

// Colour, luminance and alpha edge passes and their block {color float4, limit float, ratio float}.
struct EdgeFilterResource {
    EdgeFilterResource();
    Media::PixelShader colorEdge;
    Media::PixelShader luminanceEdge;
    Media::PixelShader alphaEdge;
    Media::ConstantBufferCommon constants;
};

class EdgeFilter : public CommonResourceEffect<EffectBase, EdgeFilterResource> {
public:
    using CommonResource = EdgeFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::EdgeFilter;
    EdgeFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    // The two edge checks exclude each other: turning one on while both are on turns the other off
    // and asks for the setting and colour windows to refresh.
    bool notifyEvent(EffectEvent& event) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 1000, 0.1};
    EffectItemNumber threshold{items, L"しきい値", 0, -100, 100, 0.01};
    EffectItemColor color{items, L"色", 0xFFFFFF};
    EffectItemCheck luminanceEdge{items, L"輝度エッジを抽出", true};
    EffectItemCheck alphaEdge{items, L"透明度エッジを抽出", false};
};

// The bevel pass and its block {step float2, depth float, sampleNum int}.
struct BevelFilterResource {
    BevelFilterResource();
    Media::PixelShader bevel;
    Media::ConstantBufferCommon constants;
};

class BevelFilter : public CommonResourceEffect<EffectBase, BevelFilterResource> {
public:
    using CommonResource = BevelFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::BevelFilter;
    BevelFilter();
    // A width of 0 (or a picture under 2 pixels on a side) returns the picture itself.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber width{items, L"幅", 4, 0, 100, 1};
    EffectItemNumber height{items, L"高さ", 1, 0, 3, 0.01};
    EffectItemNumber angle{items, L"角度", 45, -3600, 3600, 0.01};
};

} // namespace Effect
