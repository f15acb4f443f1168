#pragma once
// "画像合成": lays a picture from a media source (image, movie frame or scene) over, under or into
// the object's picture, scaled and placed, optionally repeated as a pattern.
// "オフスクリーン描画": draws the object with its placement at this point of the chain into a
// frame-sized picture; the filters after it work on the placed picture, and the output copies it
// pixel for pixel. Video object worker only (filter_effect.h).

#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/filter/clip_filter.h"
#include "effects/filter/filter_effect.h"
#include "effects/object/output_shader_effect.h"
#include "media/direct3d_service.h"
#include "media/shader.h"

namespace Effect {

// The composite pass and its block {scale float2, offset float2, type int}, padded to 32 bytes.
struct ImageCompositeResource {
    ImageCompositeResource();
    Media::PixelShader composite;
    Media::ConstantBufferCommon constants;
};

class ImageComposite : public CentreAnchorFilter<ImageCompositeResource> {
public:
    using CommonResource = ImageCompositeResource;
    static constexpr const wchar_t* Name = BuiltinName::ImageComposite;
    ImageComposite();
    // A copy of the picture with the source composed in; the picture itself at "拡大率" 0, without a
    // source or picture, or for an unknown mode. The size never changes.
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    void preInputVideo(Render::RenderingObject& context) override;
    // A file matching the dialog filter of "画像" becomes the source.
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    // "ループ再生" is enabled for a scene or a movie only, not for a still image or no source.
    void updateItemState() override;
    // A new source in the setting window rebuilds the panel, so that "ループ再生" follows it.
    bool notifyEvent(EffectEvent& event) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup group{items, L"Group", {&x, &y}};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 800, 0.01};
    EffectItemSelect mode;
    EffectItemMediaFile source{items, L"画像"};
    EffectItemCheck repeat{items, L"ループ画像", true};
    EffectItemCheck loop{items, L"ループ再生", true};
};

class TempDraw : public EffectBase, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::TempDraw;
    TempDraw();
    // A new frame-sized picture with the object placed in it, the context's placement made neutral
    // and marked placed; the picture itself when the chain placed it already (or without a frame).
    Image filterVideo(Render::RenderingObject& context, const Image& image) override;
    std::shared_ptr<EffectBase> create() override;
};

} // namespace Effect
