// Playback: a real run through SDL's dummy audio driver, and with a virtual clock and a recording
// sound output the start condition, late frames, an audio underrun and a failing device; the level
// meter's arithmetic.

#include "core/singleton.h"
#include "edit/edit_service.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "media/shader_resource.h"
#include "media/xaudio2_service.h"
#include "platform/gpu/resource_pool.h"
#include "render/render_service.h"
#include "tests/edit/edit_fixture.h"
#include "tests/render/gpu_fakes.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

namespace {

using namespace RenderTest;
using Render::RenderTaskType;

// ---- level meter ----

const Media::AudioBuffer& block(float value, int samples = 1600) {
    static Media::AudioBuffer buffer;
    buffer.allocate(samples, 2);
    for (int i = 0; i < samples; ++i)
        buffer.getChannel(0)[i] = buffer.getChannel(1)[i] = value;
    return buffer;
}

TEST(LevelMeter, MeasuresPeakMagnitudeAndRmsInDecibels) {
    Render::LevelMeter meter;
    meter.reset(30, 1);
    const struct {
        float value;
        float peakDb;
    } cases[] = {{0.0f, -60.0f}, {-0.5f, -6.0206f}, {1.0f, 0.0f}, {2.0f, 6.0206f}, {10000.0f, 60.0f}};
    for (const auto& c : cases) {
        meter.reset(30, 1);
        meter.update(0, block(c.value));
        const Render::PlayerLevels levels = meter.take(0);
        EXPECT_NEAR(levels.leftPeak, c.peakDb, 1e-3) << c.value;
        EXPECT_NEAR(levels.rightPeak, c.peakDb, 1e-3) << c.value;
        EXPECT_EQ(levels.leftSpare, -60.0f);
        if (c.value == 0)
            EXPECT_EQ(levels.leftRms, -60.0f);
        else
            EXPECT_GT(levels.leftRms, -60.0f) << c.value; // an all-negative block is loud too
    }
}

// Each side of a stereo block is measured from its own plane; a mono block's one plane feeds both.
// Every sample counts: the odd ones carry the side's value, the even ones minus half of it, so the
// peak is the value and the RMS its magnitude times the square root of 5/8.
TEST(LevelMeter, StereoSidesStayApartAndAMonoBlockFeedsBoth) {
    const struct {
        const char* name;
        int channels;
        float left, right;
        float leftDb, rightDb;
    } cases[] = {
        {"stereo, louder right", 2, 0.25f, 1.0f, -12.0412f, 0.0f},
        {"stereo, louder left", 2, 2.0f, 0.5f, 6.0206f, -6.0206f},
        {"mono", 1, 0.5f, 0.0f, -6.0206f, -6.0206f},
    };
    for (const auto& c : cases) {
        Render::LevelMeter meter;
        meter.reset(30, 1);
        Media::AudioBuffer buffer;
        buffer.allocate(1600, c.channels);
        for (int i = 0; i < 1600; ++i) {
            const float part = i % 2 ? 1.0f : -0.5f;
            buffer.getChannel(0)[i] = c.left * part;
            if (c.channels == 2)
                buffer.getChannel(1)[i] = c.right * part;
        }
        meter.update(0, buffer);
        const Render::PlayerLevels levels = meter.take(0);
        EXPECT_NEAR(levels.leftPeak, c.leftDb, 1e-3) << c.name;
        EXPECT_NEAR(levels.rightPeak, c.rightDb, 1e-3) << c.name;
        // One block in a 12-frame window: the RMS is the block's level less 10 log10(12).
        const float rms = 10.0f * std::log10(5.0f / 8.0f) - 10.0f * std::log10(12.0f);
        EXPECT_NEAR(levels.leftRms, c.leftDb + rms, 1e-3) << c.name;
        EXPECT_NEAR(levels.rightRms, c.rightDb + rms, 1e-3) << c.name;
    }
}

TEST(LevelMeter, PeaksFallTwoDecibelsABlockAndHoldsLastNinetyFrames) {
    Render::LevelMeter meter;
    meter.reset(30, 1);
    meter.update(0, block(1.0f)); // 0 dB
    for (int f = 1; f <= 5; ++f)
        meter.update(f, block(0.0f));
    Render::PlayerLevels levels = meter.take(5);
    EXPECT_NEAR(levels.leftPeak, -10.0f, 1e-4);
    EXPECT_NEAR(levels.leftPeakHold, 0.0f, 1e-4);
    for (int f = 6; f <= 90; ++f)
        meter.update(f, block(0.0f));
    EXPECT_NEAR(meter.take(90).leftPeakHold, 0.0f, 1e-4); // 90 frames: still held
    meter.update(91, block(0.0f));
    EXPECT_NEAR(meter.take(91).leftPeakHold, -60.0f, 1e-4); // then it takes the current peak
    // Records wait for their frame to be shown.
    meter.update(100, block(0.5f));
    EXPECT_EQ(meter.take(99).frame, 91);
    EXPECT_EQ(meter.take(100).frame, 100);
    meter.clear();
    EXPECT_EQ(meter.current().leftPeak, -60.0f);
    EXPECT_EQ(meter.queued(), 0u);
}

TEST(LevelMeter, TheRmsWindowDividesByItsFullLength) {
    Render::LevelMeter meter;
    meter.reset(30, 1); // 12 frames
    meter.update(0, block(1.0f));
    EXPECT_NEAR(meter.take(0).leftRms, 20 * std::log10(std::sqrt(1.0 / 12)), 1e-3);
    for (int f = 1; f < 12; ++f)
        meter.update(f, block(1.0f));
    EXPECT_NEAR(meter.take(11).leftRms, 0.0f, 1e-3);
}

// ---- the player ----

// A sound output that records what it is given; the test decides how many buffers the voice holds
// and which call fails.
class RecordingSound : public Render::MoviePlayerService::SoundOutput {
public:
    void createPlayer(int32_t rate) override { sampleRate = rate; }
    void setVolume(int32_t percent) override { volume = percent; }
    void play() override {
        if (failStart)
            throw std::runtime_error("device lost");
        ++starts;
        playing = true;
    }
    void stop() override {
        ++stops;
        playing = false;
    }
    bool isPlaying() const override { return playing; }
    bool hasVoice() const override { return voice; }
    uint32_t voiceQueued() const override { return queuedOnVoice; }
    void releasePlayedBuffers() override {}
    size_t keptCount() const override { return 0; }
    int64_t keptBytes() const override { return 0; }
    void submit(std::unique_ptr<System::AlignedBuffer> buffer) override {
        submitted.push_back(static_cast<const float*>(buffer->data)[0]);
        ++queuedOnVoice;
    }
    void clearBuffer() override {
        ++clears;
        queuedOnVoice = 0;
    }

