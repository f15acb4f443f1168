#pragma once
// The time-based media inputs: "動画ファイル" (the picture and sound of a movie file), "音声ファイル"
// (the sound of any file the readers take as audio) and "シーン" (another scene of the project as
// picture and sound). All three play at the position, speed, loop and range of their
// InputMovieEffect part and read through the render caches: frames from the image cache (a scene's
// frames are rendered on demand by the video render worker), sound from the audio cache.
//
// Threads: inputVideo on the video object worker, preInputVideo on the video render worker,
// inputAudio / preInputAudio on the audio workers; events, the setting panel and the YUV menu on
// the UI thread inside edit sections.

#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effects/object/input_movie_effect.h"
#include "media/rows_ahead.h"

#include <memory>
#include <string>

namespace Effect {

class MovieLoad : public EffectBase, public InputMovieEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::MovieLoad;
    MovieLoad();

    Image inputVideo(Render::RenderingObject& context) override;
    void preInputVideo(Render::RenderingObject& context) override;
    Audio inputAudio(Render::RenderingObject& context) override;
    void preInputAudio(Render::RenderingObject& context) override;
    const wchar_t* getDisplayName() override;
    // 0: whether the file has sound (the "音声付き" value); 1: the file's audio tracks.
    int getTrackCount(int kind) override;
    std::shared_ptr<Media::WaveformBuffer> getWaveform() override;
    double getWaveformPosition(Render::RenderingObject& context) override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    void updateItemState() override;
    void customizeSettingControls(Component::EffectSettingPanel& panel) override;
    std::shared_ptr<EffectBase> create() override;

    // The YUV menu's choices (UI thread): colour space 0 automatic, n entry n of the table; range
    // 0 limited, 1 full. Written in an edit section with undo when the effect belongs to the
    // setting window's focused object; false (nothing written) otherwise.
    bool setYuv(int32_t colorSpace, int32_t range);
    // Opens the YUV menu at the mouse.
    void showYuvMenu();

    EffectItemNumber position{items, L"再生位置", 0, 0, 100000, 0.001, 10};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file;
    EffectItemInteger track{items, L"トラック", 0, 0, 0};
    EffectItemCheck loop{items, L"ループ再生", false};
    EffectItemInteger withAudio{items, L"音声付き", 0, 0, 1, false, 200};
    EffectItemYUV yuv{items, L"YUV"};

    // The frame played last and the conversion of the one after it posted ahead, while the object
    // plays forward by a steady step (object worker).
    struct Ahead {
        std::wstring name;
        int32_t index = -1;
        std::shared_ptr<Media::RowsAhead::Step> step;
    };

private:
    std::wstring displayName_;
    Ahead ahead_;
};

class AudioLoad : public EffectBase, public InputMovieEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::AudioLoad;
    AudioLoad();

    Audio inputAudio(Render::RenderingObject& context) override;
    void preInputAudio(Render::RenderingObject& context) override;
    const wchar_t* getDisplayName() override;
    int getTrackCount(int kind) override;
    std::shared_ptr<Media::WaveformBuffer> getWaveform() override;
    double getWaveformPosition(Render::RenderingObject& context) override;
    bool notifyEvent(EffectEvent& event) override;
    bool acceptsFile(Edit::Object& object, const std::wstring& path) override;
    void updateItemState() override;
    void customizeSettingControls(Component::EffectSettingPanel& panel) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber position{items, L"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file;
    EffectItemInteger track{items, L"トラック", 0, 0, 0};
    EffectItemCheck loop{items, L"ループ再生", false};

private:
    std::wstring displayName_;
};

class SceneLoad : public EffectBase, public InputMovieEffect {
public:
    static constexpr const wchar_t* Name = BuiltinName::SceneLoad;
    SceneLoad();

    Image inputVideo(Render::RenderingObject& context) override;
    void preInputVideo(Render::RenderingObject& context) override;
    Audio inputAudio(Render::RenderingObject& context) override;
    void preInputAudio(Render::RenderingObject& context) override;
    // The chosen scene's name, else the effect's.
    const wchar_t* getDisplayName() override;
    // 0: 1 (the object carries sound); otherwise 0.
    int getTrackCount(int kind) override;
    bool notifyEvent(EffectEvent& event) override;
    void customizeSettingControls(Component::EffectSettingPanel& panel) override;
    std::shared_ptr<EffectBase> create() override;

    EffectItemNumber position{items, L"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemScene scene{items, L"シーン", 0};
    EffectItemCheck loop{items, L"ループ再生", false};

private:
    std::wstring displayName_;
};

// The shared name of the file inputs: the file name after the last separator, else the effect's
// own (translated) name.
const wchar_t* fileDisplayName(EffectBase& effect, const std::wstring& path, std::wstring& keep);

} // namespace Effect
