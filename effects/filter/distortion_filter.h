#pragma once
// The filters that move pixels: "ラスター" (rows or columns shifted along a travelling sine, with an
// optional random amplitude), "波紋" (circular waves spreading from a centre) and "極座標変換" (the
// picture wrapped around a centre: its x becomes the angle, its y the radius). Their motion follows
// the object time in seconds. Filters as effects/filter/filter_effect.h describes them (video object
// worker only).

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/filter/filter_effect.h"
#include "media/com_resource.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Effect {

// Horizontal, vertical, horizontal random and vertical random wave passes and their block {type
// int, offset int, length float, cycle float, PI2divideRange float, divideRange float}; the smooth
// noise table for processes without the render resource service.
struct RasterFilterResource {
    RasterFilterResource();
    Media::PixelShader horizontal;
    Media::PixelShader vertical;
    Media::PixelShader horizontalRandom;
    Media::PixelShader verticalRandom;
    Media::ConstantBufferCommon constants;
    Media::ComResource<Media::ResourceBuffer> noise;
};

class RasterFilter : public CommonResourceEffect<EffectBase, RasterFilterResource> {
public:
    using CommonResource = RasterFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::RasterFilter;
    RasterFilter();
    // An amplitude or wavelength of 0 returns the picture itself; the canvas grows by the amplitude
    // on both sides across the wave (never on a filter object).
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber width{items, L"横幅", 100, 0, 2000, 1};
    EffectItemNumber height{items, L"高さ", 100, 0, 2000, 1};
    EffectItemNumber cycle{items, L"周期", 1, -40, 40, 0.01};
    EffectItemCheck vertical{items, L"縦ラスター", false};
    EffectItemCheck randomAmplitude{items, L"ランダム振幅", false};
};

// The ripple pass and its block {center float2, multiply float2, offset float, rippleNum int,
// interval int, amplifier int}.
struct RippleFilterResource {
    RippleFilterResource();
    Media::PixelShader ripple;
    Media::ConstantBufferCommon constants;
};

class RippleFilter : public CommonResourceEffect<EffectBase, RippleFilterResource> {
public:
    using CommonResource = RippleFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::RippleFilter;
    RippleFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup center{items, L"Group", {&centerX, &centerY}};
    EffectItemNumber width{items, L"幅", 30, 1, 400, 0.1};
    EffectItemNumber height{items, L"高さ", 15, -400, 400, 0.1};
    EffectItemNumber speed{items, L"速度", 150, -2000, 2000, 0.1};
    EffectItemInteger count{items, L"波紋数", 0, 0, 100};
    EffectItemInteger interval{items, L"波紋間隔", 0, 0, 100};
    EffectItemInteger ramp{items, L"増幅減衰回数", 0, -100, 100};
};

// The polar pass and its block {rsize, offset, pix, pia, pio, kx, ky} (floats).
struct PolarFilterResource {
    PolarFilterResource();
    Media::PixelShader polar;
    Media::ConstantBufferCommon constants;
};

class PolarFilter : public CommonResourceEffect<EffectBase, PolarFilterResource> {
public:
    using CommonResource = PolarFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::PolarFilter;
    PolarFilter();
    // A square of twice the outer radius, centred on the object (its centre offset becomes 0).
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber centerWidth{items, L"中心幅", 0, 0, 2000, 1};
    EffectItemNumber zoom{items, L"拡大率", 100, 100, 800, 0.01};
    EffectItemNumber rotation{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber twist{items, L"渦巻", 0, -8, 8, 0.001};
};

} // namespace Effect