    int32_t sampleRate = 0, volume = 0;
    bool playing = false, voice = true, failStart = false;
    int starts = 0, stops = 0, clears = 0;
    uint32_t queuedOnVoice = 0;
    std::vector<float> submitted; // the first sample of each buffer
};

class PlayerTest : public Test::GpuFixture, public Test::EditServices {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        Edit::Scene& s = scene();
        s.width = 16;
        s.height = 16;
        s.rate = 30;
        s.scale = 1;
        s.audioRate = 48000;
        // A picture and a sound whose samples count the scene's samples (sample n has n / 2^20).
        placeColour(s, 0, 4, 4, {1, 0, 0, 1}, 0, 0, "picture", &log)->end = 59; // two seconds
        auto sound = build.media(1, "sound", Effect::MediaAudio, 0, 59);
        SceneBuilder::effect(sound, 0).onInputAudio = [](RenderingObject& c) {
            auto audio = std::make_shared<Media::AudioBuffer>();
            audio->allocate(c.audioRange.count, 2);
            for (int32_t i = 0; i < c.audioRange.count; ++i)
                audio->getChannel(0)[i] = audio->getChannel(1)[i] = static_cast<float>(c.audioRange.sample + i) / 1048576.0f;
            return EffectBase::Audio(audio);
        };
        SceneBuilder::effect(sound, 1).onOutputAudio = [](RenderingObject&, Media::AudioBuffer& target, const EffectBase::Audio& a) {
            target.mix(*a, 1, 1);
        };
        s.updateLayers();
    }
    void TearDown() override {
        render.reset();
        GpuFixture::TearDown();
    }
    void makeService(std::unique_ptr<Render::MoviePlayerService::SoundOutput> sound, Render::PlayClock clock) {
        Render::RenderVideoWorker::Config config;
        config.temporaryImageCacheSize = 1 << 20;
        render = std::make_unique<Render::RenderService>(edit(), config, std::move(sound), std::move(clock));
    }
    // Both request workers have rendered everything asked so far.
    void settle() {
        render->videoWorker.requestWorker().waitTask();
        render->audioWorker.requestWorker().waitTask();
    }

