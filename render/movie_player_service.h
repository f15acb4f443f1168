#pragma once
// Plays the current scene in real time in the preview: asks the video and audio render workers for
// frames ahead (request type 2), keeps the finished frames and audio blocks in queues, feeds the sound
// output, shows each frame when the play clock reaches its time (the player-frame list of the event
// service, type 2), measures the level meter and shows buffering progress.
//
// Everything but the render callbacks runs on the UI thread, driven by a 12 ms periodic Sync::Timer
// that the message loop watches. The play clock runs on the steady clock.
//
// Failures of the sound output (start, submit, stop, a lost device) are caught in the tick: reported
// once (ERROR log line), the sound stops for the rest of the playback and the video plays on. A
// missing device leaves no voice: the video plays alone.
//
// Locks: the frame mutex (frame ring, next video frame), the audio mutex (audio queue, next audio
// frame, underrun handling) and the level meter's own. The render callbacks never wait for the UI
// thread; stop() waits for the render workers' request threads, never while holding a player mutex.
//
// Lifetime: the last member of the render service. Player controls reach it through
// Render::MoviePlayerInstance.

#include "core/config.h"
#include "core/data_buffer.h"
#include "core/event_service.h"
#include "core/sync.h"
#include "media/image_buffer.h"
#include "render/level_meter.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Anchor {
class AnchorList;
}
namespace Edit {
class EditService;
class Scene;
} // namespace Edit
namespace Media {
class AudioBuffer;
class ImageBuffer;
class RenderBuffer;
class XAudio2Service;
} // namespace Media
namespace System {
class IniFile;
}

namespace Render {

class RenderAudioWorker;
class RenderVideoWorker;

// Seconds on a counter: play time = (counter now - start) / frequency.
class PlayClock {
public:
    using Counter = std::function<int64_t()>;
    // Without a counter: the steady clock of System::PerformanceCounter.
    explicit PlayClock(Counter counter = {}, int64_t frequency = 0);
    PlayClock(PlayClock&& other) noexcept
        : counter_(std::move(other.counter_)), frequency_(other.frequency_), start_(other.start_.load()) {}
    double now() const;
    // From now on now() gives t.
    void set(double t);

private:
    Counter counter_;
    int64_t frequency_;
    std::atomic<int64_t> start_{0};
};

struct PlayerFrame {
    int32_t frame = 0;
    std::shared_ptr<Media::ImageBuffer> image; // 8-bit RGBA (format 28), with its own mutex
};

struct PlayerAudioBlock {
    int32_t frame = 0;
    std::unique_ptr<System::AlignedBuffer> bytes; // interleaved float stereo
};

class MoviePlayerService : public Event::EventInstance {
public:
    // What the player asks of the sound output; the XAudio2 service by default. Calls throw on
    // failure (the player catches them).
    class SoundOutput {
    public:
        virtual ~SoundOutput() = default;
        virtual void createPlayer(int32_t sampleRate) = 0;
        virtual void setVolume(int32_t percent) = 0;
        virtual void play() = 0;
        virtual void stop() = 0;
        virtual bool isPlaying() const = 0;
        virtual bool hasVoice() const = 0;
        // Buffers the voice still has to play (its state).
        virtual uint32_t voiceQueued() const = 0;
        virtual void releasePlayedBuffers() = 0;
        virtual size_t keptCount() const = 0;
        virtual int64_t keptBytes() const = 0;
        virtual void submit(std::unique_ptr<System::AlignedBuffer> buffer) = 0;
        virtual void clearBuffer() = 0;
    };
    // The XAudio2 service (may be null: no voice) as a sound output.
    static std::unique_ptr<SoundOutput> makeXAudio2Output(Media::XAudio2Service* service);

    // What the windows give the player: the status text (text, detail, progress 0..1; an empty text
    // clears it) and the busy cursor. Empty: nothing shown.
    struct Interface {
        std::function<void(const std::wstring& text, const std::wstring& detail, double progress)> setStatusText;
        std::function<void(bool busy)> setBusyCursor;
    };

    // sound: null uses the XAudio2 service; clock: the play clock's counter (tests give a virtual one);
    // settings: binds section "Player" (null: the settings ini singleton when it exists).
    MoviePlayerService(Edit::EditService& edit, RenderVideoWorker& video, RenderAudioWorker& audio,
                       std::unique_ptr<SoundOutput> sound = nullptr, PlayClock clock = PlayClock(),
                       System::IniFile* settings = nullptr);
    ~MoviePlayerService() override;

