// obj.getaudio of the scene's own sound: the mixed samples of a generated sine, and no endless wait
// while the audio object worker waits for the script lock the calling script holds.

#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_service.h"
#include "media/audio_buffer.h"
#include "render/cache_service.h"
#include "render/render_audio_worker.h"
#include "script/script_effect.h"
#include "script/script_instance.h"
#include "script/script_service.h"
#include "tests/edit/edit_fixture.h"
#include "tests/render/render_fakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace RenderTest;

double sineLeft(int64_t sample) { return 0.5 * std::sin(2 * M_PI * 440.0 * double(sample) / 48000.0); }
double sineRight(int64_t sample) { return 0.25 * std::sin(2 * M_PI * 660.0 * double(sample) / 48000.0); }

class ObjAudio : public ::testing::Test, public Test::EditServices {
protected:
    void SetUp() override {
        worker = std::make_unique<Render::RenderAudioWorker>(&edit());
        caches = std::make_unique<Cache::CacheService>();
        caches->setRenderWorkers(nullptr, worker.get());
        scripts = std::make_unique<System::Singleton<Plugin::ScriptService>>();
        scripts->instance()->timeLimit = 20000;
        scene().rate = 30;
        scene().scale = 1;
        scene().audioRate = 48000;
    }
    void TearDown() override {
        worker->stop();
        caches.reset();
        worker.reset();
        prototypes.clear();
        scripts.reset();
    }

    // An audio object playing the sine; with locking its output takes the script lock first, as an
    // audio item whose volume has a script movement does.
    void sine(bool locking) {
        auto o = build.media(0, "sine", Effect::MediaAudio, 0, 1000);
        SceneBuilder::effect(o, 0).onInputAudio = [](RenderingObject& c) {
            auto audio = std::make_shared<Media::AudioBuffer>();
            audio->allocate(c.audioRange.count, 2);
            for (int32_t i = 0; i < c.audioRange.count; ++i) {
                audio->getChannel(0)[i] = float(sineLeft(c.audioRange.sample + i));
                audio->getChannel(1)[i] = float(sineRight(c.audioRange.sample + i));
            }
            return EffectBase::Audio(audio);
        };
        SceneBuilder::effect(o, 1).onOutputAudio = [this, locking](RenderingObject&, Media::AudioBuffer& target,
                                                                    const EffectBase::Audio& audio) {
            if (locking) {
                auto lock = scripts->instance()->acquireLock();
                target.mix(*audio, 1, 1);
            } else {
                target.mix(*audio, 1, 1);
            }
        };
        custom = build.media(1, "custom", Effect::MediaVideo, 0, 1000);
        scene().updateLayers();
    }

    // Runs code as a script of the custom object at frame (under read access, as a render does).
    std::string run(const std::string& code, int frame) {
        std::wstring name = L"音" + std::to_wstring(prototypes.size());
        auto prototype = std::make_shared<Effect::ScriptFilter>(name);
        prototype->setScript({name, code}, L"/tmp", nullptr, "luaJIT");
        auto effect = std::static_pointer_cast<Effect::ScriptFilter>(prototype->create());
        effect->shareResource(prototype.get());
        prototypes.push_back(prototype);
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

    std::unique_ptr<Render::RenderAudioWorker> worker;
    std::unique_ptr<Cache::CacheService> caches;
    std::unique_ptr<System::Singleton<Plugin::ScriptService>> scripts;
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

TEST_F(ObjAudio, TheScenesSoundIsTheMixedSamples) {
    sine(false);
    std::string message = run(Reader, 10);
    std::string expected = "10,48000";
    for (int i = 0; i < 10; ++i) {
        int64_t sample = 16000 + i; // frame 10 at 30 frames a second
        char value[32];
        std::snprintf(value, sizeof value, ",%.3f",
                      double(float(float(sineLeft(sample)) + float(sineRight(sample))) * 32768.0f));
        expected += value;
    }
    EXPECT_EQ(message, expected);
    EXPECT_EQ(run("mes(select('#', obj.getaudio(nil, 'audiobuffer', 'pcm', 0)))", 10), "0");
    // A given table receives the values; nothing else is returned.
    EXPECT_EQ(run("local t = {9, 9, 9, 9} mes(select('#', obj.getaudio(t, 'audiobuffer', 'pcm.r', 2)) .. ',' .. "
                  "#t .. ',' .. t[4] .. ',' .. string.format('%.3f', t[1]))",
                  10),
              "2,4,9," + [] {
                  char value[32];
                  std::snprintf(value, sizeof value, "%.3f", double(float(sineRight(16000)) * 32768.0f));
                  return std::string(value);
              }());
}

TEST_F(ObjAudio, NoWaitWhileTheAudioWorkerWaitsForTheScriptLock) {
    sine(true);
    // Without the rule every frame would wait for ever; with it each gives nothing.
    for (int frame = 0; frame < 30; ++frame)
        ASSERT_EQ(run(Reader, frame), "nothing") << frame;
}

} // namespace