    std::unique_ptr<Render::RenderService> render;
    Log log;
    SceneBuilder build{scene(), log};
};

TEST_F(PlayerTest, ATwoSecondScenePlaysToItsEndThroughTheDummyDevice) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "real-time playback: the sanitizer makes every frame late";
#endif
    ::Test::ensureUiThread();
    System::Singleton<Media::XAudio2Service> audio;
    // The XAudio2 output, with the first sample of every submitted buffer noted.
    struct Noting : Render::MoviePlayerService::SoundOutput {
        explicit Noting(Media::XAudio2Service& service) : inner(Render::MoviePlayerService::makeXAudio2Output(&service)) {}
        std::unique_ptr<SoundOutput> inner;
        std::vector<float>* firsts = nullptr;
        void createPlayer(int32_t r) override { inner->createPlayer(r); }
        void setVolume(int32_t p) override { inner->setVolume(p); }
        void play() override { inner->play(); }
        void stop() override { inner->stop(); }
        bool isPlaying() const override { return inner->isPlaying(); }
        bool hasVoice() const override { return inner->hasVoice(); }
        uint32_t voiceQueued() const override { return inner->voiceQueued(); }
        void releasePlayedBuffers() override { inner->releasePlayedBuffers(); }
        size_t keptCount() const override { return inner->keptCount(); }
        int64_t keptBytes() const override { return inner->keptBytes(); }
        void submit(std::unique_ptr<System::AlignedBuffer> b) override {
            firsts->push_back(static_cast<const float*>(b->data)[0]);
            inner->submit(std::move(b));
        }
        void clearBuffer() override { inner->clearBuffer(); }
    };
    std::vector<float> firsts;
    auto noting = std::make_unique<Noting>(audio.get());
    noting->firsts = &firsts;
    makeService(std::move(noting), Render::PlayClock());

    std::vector<int> shown;
    std::vector<bool> states;
    Event::EventInstance listener;
    events->addListener(events->videoResultEvent, &listener, [&](Render::RenderTaskType& type, int& frame) {
        if (type == RenderTaskType::Playback)
            shown.push_back(frame);
    });
    events->addListener(events->playEvent, &listener, [&](bool& playing) { states.push_back(playing); });
    scene().cursorFrame = 10;
    // Buffered start: the clock starts once the first frames and blocks are there, so a slow or
    // loaded machine drops late frames but always shows the first one.
    render->player.play(true);
    EXPECT_TRUE(scene().playing);
    ASSERT_TRUE(::Test::pumpUntil([&] { return !render->player.isPlaying(); }, 120000));
    events->removeListener(&listener);

    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(scene().cursorFrame, 10); // back where playback began
    EXPECT_FALSE(scene().playing);
    // It stopped by itself at the end. How many late frames were dropped depends on the machine.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 10);
    EXPECT_LE(shown.back(), 59);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_LT(shown[i - 1], shown[i]) << "frame events in order, none twice";
    ASSERT_TRUE(render->player.sound().hasVoice());
    ASSERT_GE(firsts.size(), 10u);
    for (size_t i = 1; i < firsts.size(); ++i)
        EXPECT_LT(firsts[i - 1], firsts[i]) << "blocks reach the output in frame order";
    EXPECT_EQ(firsts.front(), static_cast<float>(Render::firstSampleOfFrame(48000, 10, 30, 1)) / 1048576.0f);
    render.reset(); // before the sound service goes
}

class VirtualPlayer : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        auto recording = std::make_unique<RecordingSound>();
        sound = recording.get();
        makeService(std::move(recording), Render::PlayClock([this] { return ticks.load(); }, 1000000));
    }
    // Sets the play time.
    void at(double seconds) { render->player.clock.set(seconds); }
    // The idle textures and buffers in the pool of the thread that draws the frames.
    uint32_t idleGpuObjects() {
        uint32_t count = 0;
        render->videoWorker.queueObjectTask([&count] { count = Platform::Gpu::ResourcePool::current().counters().idleCount; });
        render->videoWorker.objectWorker().waitTask();
        return count;
    }
    std::atomic<int64_t> ticks{0};
    RecordingSound* sound = nullptr;
};