    // Plays the current scene from its cursor; nothing while playing. With fillFirst the clock waits
    // until the frame ring is full.
    void play(bool fillFirst);
    // Stops; nothing while stopped. returnToCursor puts the cursor back where playback began, else
    // on the frame shown (pause).
    void stop(bool returnToCursor);
    bool isPlaying() const { return playing_.load(); }
    // One step of the timer: process video, process audio, the end of the scene, buffering status.
    // UI thread; called by the message loop (tests call it themselves).
    void tick();
    void processVideo();
    void processAudio();
    void requestAudio();
    void startWhenReady();

    // The render callbacks.
    void onVideoFrame(int frame, Media::RenderBuffer& buffer);
    void onAudioBlock(int frame, Media::AudioBuffer& buffer);

    // The level meter (Part of the player): reset by play, cleared by stop and underruns, updated by
    // the audio callback unless "VisibleLevelMeter" is 0.
    void resetLevelMeter();
    void clearLevels();
    void updateLevelMeter(int frame, Media::AudioBuffer& buffer);
    LevelMeter levelMeter;

    // The frame ring: listeners of the player-frame list read its front under frameMutex (held by
    // the player while it fires).
    std::mutex frameMutex;
    std::deque<PlayerFrame> frames;
    // The images of shown and dropped frames, refilled by the next frames (kept while playing).
    const Media::ImageBufferPool& frameImages() const { return frameImages_; }

    PlayClock clock;
    Interface interface;
    SoundOutput& sound() { return *sound_; }

    // Section "Player".
    System::Config::ParameterList settings{"Player"};
    int volume = 100;
    int bufferTime = 500;
    int visibleLevelMeter = 1;
    int levelMeterOnlyPlayback = 0;
    int levelMeterThresholdRed = -3;
    int levelMeterThresholdYellow = -20;

    // For tests and the status display.
    size_t queuedAudioBlocks();
    int32_t videoBufferFrames() const { return videoBufferFrames_; }
    // Frames asked of the video render worker and neither delivered nor passed by playback yet.
    size_t videoRequestsInFlight();
    int32_t audioBufferFrames() const { return audioBufferFrames_; }
    double startTime() const { return startTime_.load(); }
    bool soundFailed() const { return soundFailed_.load(); }

private:
    // Runs a sound call; the first failure of a playback is reported and ends its sound.
    template <class Call>
    void guardSound(const char* what, Call&& call);
    void show(int32_t frame);
    // Forgets the requests playback has passed (frame mutex held).
    void settleVideoRequests();

    Edit::EditService& edit_;
    RenderVideoWorker& video_;
    RenderAudioWorker& audio_;
    std::unique_ptr<SoundOutput> sound_;
    System::Config::Int volumeParameter_{settings, "Volume", volume, 100};
    System::Config::Int bufferTimeParameter_{settings, "BufferTime", bufferTime, 500};
    System::Config::Int visibleLevelMeterParameter_{settings, "VisibleLevelMeter", visibleLevelMeter, 1};
    System::Config::Int onlyPlaybackParameter_{settings, "LevelMeterOnlyPlayback", levelMeterOnlyPlayback, 0};
    System::Config::Int redParameter_{settings, "LevelMeterThresholdRed", levelMeterThresholdRed, -3};
    System::Config::Int yellowParameter_{settings, "LevelMeterThresholdYellow", levelMeterThresholdYellow, -20};
    std::unique_ptr<System::Config::Binding> binding_;

    Media::ImageBufferPool frameImages_;
    std::mutex audioMutex_;
    std::deque<PlayerAudioBlock> audioQueue_;

    std::shared_ptr<Edit::Scene> scene_; // the scene playing
    std::atomic<bool> playing_{false};
    int32_t nextVideoFrame_ = 0;  // frame mutex
    // The frames asked and not yet delivered, in order (frame mutex): the worker renders them in
    // order, so a delivered frame settles every one before it.
    std::deque<int32_t> videoRequests_;
    int32_t nextAudioFrame_ = 0;  // audio mutex
    int32_t startFrame_ = 0;
    int32_t endFrame_ = 0;
    std::atomic<int32_t> rate_{30};
    std::atomic<int32_t> scale_{1};
    std::atomic<double> startTime_{0};
    double endTime_ = 0;
    int32_t videoBufferFrames_ = 2;
    int32_t audioBufferFrames_ = 2;
    bool fillFirst_ = false;
    std::atomic<bool> soundFailed_{false};
    Sync::Timer timer_;
    uint64_t timerWatch_ = 0;
};

// Mix-in of the player controls: the render service's player, taken at construction.
class MoviePlayerInstance {
public:
    MoviePlayerInstance();
    MoviePlayerService* moviePlayer;
};

} // namespace Render
