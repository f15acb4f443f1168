/*
 * Plays the current scene in real time. A timer tick asks the video and audio workers for frames
 * and audio blocks a bounded distance ahead, and the callbacks collect the results in a frame ring
 * and an audio queue. Each frame is shown when the play clock reaches its time, while audio blocks
 * are fed to the sound output. play fixes rate, scale, buffer sizes and the clock before starting
 * the timer; stop cancels the playback tasks, waits for the workers and empties every queue.
 * frameMutex guards the ring and the request list, audioMutex_ the audio queue, and playing_ lets
 * late callbacks drop their results.
 */
#include "render/movie_player_service.h"

#include "core/foreign_calls.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/performance_counter.h"
#include "core/singleton.h"
#include "core/wide_format.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/xaudio2_service.h"
#include "platform/window/message_loop.h"
#include "render/cache_service.h"
#include "render/render_audio_worker.h"
#include "render/render_video_worker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <immintrin.h>

namespace Render {

namespace {

constexpr const char* TickTag = "Render::MoviePlayerService::tick";
// Caps on what the sound output holds, checked in processAudio before each submit.
constexpr size_t MaxKeptBuffers = 64;
constexpr int64_t MaxKeptBytes = 3840000;

// The XAudio2 service as the player's sound output; without the service there is no voice.
class XAudio2Output : public MoviePlayerService::SoundOutput {
public:
    // Each call forwards to the service or does nothing when it is null; queries then answer false
    // or 0.
    explicit XAudio2Output(Media::XAudio2Service* service) : service_(service) {}
    void createPlayer(int32_t rate) override {
        if (service_)
            service_->createPlayer(rate);
    }
    void setVolume(int32_t percent) override {
        if (service_)
            service_->setVolume(percent);
    }
    void play() override {
        if (service_)
            service_->play();
    }
    void stop() override {
        if (service_)
            service_->stop();
    }
    bool isPlaying() const override { return service_ && service_->isPlaying(); }
    bool hasVoice() const override { return service_ && service_->hasPlayer(); }
    uint32_t voiceQueued() const override { return service_ ? service_->getVoiceQueuedCount() : 0; }
    void releasePlayedBuffers() override {
        if (service_)
            service_->releasePlayedBuffers();
    }
    size_t keptCount() const override { return service_ ? service_->getQueueCount() : 0; }
    int64_t keptBytes() const override { return service_ ? service_->getQueuedBytes() : 0; }
    void submit(std::unique_ptr<System::AlignedBuffer> buffer) override {
        if (service_)
            service_->submitBuffer(std::move(buffer));
    }
    void clearBuffer() override {
        if (service_)
            service_->clearBuffer();
    }

private:
    Media::XAudio2Service* service_;
};

Cache::WaveformCache* waveformCache() {
    auto* caches = Cache::CacheService::current();
    return caches ? &caches->waveformCache : nullptr;
}

} // namespace

std::unique_ptr<MoviePlayerService::SoundOutput> MoviePlayerService::makeXAudio2Output(Media::XAudio2Service* service) {
    return std::make_unique<XAudio2Output>(service);
}

// ---- play clock ----

PlayClock::PlayClock(Counter counter, int64_t frequency)
    : counter_(counter ? std::move(counter) : Counter(&System::PerformanceCounter::now)),
      frequency_(frequency > 0 ? frequency : System::PerformanceCounter::frequency()) {}

double PlayClock::now() const {
    // Seconds since start_, the counter value that set placed at time zero.
    return static_cast<double>(counter_() - start_.load()) / static_cast<double>(frequency_);
}

void PlayClock::set(double t) {
    // Backdates start_ so now returns t at once: with frequency 10,000,000 and t = 2, start_ lies
    // 20,000,000 counts before the current counter.
    start_.store(counter_() - static_cast<int64_t>(static_cast<double>(frequency_) * t));
}

// ---- lifecycle ----

MoviePlayerService::MoviePlayerService(Edit::EditService& edit, RenderVideoWorker& video, RenderAudioWorker& audio,
                                       std::unique_ptr<SoundOutput> sound, PlayClock playClock,
                                       System::IniFile* settingsIni)
    : clock(std::move(playClock)), edit_(edit), video_(video), audio_(audio), sound_(std::move(sound)) {
    // Without a given output, the XAudio2 singleton is used; if that is null too, the output plays
    // nothing.
    if (!sound_)
        sound_ = makeXAudio2Output(System::Singleton<Media::XAudio2Service>::instance());
    if (!settingsIni)
        settingsIni = System::Singleton<System::IniFile>::instance();
    if (settingsIni)
        binding_ = std::make_unique<System::Config::Binding>(settings, *settingsIni);
    // Any object or scene change stops playback where it is, without returning to the cursor.
    if (auto* events = eventService()) {
        addListener(events->objectEvent, [this](std::shared_ptr<Edit::Object>&) { stop(false); });
        addListener(events->sceneEvent, [this](int&) { stop(false); });
    }
}

MoviePlayerService::~MoviePlayerService() {
    // An exception from stop is logged rather than let out of the destructor.
    try {
        stop(false);
    } catch (const std::exception& e) {
        System::Log::error("Render::MoviePlayerService::~MoviePlayerService", "%s", e.what());
    }
    std::lock_guard lock(audioMutex_);
    audioQueue_.clear();
}

size_t MoviePlayerService::videoRequestsInFlight() {
    std::lock_guard lock(frameMutex);
    settleVideoRequests();
    return videoRequests_.size();
}

void MoviePlayerService::settleVideoRequests() {
    // Frames below the play position are skipped by the worker without a callback.
    const int32_t passed = video_.playPosition.load();
    // Requests are pushed in rising frame order, so the passed ones are all at the front.
    while (!videoRequests_.empty() && videoRequests_.front() < passed)
        videoRequests_.pop_front();
}

size_t MoviePlayerService::queuedAudioBlocks() {
    std::lock_guard lock(audioMutex_);
    return audioQueue_.size();
}

template <class Call>
void MoviePlayerService::guardSound(const char* what, Call&& call) {
    // After one failure every guarded call is skipped until play clears the flag.
    if (soundFailed_.load())
        return;
    try {
        call();
    } catch (const std::exception& e) {
        // Reported once; the sound ends for this playback, the picture goes on.
        soundFailed_ = true;
        System::Log::error(TickTag, "sound output failed (%s): %s", what, e.what());
        try {
            sound_->stop();
        } catch (const std::exception&) {
        }
        try {
            sound_->clearBuffer();
        } catch (const std::exception&) {
        }
    }
}

// ---- play and stop ----

void MoviePlayerService::play(bool fillFirst) {
    if (playing_.load())
        return;
    scene_ = edit_.currentScenePointer();
    Edit::Scene& scene = *scene_;
    if (scene.playing)
        return;
    // Clamped to 1 so the divisions below never divide by zero.
    const int32_t rate = std::max(scene.rate, 1), scale = std::max(scene.scale, 1);
    rate_ = rate;
    scale_ = scale;
    startFrame_ = scene.cursorFrame;
    endFrame_ = scene.lastFrame;
    {
        std::lock_guard lock(frameMutex);
        nextVideoFrame_ = startFrame_;
        frames.clear();
        videoRequests_.clear();
    }
    {
        std::lock_guard lock(audioMutex_);
        nextAudioFrame_ = startFrame_;
        audioQueue_.clear();
    }
    // Example: rate 30, scale 1, start frame 90 gives 3.0 s.
    startTime_ = static_cast<double>(scale) * startFrame_ / rate;
    endTime_ = static_cast<double>(scale) * endFrame_ / rate;
    const double b = std::max(bufferTime, 0) / 1000.0;
    // bufferTime is in milliseconds: 500 ms at 30 frames a second gives a ring of 15 frames, never
    // fewer than 2.
    videoBufferFrames_ = static_cast<int32_t>(std::max<long>(2, std::lround(rate * b / scale)));
    // Every frame image alive at once: the ring, the frame being rendered and a late one or two.
    frameImages_.clear(static_cast<size_t>(videoBufferFrames_) + 4);
    // Audio looks ahead at least one second: 30 blocks at 30 frames a second.
    audioBufferFrames_ = static_cast<int32_t>(std::max<long>(2, std::lround(std::max(b, 1.0) * rate / scale)));
    fillFirst_ = fillFirst;
    // Must follow the stores of rate_ and scale_, which reset reads.
    resetLevelMeter();

    soundFailed_ = false;
    guardSound("createPlayer", [&] {
        sound_->createPlayer(scene.audioRate);
        sound_->setVolume(volume);
    });
    // The clock starts behind startTime_, by 1800 s with fillFirst and 0.333 s without;
    // startWhenReady moves it to startTime_ early once both workers have nothing queued.
    clock.set(startTime_ - (fillFirst ? 1800.0 : 0.333));
    video_.playPosition = 0;
    timer_.setInterval(12);
    // Registered before playing_ is set; a tick that comes first finds playing_ false and does
    // nothing.
    timerWatch_ = Platform::registerWaitable(timer_.waitable(), [this] { tick(); });

    scene.playFrame = startFrame_;
    scene.playing = true;
    playing_ = true;
    if (auto* waveforms = waveformCache())
        waveforms->playing = true;
    if (auto* events = eventService()) {
        bool on = true;
        events->fireEvent(events->playEvent, on);
    }
    if (interface.setBusyCursor)
        interface.setBusyCursor(true);
}

void MoviePlayerService::stop(bool returnToCursor) {
    if (!playing_.load())
        return;
    // Cleared first, so the callbacks drop any result that arrives from here on and a second stop
    // returns at once.
    playing_ = false;
    Edit::Scene& scene = *scene_;
    scene.playing = false;
    if (timerWatch_) {
        Platform::unregisterWaitable(timerWatch_);
        timerWatch_ = 0;
    }
    timer_.clear();
    guardSound("stop", [&] { sound_->stop(); });

    // No late callback refills the queues: the queued playback work goes, the frame under way is
    // given up at its next step. A plug-in call that does not return is not waited for: a callback
    // that comes after all finds playback stopped.
    const auto pluginStuck = [] { return System::foreignCallOverdue(); };
    video_.cancelFrames(RenderTaskType::Playback);
    video_.requestWorker().waitTask(pluginStuck);
    audio_.requestWorker().removeTask(static_cast<int>(RenderTaskType::Playback));
    audio_.requestWorker().waitTask(pluginStuck);
    // Playback kept a ring of frames in flight; the preview needs one.
    video_.releaseIdleResources();
    {
        std::lock_guard lock(frameMutex);
        frames.clear();
        videoRequests_.clear();
    }
    frameImages_.clear(static_cast<size_t>(videoBufferFrames_) + 4);
    {
        std::lock_guard lock(audioMutex_);
        audioQueue_.clear();
    }
    clearLevels();
    guardSound("clearBuffer", [&] { sound_->clearBuffer(); });
    if (auto* waveforms = waveformCache())
        waveforms->playing = false;

    if (auto* events = eventService()) {
        bool off = false;
        events->fireEvent(events->playEvent, off);
    }
    // Only while the scene is still current: a stop from an event leaves it at its play frame, the
    // end of playback returns it to the cursor.
    if (edit_.currentScenePointer() == scene_)
        edit_.setCurrentFrame(returnToCursor ? scene.cursorFrame : scene.playFrame);
    if (interface.setBusyCursor)
        interface.setBusyCursor(false);
    if (interface.setStatusText)
        interface.setStatusText(L"", L"", 0.0);
}

// ---- the tick ----

void MoviePlayerService::tick() {
    // Both run before the end check, so due frames are still shown and audio still submitted on
    // the last tick.
    processVideo();
    processAudio();
    if (!playing_.load())
        return;
    // Playback ends 0.05 s past endTime_ and returns to the cursor.
    if (clock.now() > endTime_ + 0.05) {
        scene_->playFrame = endFrame_;
        stop(true);
        return;
    }
    if (!fillFirst_)
        return;
    // Buffering ends once the sound plays or the clock reaches the start, whichever comes first.
    if (sound_->isPlaying() || clock.now() >= startTime_.load()) {
        fillFirst_ = false;
        if (interface.setStatusText)
            interface.setStatusText(L"", L"", 0.0);
        return;
    }
    double fill;
    {
        std::lock_guard lock(frameMutex);
        // Example: 6 frames in a ring of 15 show 40.0%.
        fill = static_cast<double>(frames.size()) / videoBufferFrames_;
    }
    if (interface.setStatusText) {
        wchar_t detail[32];
        System::formatTo(detail, 32, L"(%3.1f%%)", fill * 100);
        interface.setStatusText(L"バッファリング中", detail, fill);
    }
}

void MoviePlayerService::startWhenReady() {
    // Called with frameMutex held, from processVideo when the ring is full or every frame has been
    // requested.
    if (clock.now() < startTime_.load() && video_.requestWorker().queuedCount() == 0 &&
        audio_.requestWorker().queuedCount() == 0)
        clock.set(startTime_.load());
}

// Needs frameMutex held and a non-empty ring; the shown image goes back to the pool for
// onVideoFrame to refill.
void MoviePlayerService::show(int32_t frame) {
    scene_->playFrame = frame;
    if (auto* events = eventService()) {
        RenderTaskType type = RenderTaskType::Playback;
        events->fireEvent(events->videoResultEvent, type, frame);
    }
    frameImages_.give(std::move(frames.front().image));
    frames.pop_front();
}

void MoviePlayerService::processVideo() {
    if (!playing_.load())
        return;
    const double rate = rate_.load(), scale = scale_.load();
    {
        std::lock_guard lock(frameMutex);
        // Every frame has been requested: only the clock start remains to settle.
        if (nextVideoFrame_ > endFrame_) {
            startWhenReady();
        } else {
            if (static_cast<int32_t>(frames.size()) >= videoBufferFrames_)
                startWhenReady();
            // Once the clock runs, a frame already over is not asked for: the worker's time goes to
            // frames still due.
            const double now = clock.now();
            // Example: rate 30, scale 1, now 4.1 s moves the next request up to frame 123, never
            // past endFrame_.
            if (now >= startTime_.load())
                nextVideoFrame_ = std::max(nextVideoFrame_, std::min(static_cast<int32_t>(rate * now / scale), endFrame_));
            // The ring and the frames in flight together fill the buffer; the running render counts,
            // other clients' requests do not.
            settleVideoRequests();
            // The room is topped up by at most 4 requests a tick.
            const int64_t room = int64_t{videoBufferFrames_} - static_cast<int64_t>(frames.size()) -
                                 static_cast<int64_t>(videoRequests_.size());
            for (int64_t i = 0; i < std::min<int64_t>(room, 4) && nextVideoFrame_ <= endFrame_; ++i) {
                videoRequests_.push_back(nextVideoFrame_);
                video_.requestRenderingFrame(RenderTaskType::Playback, nextVideoFrame_++,
                                             [this](int frame, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                                 onVideoFrame(frame, buffer);
                                             });
            }
        }
    }
    // Up to 4 frames a tick: each is shown, waited for, or dropped.
    for (int round = 0; round < 4; ++round) {
        std::lock_guard lock(frameMutex);
        if (frames.empty())
            return;
        const int32_t f = frames.front().frame;
        const double due = scale * f / rate;
        const double now = clock.now();
        if (due > now) {
            // Within 16 ms of its time the tick spins until it is due rather than leave it to a
            // later tick.
            if (due > now + 0.016)
                return; // a later tick shows it
            while (clock.now() < due)
                _mm_pause();
            show(f);
            continue;
        }
        // Example: frame 120 at 30 frames a second is due at 4.0 s and its interval ends near
        // 4.033 s; at 4.05 s with another frame queued it is dropped, while as the only frame it
        // is shown late.
        if (now > scale * (f + 1) / rate && frames.size() > 1) {
            // Its display interval is over and a later frame waits: dropped without a show.
            scene_->playFrame = f;
            frameImages_.give(std::move(frames.front().image));
            frames.pop_front();
            continue;
        }
        show(f);
    }
}

void MoviePlayerService::requestAudio() {
    if (!playing_.load())
        return;
    if (sound_->isPlaying() && (!sound_->hasVoice() || sound_->voiceQueued() == 0)) {
        // The sound ran dry: start again in step, one second ahead.
        guardSound("stop", [&] { sound_->stop(); });
        guardSound("clearBuffer", [&] { sound_->clearBuffer(); });
        audio_.requestWorker().removeTask(static_cast<int>(RenderTaskType::Playback));
        // The playback audio tasks are removed and waited for before the queue is emptied, so no
        // block from before the restart lands in it afterwards.
        audio_.requestWorker().waitTask();
        {
            std::lock_guard lock(audioMutex_);
            audioQueue_.clear();
            const double start = clock.now() + 1.0;
            startTime_ = start;
            // Example: now 10.0 s at rate 30, scale 1 gives a start of 11.0 s and next block 330;
            // processAudio restarts the sound once the clock reaches it.
            nextAudioFrame_ = static_cast<int32_t>(std::lround(start * rate_.load() / scale_.load()));
        }
        clearLevels();
    }
    std::lock_guard lock(audioMutex_);
    if (nextAudioFrame_ > endFrame_)
        return;
    // Blocks waiting in the worker count against the buffer along with those already queued here;
    // at most 4 new requests go out a tick.
    const int64_t room = int64_t{audioBufferFrames_} - static_cast<int64_t>(audioQueue_.size()) -
                         static_cast<int64_t>(audio_.requestWorker().queuedCount());
    for (int64_t i = 0; i < std::min<int64_t>(room, 4) && nextAudioFrame_ <= endFrame_; ++i)
        audio_.requestRenderingAudio(RenderTaskType::Playback, nextAudioFrame_++,
                                     [this](int frame, Media::AudioBuffer& buffer) { onAudioBlock(frame, buffer); });
}

void MoviePlayerService::processAudio() {
    if (!playing_.load())
        return;
    requestAudio();
    // The sound starts only once the clock has reached startTime_, which requestAudio may have
    // just moved a second ahead.
    if (!soundFailed_.load() && !sound_->isPlaying() && sound_->hasVoice() && clock.now() >= startTime_.load())
        guardSound("start", [&] { sound_->play(); });
    std::lock_guard lock(audioMutex_);
    while (!audioQueue_.empty() && sound_->hasVoice() && !soundFailed_.load()) {
        // Played buffers are released before each check of the caps below.
        guardSound("releasePlayedBuffers", [&] { sound_->releasePlayedBuffers(); });
        // A full output leaves the rest queued for a later tick.
        if (sound_->keptCount() >= MaxKeptBuffers || sound_->keptBytes() >= MaxKeptBytes)
            break;
        auto block = std::move(audioQueue_.front().bytes);
        audioQueue_.pop_front();
        guardSound("submit", [&] { sound_->submit(std::move(block)); });
    }
}

// ---- render callbacks ----

void MoviePlayerService::onVideoFrame(int frame, Media::RenderBuffer& buffer) {
    if (!playing_.load())
        return;
    // An image of a frame already shown, refilled in place (same size: no allocation).
    std::shared_ptr<Media::ImageBuffer> image = frameImages_.take();
    buffer.convertToImageBuffer(image, 28, false);
    std::lock_guard lock(frameMutex);
    // Pops every request up to this frame, including lower ones the worker skipped.
    while (!videoRequests_.empty() && videoRequests_.front() <= frame)
        videoRequests_.pop_front();
    const auto reached = static_cast<int32_t>(std::lround(rate_.load() * clock.now() / scale_.load()));
    // Frames below the clock's current frame are then skipped by the worker.
    video_.playPosition = reached;
    // More than one frame late: kept only when nothing else waits.
    if (frame + 1 < reached && !frames.empty()) {
        frameImages_.give(std::move(image));
        return;
    }
    frames.push_back({frame, std::move(image)});
}

void MoviePlayerService::onAudioBlock(int frame, Media::AudioBuffer& buffer) {
    if (!playing_.load())
        return;
    // Measured before the copy and outside audioMutex_; the meter takes its own lock.
    updateLevelMeter(frame, buffer);
    const int32_t n = std::max(buffer.samples, 0);
    auto bytes = std::make_unique<System::AlignedBuffer>();
    // Two float channels of 4 bytes each: 1600 samples take 12800 bytes.
    bytes->allocMemory(static_cast<uint32_t>(n) * 8u);
    auto* out = static_cast<float*>(bytes->data);
    const float* left = buffer.getChannel(0);
    // A mono block is written to both sides.
    const float* right = buffer.getChannel(buffer.channels == 2 ? 1 : 0);
    for (int32_t i = 0; i < n; ++i) {
        out[i * 2] = left[i];
        out[i * 2 + 1] = right[i];
    }
    std::lock_guard lock(audioMutex_);
    audioQueue_.push_back({frame, std::move(bytes)});
}

// ---- level meter ----

void MoviePlayerService::resetLevelMeter() { levelMeter.reset(rate_.load(), scale_.load()); }

void MoviePlayerService::clearLevels() { levelMeter.clear(); }

void MoviePlayerService::updateLevelMeter(int frame, Media::AudioBuffer& buffer) {
    // With visibleLevelMeter at 0, no record is measured or queued.
    if (visibleLevelMeter == 0)
        return;
    levelMeter.update(frame, buffer);
}

} // namespace Render
