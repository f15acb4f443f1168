#pragma once
// "音声波形表示": a video input that draws, for every frame, the frame's audio as a line waveform or
// as spectrum bars (see wave_image_draw.h). The sound is a file played at the position and speed of
// the InputMovieEffect part, or without a file the scene's own sound at the frame, rendered by the
// audio render worker in the pre-input step.
//
// Threads: preInputVideo on the video render worker, inputVideo on the video object worker (it may
// wait for the audio render worker or the audio cache); events and the preset menu on the UI thread.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/object/input_movie_effect.h"
#include "effects/object/wave_image_draw.h"

#include <memory>
#include <string>

namespace Effect {

class WaveImageInput : public EffectBase, public InputMovieEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::WaveImageInput;
    WaveImageInput();

    Image inputVideo(Render::RenderingObject& context) override;
    void preInputVideo(Render::RenderingObject& context) override;
    const wchar_t* getDisplayName() override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    void customizeSettingControls(Component::EffectSettingPanel& panel) override;
    std::shared_ptr<EffectBase> create() override;
    void createCommonResource() override;
    void shareResource(const EffectBase* prototype) override;

    // The block drawn at the context: the file's sound at the playback position, or the scene's
    // sound the pre-input step had rendered; null when there is none.
    Audio sourceBlock(Render::RenderingObject& context);
    // The item values at the context.
    WaveImageSettings settingsAt(Render::RenderingObject& context) const;
    // Sets the grid and kind of one of the five presets, in an edit section of the focused object
    // with undo (UI thread); false when the effect is not the focused object's.
    bool applyPreset(size_t index);
    // The class-wide passes this effect draws with (shared with its prototype); null before any.
    const WaveImageResource* commonResource() const { return resource_.get(); }

    EffectItemNumber width{items, L"横幅", 800, 10, 4000, 1};
    EffectItemNumber height{items, L"高さ", 400, 10, 4000, 1};
    EffectItemNumber position{items, L"再生位置", 0, 0, 20000, 0.001};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemFile file;
    EffectItemColor color{items, L"波形の色", 0xffffff};
    EffectItemButton preset;
    EffectItemCheckButton spectrum{items, L"スペクトラム表示", false};
    EffectItemCheckButton mirror{items, L"ミラー表示", false};
    EffectItemInteger cellsAcross{items, L"横解像度", 0, 0, 4000};
    EffectItemInteger cellsDown{items, L"縦解像度", 0, 0, 4000};
    EffectItemInteger spaceAcross{items, L"横スペース", 0, 0, 100};
    EffectItemInteger spaceDown{items, L"縦スペース", 0, 0, 100};

private:
    void showPresetMenu();

    std::shared_ptr<WaveImageResource> resource_;
    std::wstring displayName_;
};

} // namespace Effect
