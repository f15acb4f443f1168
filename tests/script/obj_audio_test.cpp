// obj.getaudio of the scene's own sound and of a file: the mixed samples of a sine read from a WAV
// file, and no endless wait while the audio object worker waits for the script lock the calling
// script holds, while its queue is full, or after its render was cancelled.

#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_service.h"
#include "effects/object/audio_output.h"
#include "media/audio_buffer.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "render/render_audio_worker.h"
#include "script/script_effect.h"
#include "script/script_instance.h"
#include "script/script_movement.h"
#include "script/script_service.h"
#include "tests/edit/edit_fixture.h"
#include "tests/render/render_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace RenderTest;

constexpr int Rate = 48000;
constexpr int Seconds = 11;

int16_t sineLeft(int64_t sample) { return int16_t(std::lround(16000 * std::sin(2 * M_PI * 440.0 * double(sample) / Rate))); }
int16_t sineRight(int64_t sample) { return int16_t(std::lround(8000 * std::sin(2 * M_PI * 660.0 * double(sample) / Rate))); }

// (L + R) x 32768 of the file's samples at sample, as the scripts print it.
std::string expectedValue(int64_t sample) {
    char value[32];
    std::snprintf(value, sizeof value, "%.3f", double(sineLeft(sample) + sineRight(sample)));
    return value;
}