TEST_F(VirtualPlayer, TheClockStartsWhenTheFirstRequestsAreDone) {
    scene().cursorFrame = 30; // start time 1.0 s
    render->player.bufferTime = 100; // 3 video frames
    render->player.play(false);
    EXPECT_NEAR(render->player.clock.now(), 1.0 - 0.333, 1e-9);
    render->player.tick(); // requests; still rendering
    EXPECT_NEAR(render->player.clock.now(), 1.0 - 0.333, 1e-9);
    settle();
    render->player.tick(); // a full ring, nothing queued on either request worker: the clock jumps
    EXPECT_NEAR(render->player.clock.now(), 1.0, 1e-9);
    EXPECT_EQ(sound->starts, 1);
    render->player.stop(false);
    EXPECT_EQ(scene().cursorFrame, 30);
}

TEST_F(VirtualPlayer, FillFirstWaitsForAFullRingAndShowsItsProgress) {
    std::vector<std::wstring> details;
    render->player.interface.setStatusText = [&](const std::wstring& text, const std::wstring& detail, double) {
        if (!text.empty()) {
            EXPECT_EQ(text, L"バッファリング中");
            details.push_back(detail);
        }
    };
    render->player.bufferTime = 100; // 3 video frames
    render->player.play(true);
    EXPECT_EQ(render->player.videoBufferFrames(), 3);
    EXPECT_NEAR(render->player.clock.now(), -1800.0, 1e-6);
    render->player.tick();
    ASSERT_FALSE(details.empty());
    EXPECT_EQ(details.front(), L"(0.0%)");
    settle();
    render->player.tick(); // the ring is full and nothing is queued: start
    EXPECT_NEAR(render->player.clock.now(), 0.0, 1e-9);
    render->player.tick();
    EXPECT_FALSE(details.empty());
    render->player.stop(true);
}

