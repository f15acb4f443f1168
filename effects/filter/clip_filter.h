#pragma once
// The clipping filters: "クリッピング" crops by four edge amounts, "斜めクリッピング" cuts along a line
// (a half-plane or a band) and "扇クリッピング" cuts a fan around a movable centre, both with a soft
// edge. The line and fan cores work in place on a picture the caller owns, with every value as an
// argument: the filters call them on a copy of their input, the transition masks (media layer) on
// their own masks through the registered prototypes. Video object worker only (filter_effect.h).

#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Effect {

class ClipFilter : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::ClipFilter;
    ClipFilter();
    // A new cropped picture (the centre offset moved so the kept pixels stay in place unless
    // "中心の位置を変更"); none when nothing is left. A filter object keeps the frame's size and gets
    // the clipped margins painted in the scene's background colour.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    // One handle per edge at the midpoint of the cropped picture's side (on the clip line for a
    // filter object), for the focus object only; an edge whose value cannot be edited at this frame
    // gets none.
    void collectAnchors(Render::RenderingObject& context, int width, int height) override;
    // A drag moves the dragged edges by whole pixels; the remainder waits for the next event.
    bool anchorEvent(Anchor::AnchorEvent& event) override;
    std::shared_ptr<EffectBase> create() override;

    // Edge bits of the handles.
    static constexpr uint32_t LeftEdge = 0x20, RightEdge = 0x40, TopEdge = 0x80, BottomEdge = 0x100;

    EffectItemNumber top{items, L"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{items, L"下", 0, 0, 4000, 1};
    EffectItemNumber left{items, L"左", 0, 0, 4000, 1};
    EffectItemNumber right{items, L"右", 0, 0, 4000, 1};
    EffectItemCheck moveCenter{items, L"中心の位置を変更", false};
};

// The half-plane and band passes and the block {offset float2, direction float2, edgeLength float,
// range float}, padded to 32 bytes.
struct LineClipFilterResource {
    LineClipFilterResource();
    Media::PixelShader half;
    Media::PixelShader band;
    Media::ConstantBufferCommon constants;
};

// The preview point of the filters placed by an X/Y centre (their "Group" item): the current point,
// and for a focused object whose point moves, one per section point and the motion path. The point
// is a pixel of the picture from its centre, shown and dragged through the world matrix of the view
// the picture is drawn through (Filter::pictureView).
void drawCentreAnchors(AnchorEffectBase& effect, Render::RenderingObject& context,
                       const std::shared_ptr<EffectBase>& entry, const EffectItemNumberGroup& group);
std::array<float, 4> centreAnchorPosition(Render::RenderingObject& context, const EffectItemNumberGroup& group,
                                          double time);

template <class Resource>
class CentreAnchorFilter : public CommonResourceEffect<MoveXYAnchorEffect, Resource> {
public:
    using CommonResourceEffect<MoveXYAnchorEffect, Resource>::CommonResourceEffect;
    void drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int,
                     int) override {
        if (this->position)
            drawCentreAnchors(*this, context, entry, *this->position);
    }
    std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, double time) override {
        return this->position ? centreAnchorPosition(context, *this->position, time) : std::array<float, 4>{0, 0, 0, 1};
    }
};

class LineClipFilter : public CentreAnchorFilter<LineClipFilterResource> {
public:
    using CommonResource = LineClipFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::LineClipFilter;
    LineClipFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // In place: keeps the side of the line through the image centre moved by (x, y) that the
    // direction (sin a, -cos a) points to (width 0), or the band |d| < width / 2 (width > 0), or all
    // but that band (width < 0); the edge fades over blur + 1 pixels.
    void execute(Media::ResourceBuffer& image, float angle, int32_t width, float x, float y, int32_t blur);

    EffectItemNumber x{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{items, L"Group", {&x, &y}};
    EffectItemNumber angle{items, L"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 2000, 1};
    EffectItemNumber width{items, L"幅", 0, -2000, 2000, 1};
};

// The narrow (below 180°) and wide fan passes and the block {offset, directionS, directionE,
// directionL float2; range, limit float}, padded to 48 bytes.
struct AngleClipFilterResource {
    AngleClipFilterResource();
    Media::PixelShader narrow;
    Media::PixelShader wide;
    Media::ConstantBufferCommon constants;
};

class AngleClipFilter : public CentreAnchorFilter<AngleClipFilterResource> {
public:
    using CommonResource = AngleClipFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::AngleClipFilter;
    AngleClipFilter();
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;

    // In place: removes the sector that starts at the base direction (0 left, 90 up) and spans range
    // degrees clockwise on the screen (a negative range counter-clockwise) around the image centre
    // moved by (x, y); centred: the sector is centred on the base direction (on its opposite for a
    // negative range). Range 0 changes nothing, 360 or more clears the picture.
    void execute(Media::ResourceBuffer& image, float base, float range, float x, float y, int32_t blur, bool centred);

    EffectItemNumber x{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{items, L"Group", {&x, &y}};
    EffectItemNumber base{items, L"基準角", 0, -3600, 3600, 0.01};
    EffectItemNumber range{items, L"範囲角", 90, -360, 360, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 2000, 1};
    EffectItemCheck centred{items, L"基準角を中央にする", false};
};

namespace Filter {
// Installs the line, fan and blur cores as the transition masks' cores (idempotent; UI thread, at
// registration).
void installTransitionCores();
} // namespace Filter

} // namespace Effect