// Ends the process with a failure when a test body hangs, instead of hanging the suite.
class Watchdog {
public:
    explicit Watchdog(int seconds) {
        thread_ = std::thread([this, seconds] {
            std::unique_lock lock(mutex_);
            if (!done_changed_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                std::fprintf(stderr, "FAILED: the test did not end within %d seconds (a deadlock)\n", seconds);
                std::fflush(stderr);
                std::_Exit(1);
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    std::thread thread_;
};

// Holds the audio object worker in a task of its own, from construction until opened.
class Hold {
public:
    explicit Hold(Render::RenderAudioWorker& worker) {
        std::promise<void> started;
        std::future<void> running = started.get_future();
        worker.queueObjectTask([this, &started] {
            started.set_value();
            opened_.wait();
        });
        running.wait();
    }
    void open() { opener_.set_value(); }

private:
    std::promise<void> opener_;
    std::shared_future<void> opened_ = opener_.get_future().share();
};

class ObjAudio : public ::testing::Test, public Test::EditServices {
protected:
    void SetUp() override {
        std::vector<int16_t> samples(size_t(2) * Rate * Seconds);
        for (int64_t i = 0; i < int64_t(Rate) * Seconds; ++i) {
            samples[size_t(2 * i)] = sineLeft(i);
            samples[size_t(2 * i + 1)] = sineRight(i);
        }
        ::Test::writeFile(dir / "sine.wav", ::Test::pcm16Wave(Rate, 2, samples));
        wave = (dir / "sine.wav").wstring();
        input = std::make_unique<Plugin::InputService>();
        worker = std::make_unique<Render::RenderAudioWorker>(&edit());
        caches = std::make_unique<Cache::CacheService>(input.get(), nullptr);
        caches->setRenderWorkers(nullptr, worker.get());
        scripts = std::make_unique<System::Singleton<Plugin::ScriptService>>();
        scripts->instance()->timeLimit = 20000;
        scene().rate = 30;
        scene().scale = 1;
        scene().audioRate = Rate;
    }
    void TearDown() override {
        worker->stop();
        caches.reset();
        worker.reset();
        prototypes.clear();
        movement.reset();
        scripts.reset();
        input.reset();
    }

    // Audio objects on the first layers, each playing the WAV file through the real audio output,
    // whose volume comes from a script movement when scripted; a custom object on the next layer
    // runs the scripts.
    void sound(bool scripted, int objects = 1) {
        if (scripted) {
            movement = std::make_unique<Effect::ScriptMovement>(L"音量の動き");
            movement->setScript({L"音量の動き", "return 100"}, dir.path().wstring());
            movement->makeScriptParams(nullptr, "luaJIT");
        }
        for (int layer = 0; layer < objects; ++layer) {
            auto o = build.media(layer, "sine", Effect::MediaAudio, 0, 1000);
            SceneBuilder::effect(o, 0).onInputAudio = [this](RenderingObject& c) {
                return EffectBase::Audio(caches->audioCache.getAudio(
                    wave, 0, {c.audioRange.position, uint32_t(Rate)}, uint32_t(c.audioRange.count), 0, 1));
            };
            auto output = std::make_shared<Effect::AudioOutput>();
            if (scripted)
                output->audioItems.volume.setMovement(movement.get());
            o->effects[1] = output;
        }
        custom = build.media(objects, "custom", Effect::MediaVideo, 0, 1000);
        scene().updateLayers();
    }

    // Runs code as a script of the custom object at frame, under read access, as a render does.
    std::string run(const std::string& code, int frame) {
        std::shared_ptr<Effect::ScriptFilter> effect;
        {
            std::lock_guard lock(prototypesMutex);
            std::wstring name = L"音" + std::to_wstring(prototypes.size());
            auto prototype = std::make_shared<Effect::ScriptFilter>(name);
            prototype->setScript({name, code}, dir.path().wstring(), nullptr, "luaJIT");
            effect = std::static_pointer_cast<Effect::ScriptFilter>(prototype->create());
            effect->shareResource(prototype.get());
            prototypes.push_back(prototype);
        }
        Render::RenderingObject context;
        context.scene = &scene();
        context.frame = frame;
        context.time = frame;
        context.setObject(custom);
        auto section = edit().beginReadSection();
        auto instance = effect->resource->engine->createEffectInstance(*effect, &context);
        instance->executeEffect(effect->runCode());
        return System::toUtf8(instance->message);
    }

    // The text Reader prints for the frame's first ten samples.
    static std::string expectedReading(int frame) {
        std::string text = "10,48000";
        for (int i = 0; i < 10; ++i)
            text += "," + expectedValue(int64_t(frame) * Rate / 30 + i);
        return text;
    }

    ::Test::TempDir dir;
    std::wstring wave;
    std::unique_ptr<Plugin::InputService> input;
    std::unique_ptr<Render::RenderAudioWorker> worker;
    std::unique_ptr<Cache::CacheService> caches;
    std::unique_ptr<System::Singleton<Plugin::ScriptService>> scripts;
    std::unique_ptr<Effect::ScriptMovement> movement;
    std::mutex prototypesMutex;
    std::vector<std::shared_ptr<Effect::EffectBase>> prototypes;
    std::shared_ptr<Edit::Object> custom;
    Log log;
    SceneBuilder build{scene(), log};
};

const char* const Reader = "local n, rate, t = obj.getaudio(nil, 'audiobuffer', 'pcm', 10)\n"
                           "if not n then mes('nothing') return end\n"
                           "local out = {n, rate}\n"
                           "for i = 1, n do out[#out + 1] = string.format('%.3f', t[i]) end\n"
                           "mes(table.concat(out, ','))\n";

TEST_F(ObjAudio, TheScenesSoundIsTheMixedSamplesOfTheWaveFile) {
    sound(false);
    EXPECT_EQ(run(Reader, 10), expectedReading(10));
    EXPECT_EQ(run(Reader, 299), expectedReading(299));
    EXPECT_EQ(run("mes(select('#', obj.getaudio(nil, 'audiobuffer', 'pcm', 0)))", 10), "0");
    // A given table receives the values; nothing else is returned.
    char right[32];
    std::snprintf(right, sizeof right, "%.3f", double(sineRight(16000)));
    EXPECT_EQ(run("local t = {9, 9, 9, 9} mes(select('#', obj.getaudio(t, 'audiobuffer', 'pcm.r', 2)) .. ',' .. "
                  "#t .. ',' .. t[4] .. ',' .. string.format('%.3f', t[1]))",
                  10),
              std::string("2,4,9,") + right);
    // The file itself, by its path relative to the script's folder, from the object's start.
    EXPECT_EQ(run("local n, rate, t = obj.getaudio(nil, 'sine.wav', 'pcm', 3) "
                  "mes(n .. ',' .. rate .. ',' .. string.format('%.3f,%.3f,%.3f', t[1], t[2], t[3]))",
                  10),
              "3,48000," + expectedValue(16000) + "," + expectedValue(16001) + "," + expectedValue(16002));
}

TEST_F(ObjAudio, NoSoundWhileTheScriptedVolumeWaitsForTheLock) {
    Watchdog watchdog(120);
    sound(true);
    // The volume's movement needs the lock this script holds: each frame gives nothing.
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_EQ(run(Reader, frame), "nothing") << frame;
    // The lock free again, the worker mixed the frames the requests had begun.
    ASSERT_TRUE(worker->objectWorker().waitTask());
}

// The object worker's queue is full when the script asks; after that the worker comes to a step that
// takes the script lock. The request neither waits for room nor for that step.
TEST_F(ObjAudio, AFullQueueDoesNotHoldTheRequester) {
    Watchdog watchdog(120);
    sound(false);
    Hold hold(*worker);
    Plugin::ScriptService& service = *scripts->instance();
    worker->queueObjectTask([&service] { auto lock = service.acquireLock(); });
    for (int i = 1; i < 10; ++i)
        worker->queueObjectTask([] {});
    // Opens the gate once the script runs (it holds the lock) and has had time to ask.
    std::thread opener([&] {
        while (service.lock().try_lock()) {
            service.lock().unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        hold.open();
    });
    std::string message = run(Reader, 10);
    opener.join();
    EXPECT_EQ(message, "nothing");
    ASSERT_TRUE(worker->objectWorker().waitTask());
    // The steps of the abandoned request did not run once the requester had gone.
    for (const std::string& line : log.lines())
        EXPECT_EQ(line.find("sine.in.inputAudio"), std::string::npos) << line;
}

// The audio object worker is stopped while the script waits for its frame: the wait ends, nothing.
TEST_F(ObjAudio, ACancelledRenderEndsTheWait) {
    Watchdog watchdog(120);
    sound(false);
    Hold hold(*worker);
    std::thread stopper;
    std::thread canceller([&] {
        // The request's steps are queued: the clear, the object and the completion.
        while (worker->objectWorker().queuedCount() < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopper = std::thread([&] { worker->stop(); });
        while (worker->objectWorker().isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hold.open();
    });
    std::string message = run(Reader, 10);
    canceller.join();
    stopper.join();
    EXPECT_EQ(message, "nothing");
}

// Playback of 300 frames while a render thread runs the custom object's script at every frame: the
// scripted volumes and getaudio contend for the lock, and a frame's twelve objects fill the object
// worker's queue. Both end, and every frame plays the file's sound twelve times over.
TEST_F(ObjAudio, PlayingThreeHundredFramesWithAScriptedVolumeEnds) {
    Watchdog watchdog(600);
    constexpr int Objects = 12;
    sound(true, Objects);
    constexpr int Frames = 300;
    std::mutex playedMutex;
    std::vector<int> played;
    std::vector<std::string> wrongSound;
    for (int frame = 0; frame < Frames; ++frame) {
        worker->requestRenderingAudio(Render::RenderTaskType::Playback, frame, [&](int f, Media::AudioBuffer& buffer) {
            int64_t first = int64_t(f) * Rate / 30;
            std::string wrong;
            if (buffer.samples != Rate / 30 || buffer.channels != 2)
                wrong = "size " + std::to_string(buffer.samples);
            for (int i = 0; wrong.empty() && i < buffer.samples; i += 97) {
                if (std::abs(buffer.getChannel(0)[i] - Objects * float(sineLeft(first + i)) / 32768.0f) > 1e-5f ||
                    std::abs(buffer.getChannel(1)[i] - Objects * float(sineRight(first + i)) / 32768.0f) > 1e-5f)
                    wrong = "sample " + std::to_string(i);
            }
            std::lock_guard lock(playedMutex);
            played.push_back(f);
            if (!wrong.empty())
                wrongSound.push_back(std::to_string(f) + ": " + wrong);
        });
    }
    std::vector<std::string> readings(Frames);
    std::thread render([&] {
        for (int frame = 0; frame < Frames; ++frame)
            readings[size_t(frame)] = run(Reader, frame);
    });
    render.join();
    ASSERT_TRUE(worker->requestWorker().waitTask());
    ASSERT_TRUE(worker->objectWorker().waitTask());
    std::lock_guard lock(playedMutex);
    ASSERT_EQ(played.size(), size_t(Frames));
    for (int frame = 0; frame < Frames; ++frame)
        EXPECT_EQ(played[size_t(frame)], frame);
    EXPECT_TRUE(wrongSound.empty()) << wrongSound.front();
    // Every reading would have had to wait for the volume's lock: none did.
    for (int frame = 0; frame < Frames; ++frame)
        EXPECT_EQ(readings[size_t(frame)], "nothing") << frame;
}

} // namespace
