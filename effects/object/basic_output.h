#pragma once
// The standard video outputs: "標準描画" (Effect::VideoOutput) for visual objects and "映像再生"
// (Effect::MovieOutput) for objects with picture and sound (its audio half: audio_output.h), both
// on Effect::BasicOutput; and "基本出力" (Effect::SimpleOutput), a reduced output whose plain 2-D
// case copies the picture pixel for pixel.
//
// getOutputView composes the output's items onto a copy of the view the filters left in the render
// context; outputVideo draws the picture with it (object_drawing: output_shader_effect.h). The
// context's own view is changed only by SimpleOutput's outputVideo (shortcut position, or camera
// and group dropped), for the rest of that object's render.
// Threads: the video object worker; anchors also there (preview renders), their events on the UI
// thread inside an edit.

#include "effect/anchor_effect.h"
#include "effect/builtin_names.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/effect_item_select.h"
#include "effects/object/audio_output.h"
#include "effects/object/output_shader_effect.h"

namespace Effect {

// The blend-mode choice list of every "合成モード" item (one list for the program).
std::shared_ptr<SelectSharedList> blendModeList();

class BasicOutput : public MoveEffect, public OutputShaderEffect {
public:
    BasicOutput(const wchar_t* name, uint8_t media);

    void outputVideo(Render::RenderingObject& context, Media::RenderBuffer& target, const Image& image) override;
    OutputView& getOutputView(OutputView& view, Render::RenderingObject& context) override;
    void drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int width,
                     int height) override;
    std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, double time) override;

    // The view of the context with this output's items composed on it, without its X, Y, Z (the
    // anchors add those themselves); centre zeroed.
    OutputView anchorBaseView(Render::RenderingObject& context);

    EffectItemGroupLabel drawLabel{items, L"描画"};
    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup xyz{items, L"Group", {&x, &y, &z}};
    EffectItemNumber centreX{items, L"中心X", 0, -5000, 5000, 0.01};
    EffectItemNumber centreY{items, L"中心Y", 0, -5000, 5000, 0.01};
    EffectItemNumber centreZ{items, L"中心Z", 0, -5000, 5000, 0.01};
    EffectItemNumber rotationX{items, L"X軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationY{items, L"Y軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber rotationZ{items, L"Z軸回転", 0, -3600, 3600, 0.01};
    EffectItemNumber zoomItem{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber transparency{items, L"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blendMode{items, L"合成モード", 0, blendModeList()};
};

class VideoOutput : public BasicOutput {
public:
    static constexpr const wchar_t* Name = BuiltinName::VideoOutput;
    VideoOutput() : BasicOutput(Name, MediaVideo) {}
    std::shared_ptr<EffectBase> create() override;
};

class MovieOutput : public BasicOutput, public OutputAudioEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::MovieOutput;
    MovieOutput() : BasicOutput(Name, MediaVideoAudio) {}
    void outputAudio(Render::RenderingObject& context, Media::AudioBuffer& target, const Audio& audio) override;
    std::shared_ptr<EffectBase> create() override;

    AudioOutputItems audioItems{items};
};

class SimpleOutput : public EffectBase, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::SimpleOutput;
    SimpleOutput();

    void outputVideo(Render::RenderingObject& context, Media::RenderBuffer& target, const Image& image) override;
    OutputView& getOutputView(OutputView& view, Render::RenderingObject& context) override;
    std::shared_ptr<EffectBase> create() override;
    // Whether outputVideo takes the pixel-exact path for the context as it stands.
    bool takesShortcut(Render::RenderingObject& context) const;

    EffectItemGroupLabel drawLabel{items, L"描画"};
    EffectItemNumber x{items, L"X", 0, -10000, 10000, 1};
    EffectItemNumber y{items, L"Y", 0, -10000, 10000, 1};
    EffectItemNumberGroup xy{items, L"Group", {&x, &y}};
    EffectItemNumber zoomItem{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber transparency{items, L"透明度", 0, 0, 100, 0.01};
    EffectItemSelect blendMode{items, L"合成モード", 0, blendModeList()};
};

// Step 7 of the outputs' view: a "合成モード" index other than 0 replaces the view's blend mode
// (kept within 0..23); 0 keeps a mode a script set.
void applyBlendChoice(OutputView& view, int32_t selected);

} // namespace Effect
