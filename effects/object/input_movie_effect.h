#pragma once
// The playback state the time-based media inputs share ("動画ファイル", "音声ファイル", "シーン",
// "音声波形表示"): a summary of the source (length, frame rate, streams, tracks) read once per cache
// generation, the position in the source for a render context (through MediaPlayback), the audio
// block read at that position, and the edits that keep the object and its play range in step with
// the source: fitting the object's length to the source or to a new speed, and keeping the range
// when the object is split or its edges are dragged.
//
// An input carries this part beside its EffectBase part and points it at its own items in its
// constructor ("再生位置", "再生速度", "ファイル" or "シーン", "ループ再生", "トラック"), then runs
// initializePositionItem.
//
// Threads: the position, summary and audio operations run on the render workers under the shared
// edit lock and write only the summary fields (the same values from any thread); the fits, the
// edit adjustments and the file events run on the UI thread inside an update section.

#include "effects/object/media_playback.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Media {
class AudioBuffer;
class ImageBuffer;
class ResourceBuffer;
struct WaveformBuffer;
} // namespace Media

namespace Effect {

struct EffectEvent;
class EffectItemCheck;
class EffectItemFile;
class EffectItemInteger;
class EffectItemNumber;
class EffectItemScene;

class InputMovieEffect {
public:
    // How the source is read.
    static constexpr int32_t MediaKindVideo = 1;
    static constexpr int32_t MediaKindAudio = 2;

    // The source summary; reread when the cache generation moves on or an event resets it.
    double length = 0;    // seconds (0: no usable source)
    double frameRate = 0; // frames per second of the source video; 0 for sound read alone
    uint32_t trackCount = 0;
    std::atomic<int32_t> infoGeneration{0}; // 0 forces a new read
    bool hasVideo = false;
    bool hasAudio = false;
    bool isYuy2 = false;
    bool isYc48 = false;

    // The effect's own items (set by the effect's constructor).
    EffectItemNumber* positionItem = nullptr;
    EffectItemNumber* speedItem = nullptr;
    EffectItemFile* fileItem = nullptr;     // null for the scene input
    EffectItemScene* sceneItem = nullptr;   // null except for the scene input
    EffectItemCheck* loopItem = nullptr;    // may be null
    EffectItemInteger* trackItem = nullptr; // "トラック" of the multi-track inputs, else null
    int32_t mediaKind = MediaKindVideo;

    // Gives "再生位置" the play-range movement (two values: range start and end, 0 and 0 = the whole
    // source).
    void initializePositionItem();

    // Refreshes the summary when needed; whether a usable source is there (for audio: has sound;
    // otherwise: has a picture).
    bool updateMediaInfo();

    // The maths over the items and the current length.
    MediaPlayback playback() const;
    MediaPlayback::Range getPlayRange() const { return playback().getPlayRange(); }
    double getVideoPosition(const Render::RenderingObject& context) const {
        return playback().getVideoPosition(context);
    }
    double getAudioPosition(const Render::RenderingObject& context) const {
        return playback().getAudioPosition(context);
    }
    double getPlaySpeed(const Render::RenderingObject& context) const { return playback().getPlaySpeed(context); }
    double getElapsedPlayTime(const Render::RenderingObject& context) const {
        return playback().getElapsedPlayTime(context);
    }

    // The track read: min(track count - 1, "トラック") for a multi-track source, else 0.
    uint32_t readTrack();
    // The caches' name of the source: the path, ":" + digit + path for tracks 1..50, "*" + id for a
    // scene.
    std::wstring sourceName();
    // The path of the file item ("" without one).
    std::wstring path() const;

    // The audio block of the context (null: silence), and its pre-load.
    std::shared_ptr<Media::AudioBuffer> readAudio(Render::RenderingObject& context);
    void preLoadAudio(Render::RenderingObject& context);
    // The timeline's waveform of the file (empty while it is built) and where the context lies in
    // it (128 entries a second).
    std::shared_ptr<Media::WaveformBuffer> readWaveform();
    double waveformPosition(const Render::RenderingObject& context) const {
        return static_cast<float>(getAudioPosition(context) * 128);
    }

    // The track item shows only for multi-track sources, up to their last track.
    void updateTrackItemState();

    // Edits (UI thread, in the event's update section).
    bool fitObjectToMedia(EffectEvent& event, bool reset);
    bool fitObjectToSpeed(EffectEvent& event);
    bool adjustToObjectEdit(EffectEvent& event);
    bool setFileFromEvent(EffectEvent& event);
    bool onFileChanged(EffectEvent& event);
    // The file inputs' answer to an event: a new speed refits the object, a new track rereads the
    // summary, another item change or a given file takes the file, a split or an edge drag keeps
    // the range, the button shows the media tooltip; false for anything else.
    bool notifyFileEvent(EffectEvent& event);
    // The media tooltip (event 100).
    bool showMediaInfo();
    // The tooltip text of a file read for the effect's media kind; the path alone when no reader
    // takes it.
    std::wstring mediaInfoText(const std::wstring& path) const;

    // The scene of the scene item in the edit service's project, or null.
    Edit::Scene* findScene() const;

private:
    // The conditions every fit and adjustment share: the position follows the source, the speed has
    // no movement and the loop is off.
    bool playsStraight() const;
};

// The cache generation the summaries compare with (never 0).
int32_t currentCacheGeneration();

} // namespace Effect
