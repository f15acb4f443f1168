#pragma once
// Effects placed by a shape source (the picture of a mask item, placed, scaled, stretched, turned
// and blurred over a picture): "マスク" multiplies the object by the mask's brightness (or its
// complement), "部分フィルタ" runs the following filters on the frame composed so far and blends
// the result back inside the mask, "ディスプレイスメントマップ" moves, zooms or turns the object's
// pixels by the mask read as a map. filterVideo and controlVideo run on the video object worker
// (filter_effect.h); updateItemState and notifyEvent on the UI thread.

#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/filter/clip_filter.h"
#include "effects/filter/filter_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Effect {

// The mask over a W × H picture: the picture of the mask item and the placement the shaders use.
struct MaskPlacement {
    enum State { Empty, NoImage, Ready };
    State state = Empty;
    std::shared_ptr<Media::ResourceBuffer> mask;
    float offset[2] = {0, 0};       // - W / 2 - X, - H / 2 - Y
    float inverseSize[2] = {0, 0};  // 1 / the mask's extent
    float angleS = 0, angleC = 1;   // the turn
};
struct MaskValues {
    double x = 0, y = 0, rotation = 0, size = 0, aspect = 0, blur = 0;
    bool fitPicture = false; // "元のサイズに合わせる": the extent is the picture's, the aspect ignored
};
MaskPlacement placeMask(Render::RenderingObject& context, const EffectItemMaskSelect& item, uint32_t width,
                        uint32_t height, const MaskValues& values);
// The figure names the mask items offer: the render resource service's list, or the eight built-in
// names while none exists (tools, tests).
const SelectSharedList* maskFigureChoices();

// The mask pass and its block {offset float2, inverseMaskSize float2, angleS, angleC}.
struct MaskFilterResource {
    MaskFilterResource();
    Media::PixelShader mask;
    Media::ConstantBufferCommon constants;
};

class MaskFilter : public CentreAnchorFilter<MaskFilterResource> {
public:
    using CommonResource = MaskFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::MaskFilter;
    MaskFilter();
    // A copy of the picture multiplied by the mask (by its complement when inverted); an empty mask
    // clears it (inverted: the picture itself); no mask picture: the picture itself.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    void preInputVideo(Render::RenderingObject& context) override;
    // A dropped image file (by the input readers' image extensions) becomes the mask.
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{items, L"Group", {&x, &y}};
    EffectItemNumber rotation{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{items, L"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect shape{items, L"マスクの種類", maskFigureChoices(), 1, &sceneLength};
    EffectItemCheck sceneLength{items, L"シーンの長さを合わせる", false};
    EffectItemCheck invert{items, L"マスクの反転", false};
    EffectItemCheck fitPicture{items, L"元のサイズに合わせる", false};
};

// The dual-output pass {offset int2, offsetMask float2, inverseMaskSize float2, angleS, angleC}.
struct PartEffectResource {
    PartEffectResource();
    Media::PixelShader part;
    Media::ConstantBufferCommon constants;
};

class PartEffect : public CentreAnchorFilter<PartEffectResource> {
public:
    using CommonResource = PartEffectResource;
    static constexpr const wchar_t* Name = BuiltinName::PartEffect;
    PartEffect();
    // Runs the following filters on a copy of the frame and draws the result back into the frame
    // inside the mask (outside it when inverted), or over the whole frame for "背景".
    void controlVideo(Render::RenderingObject& context) override;
    void preInputVideo(Render::RenderingObject& context) override;
    // A dropped image file (by the input readers' image extensions) becomes the mask.
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    // The context's view with position and centre at 0: the mask lies relative to the frame centre.
    OutputView& getOutputView(OutputView& view, Render::RenderingObject& context) override;
    void drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int width,
                     int height) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 1};
    EffectItemNumberGroup group{items, L"Group", {&x, &y}};
    EffectItemNumber rotation{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{items, L"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect shape{items, L"マスクの種類", maskFigureChoices(), 1, &sceneLength};
    EffectItemCheck sceneLength{items, L"シーンの長さを合わせる", false};
    EffectItemCheck invert{items, L"マスクの反転", false};

private:
    bool wholeFrame() const { return shape.scene < 0 && shape.path.empty() && shape.index == 0; }
};

// The move-and-zoom and rotation passes and the block {offset, len, inverseMaskSize float2; angleS,
// angleC float; type int}, padded to 48 bytes.
struct DisplacementFilterResource {
    DisplacementFilterResource();
    Media::PixelShader move;
    Media::PixelShader rotate;
    Media::ConstantBufferCommon constants;
};

class DisplacementFilter : public CentreAnchorFilter<DisplacementFilterResource> {
public:
    using CommonResource = DisplacementFilterResource;
    static constexpr const wchar_t* Name = BuiltinName::DisplacementFilter;
    DisplacementFilter();
    // A new picture of the same size read through the map; the picture itself without a map.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    void preInputVideo(Render::RenderingObject& context) override;
    // A dropped image file (by the input readers' image extensions) becomes the mask.
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    void updateItemState() override;
    bool notifyEvent(EffectEvent& event) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{items, L"Group", {&x, &y}};
    EffectItemNumber rotation{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{items, L"サイズ", 200, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber blur{items, L"ぼかし", 5, 0, 1000, 1};
    EffectItemNumber moveX{items, L"変形X", 0, -5000, 5000, 0.01};
    EffectItemNumber moveY{items, L"変形Y", 0, -5000, 5000, 0.01};
    EffectItemNumber zoom{items, L"拡大変形", 0, -5000, 5000, 0.01};
    EffectItemNumber zoomAspect{items, L"拡大縦横", 0, -100, 100, 0.001};
    EffectItemNumber turn{items, L"回転変形", 0, -5000, 5000, 0.01};
    EffectItemSelect method;
    EffectItemMaskSelect map{items, L"マップの種類", maskFigureChoices(), 1, &sceneLength};
    EffectItemCheck sceneLength{items, L"シーンの長さを合わせる", false};
    EffectItemCheck fitPicture{items, L"元のサイズに合わせる", false};
};

} // namespace Effect
