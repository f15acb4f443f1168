#pragma once
// Two file inputs without a playback position:
//  - "画像ファイル": a still image file, or with "連番ファイル" one file of a numbered sequence chosen
//    by frame ("表示番号" left at 0: the object's frame; otherwise the item's number), read through
//    the VRAM cache;
//  - "モデルファイル": a Wavefront OBJ model drawn straight into the frame with the object's
//    placement and camera (after the chain's filters have placed it); it gives no picture.
//
// Threads: inputVideo on the video object worker, preInputVideo on the video render worker, events
// on the UI thread inside edit sections.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/object/image_sequence.h"

#include <string>

namespace Effect {

class ImageLoad : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::ImageLoad;
    ImageLoad();

    Image inputVideo(Render::RenderingObject& context) override;
    void preInputVideo(Render::RenderingObject& context) override;
    const wchar_t* getDisplayName() override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    void updateItemState() override;
    void customizeSettingControls(Component::EffectSettingPanel& panel) override;
    std::shared_ptr<EffectBase> create() override;

    // The file shown at the context: the sequence file with "連番ファイル" on, else the path.
    std::wstring getSequenceFile(Render::RenderingObject& context);
    // The image tooltip's text.
    std::wstring imageInfoText() const;

    EffectItemFile file;
    EffectItemNumber number{items, L"表示番号", 0, 0, 10000, 1};
    EffectItemCheck sequence{items, L"連番ファイル", false};

private:
    std::wstring nameAt(Render::RenderingObject& context);

    ImageSequence index_;
    std::wstring displayName_;
};

class ModelLoad : public EffectBase {
public:
    static constexpr const wchar_t* Name = BuiltinName::ModelLoad;
    ModelLoad();

    // Draws the model; always null.
    Image inputVideo(Render::RenderingObject& context) override;
    void preInputVideo(Render::RenderingObject& context) override;
    const wchar_t* getDisplayName() override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    void customizeSettingControls(Component::EffectSettingPanel& panel) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemFile file;
    EffectItemCheck adjust{items, L"座標系を調整", false};

private:
    std::wstring displayName_;
};

} // namespace Effect