// The player keeps the ring and the frames in flight at the buffer's size, the running render
// counted, however many requests of other clients wait on the worker before its own.
TEST_F(VirtualPlayer, TheRingAndTheFramesInFlightFillTheBuffer) {
    std::atomic<bool> release{false};
    auto hold = [&release] {
        for (int i = 0; i < 10000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    auto& requests = render->videoWorker.requestWorker();
    requests.addTask(static_cast<int>(RenderTaskType::FileOutput), hold); // running
    requests.addTask(static_cast<int>(RenderTaskType::FileOutput), [] {}); // queued behind it
    render->player.bufferTime = 100; // 3 video frames
    render->player.play(false);
    render->player.tick();
    EXPECT_EQ(render->player.videoRequestsInFlight(), 3u);
    release = true;
    settle();
    {
        std::lock_guard lock(render->player.frameMutex);
        EXPECT_EQ(render->player.frames.size(), 3u);
    }
    EXPECT_EQ(render->player.videoRequestsInFlight(), 0u);
    render->player.tick(); // the ring is full: nothing more is asked
    EXPECT_EQ(render->player.videoRequestsInFlight(), 0u);
    EXPECT_EQ(requests.queuedCount(), 0u);
    render->player.stop(false);
}

// Behind the clock, the player asks for the frame due now, not for the frames already over.
TEST_F(VirtualPlayer, FramesAlreadyOverAreNotAskedFor) {
    render->player.bufferTime = 100; // 3 video frames
    render->player.play(false);
    at(40.5 / 30); // the clock runs and frame 40 is due
    render->player.tick();
    settle();
    std::vector<int32_t> ring;
    {
        std::lock_guard lock(render->player.frameMutex);
        for (const auto& f : render->player.frames)
            ring.push_back(f.frame);
    }
    EXPECT_EQ(ring, (std::vector<int32_t>{40, 41, 42}));
    render->player.stop(false);
}

TEST_F(VirtualPlayer, LateFramesAreDroppedAndOnlyTheDueOneIsShown) {
    std::vector<int> shown;
    Event::EventInstance listener;
    events->addListener(events->videoResultEvent, &listener, [&](Render::RenderTaskType&, int& frame) {
        shown.push_back(frame);
    });
    render->player.play(false);
    render->player.tick();
    settle();
    {
        std::lock_guard lock(render->player.frameMutex);
        ASSERT_GE(render->player.frames.size(), 4u);
    }
    at(3.5 / 30); // frames 0 to 2 are over, frame 3 is due
    render->player.tick();
    EXPECT_EQ(shown, std::vector<int>{3});
    EXPECT_EQ(scene().playFrame, 3);
    EXPECT_GT(idleGpuObjects(), 0u); // what the frames' read-backs used waits for the next frame
    render->player.stop(false);
    EXPECT_EQ(scene().cursorFrame, 3); // pause: the cursor stays on the frame shown
    EXPECT_EQ(idleGpuObjects(), 0u) << "stopping gives back what playback kept in reserve";
    events->removeListener(&listener);
}

TEST_F(VirtualPlayer, ShownFramesGiveTheirImagesToTheNextFrames) {
    std::set<const uint8_t*> storage;
    int shown = 0;
    Event::EventInstance listener;
    events->addListener(events->videoResultEvent, &listener, [&](Render::RenderTaskType&, int&) {
        // The player holds the frame mutex while it fires.
        const Media::ImageBuffer& image = *render->player.frames.front().image;
        storage.insert(image.data.data());
        ++shown;
        const uint8_t* centre = image.row(8) + 8 * 4; // the red picture, straight RGBA
        EXPECT_EQ((std::array<uint8_t, 4>{centre[0], centre[1], centre[2], centre[3]}),
                  (std::array<uint8_t, 4>{255, 0, 0, 255}));
    });
    render->player.play(false);
    render->player.tick();
    settle();
    for (int f = 0; f < 50; ++f) {
        at((f + 0.5) / 30);
        render->player.tick();
        settle();
    }
    EXPECT_EQ(shown, 50);
    // When the ring fills depends on the machine's load; what must hold is that 50 frames were
    // shown from no more images than the ring and the frames in flight need.
    const size_t made = render->player.frameImages().made();
    EXPECT_LE(made, static_cast<size_t>(render->player.videoBufferFrames()) + 4) << "an image per frame";
    EXPECT_LE(storage.size(), made) << "frames are read into the same storage again";
    render->player.stop(false);
    EXPECT_EQ(render->player.frameImages().kept(), 0u);
    events->removeListener(&listener);
}

TEST_F(VirtualPlayer, ADrySoundRestartsOneSecondAhead) {
    render->player.play(false);
    render->player.tick();
    settle();
    at(0.5);
    render->player.tick();
    ASSERT_TRUE(sound->playing);
    ASSERT_FALSE(sound->submitted.empty());
    sound->queuedOnVoice = 0; // the voice ran dry
    const size_t before = sound->submitted.size();
    at(0.75);
    render->player.tick();
    EXPECT_FALSE(sound->playing);
    EXPECT_NEAR(render->player.startTime(), 1.75, 1e-9);
    settle();
    render->player.tick();
    EXPECT_FALSE(sound->playing); // not before the new start time
    at(1.8);
    render->player.tick();
    EXPECT_TRUE(sound->playing);
    ASSERT_GT(sound->submitted.size(), before);
    // Audio resumes in step: the first block after the restart is frame lround(1.75 x 30) = 53.
    EXPECT_EQ(sound->submitted[before], static_cast<float>(Render::firstSampleOfFrame(48000, 53, 30, 1)) / 1048576.0f);
    render->player.stop(false);
}

TEST_F(VirtualPlayer, AFailingDeviceEndsTheSoundOnceAndThePictureGoesOn) {
    ::Test::LogRecorder recorder;
    sound->failStart = true;
    std::vector<int> shown;
    Event::EventInstance listener;
    events->addListener(events->videoResultEvent, &listener, [&](Render::RenderTaskType&, int& frame) {
        shown.push_back(frame);
    });
    render->player.play(false);
    for (double t : {0.0, 0.1, 0.2, 0.3}) {
        at(t);
        render->player.tick();
        settle();
    }
    EXPECT_TRUE(render->player.soundFailed());
    EXPECT_EQ(recorder.withType("ERROR").size(), 1u);
    EXPECT_TRUE(sound->submitted.empty());
    EXPECT_FALSE(shown.empty());
    EXPECT_TRUE(render->player.isPlaying());
    render->player.stop(false);
    events->removeListener(&listener);
}

TEST_F(VirtualPlayer, AnEditStopsPlayback) {
    render->player.play(false);
    render->player.tick();
    {
        Edit::UpdateSection section(edit());
        EXPECT_FALSE(render->player.isPlaying());
    }
    EXPECT_FALSE(scene().playing);
}

} // namespace
