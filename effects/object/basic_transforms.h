#pragma once
// The standard transforms, video filters of the category "基本効果": "座標", "拡大率", "透明度" and
// "回転" edit the output view the render context carries for the object (the output effect later
// composes its own items on top) and pass the picture on untouched; "領域拡張" grows the canvas and
// "反転" mirrors or inverts the picture on the GPU. Filters as effects/filter/filter_effect.h
// describes them; "座標" also offers its point as a preview anchor.

#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/filter/filter_effect.h"
#include "media/shader.h"

namespace Effect {

class BasicMove : public MoveXYZAnchorEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::BasicMove;
    BasicMove();

    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;
    // Anchors describe the position before this filter: the view with its X, Y, Z taken out again.
    void drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int width,
                     int height) override;
    void setCurrentAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int32_t section,
                          uint32_t flags) override;
    void setSectionAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int32_t section,
                          uint32_t flags) override;
    std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, double time) override;
    // Adds the world move of the drag to X, Y and Z at the drag's section.
    void dragAnchor(Anchor::AnchorEvent& event) override;

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup xyz{items, L"Group", {&x, &y, &z}};
};

class BasicScale : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::BasicScale;
    BasicScale();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{items, L"X", 100, 0, 10000, 0.001};
    EffectItemNumber y{items, L"Y", 100, 0, 10000, 0.001};
    EffectItemNumber z{items, L"Z", 100, 0, 10000, 0.001};
};

class BasicAlpha : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::BasicAlpha;
    BasicAlpha();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber transparency{items, L"透明度", 0, 0, 100, 0.01};
};

class BasicAngle : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::BasicAngle;
    BasicAngle();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber x{items, L"X", 0, -3600, 3600, 0.01};
    EffectItemNumber y{items, L"Y", 0, -3600, 3600, 0.01};
    EffectItemNumber z{items, L"Z", 0, -3600, 3600, 0.01};
};

class BasicExpand : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::BasicExpand;
    BasicExpand();
    // A new canvas L + w + R by T + h + B with the source at (L, T): transparent around it, or the
    // nearest edge pixels with "塗りつぶし". The enlarged picture is placed by its own middle.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber top{items, L"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{items, L"下", 0, 0, 4000, 1};
    EffectItemNumber left{items, L"左", 0, 0, 4000, 1};
    EffectItemNumber right{items, L"右", 0, 0, 4000, 1};
    EffectItemCheck fill{items, L"塗りつぶし", false};
};

// The three passes of "反転": mirror {offset int2, step int2}, luminance and hue {offset, step,
// invert floats}, transparency (no constants); their blocks go through the common 16-byte block.
struct BasicInvertResource {
    BasicInvertResource();
    Media::PixelShader mirror;
    Media::PixelShader color;
    Media::PixelShader alpha;
};

class BasicInvert : public CommonResourceEffect<EffectBase, BasicInvertResource> {
public:
    using CommonResource = BasicInvertResource;
    static constexpr const wchar_t* Name = BuiltinName::BasicInvert;
    BasicInvert();
    // Up to three passes, each into a new picture of the source's size.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemCheck flipVertical{items, L"上下反転", false};
    EffectItemCheck flipHorizontal{items, L"左右反転", false};
    EffectItemCheck invertLuminance{items, L"輝度反転", false};
    EffectItemCheck invertHue{items, L"色相反転", false};
    EffectItemCheck invertAlpha{items, L"透明度反転", false};
};

} // namespace Effect
