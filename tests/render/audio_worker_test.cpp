// The audio render worker: sample counts per frame, layer volume and balance, nested group gains,
// time control, scene blocks for the audio cache and the pre-input buffers.

#include "edit/edit_service.h"
#include "edit/layer.h"
#include "media/audio_buffer.h"
#include "render/render_audio_worker.h"
#include "tests/edit/edit_fixture.h"
#include "tests/render/render_fakes.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace RenderTest;
using Render::RenderTaskType;
namespace Name = Effect::BuiltinName;

// An input whose samples tell where they come from: sample s of the scene (or of its remapped time)
// has the value s x Scale on both channels, times level.
constexpr float Scale = 1.0f / 1048576.0f;

class AudioWorkerTest : public ::testing::Test, public Test::EditServices {
protected:
    void SetUp() override {
        worker = std::make_unique<Render::RenderAudioWorker>(&edit());
        scene().rate = 30000;
        scene().scale = 1001;
        scene().audioRate = 48000;
    }
    // The worker is destroyed here, before the fixture's other members and its EditServices base
    // go away, so nothing it holds outlives the scene it renders.
    void TearDown() override { worker.reset(); }

    // An audio object whose input writes its position marks and whose output mixes them with the
    // context's gains, the group's gains and the layer volume, as the audio outputs do.
    std::shared_ptr<Edit::Object> source(int layer, float level = 1, int start = 0, int end = 1000) {
        // Each object is named from its layer number; effect 0 is its input and effect 1 its
        // output.
        auto o = build.media(layer, "a" + std::to_string(layer), Effect::MediaAudio, start, end);
        SceneBuilder::effect(o, 0).onInputAudio = [level](RenderingObject& c) {
            auto audio = std::make_shared<Media::AudioBuffer>();
            // The buffer has two channels and exactly the requested count. Sample i holds the
            // absolute position audioRange.sample + i, so a test can read back which part of the
            // timeline, or of the remapped time, reached the mix.
            audio->allocate(c.audioRange.count, 2);
            for (int32_t i = 0; i < c.audioRange.count; ++i)
                audio->getChannel(0)[i] = audio->getChannel(1)[i] = static_cast<float>(c.audioRange.sample + i) * Scale * level;
            return EffectBase::Audio(audio);
        };
        SceneBuilder::effect(o, 1).onOutputAudio = [](RenderingObject& c, Media::AudioBuffer& target,
                                                       const EffectBase::Audio& audio) {
            float left = c.leftGain, right = c.rightGain;
            // find gives null when the context's group is not a group audio control. Then only the
            // context's own gains and the layer volume apply.
            if (auto* group = Render::GroupAudioControlState::find(c.audioGroup.get())) {
                left *= group->leftGain;
                right *= group->rightGain;
            }
            if (c.layerVolume) {
                left *= c.layerVolume->left;
                right *= c.layerVolume->right;
            }
            target.mix(*audio, left, right);
        };
        return o;
    }

    // A group audio control of gains (left, right) times those of the group enclosing it.
    std::shared_ptr<Edit::Object> group(int layer, int range, float left, float right) {
        auto o = build.control(layer, Name::GroupAudioControl, "g" + std::to_string(layer), range, Effect::MediaAudio);
        // The control's state is looked up through its own object, captured as a raw pointer. Its
        // gains are rewritten on every control call.
        SceneBuilder::effect(o, 0).onControlAudio = [this, left, right, o = o.get()](RenderingObject& c) {
            auto* state = Render::GroupAudioControlState::find(o);
            state->leftGain = left;
            state->rightGain = right;
            // A nonnegative parent layer marks an enclosing group. Its gains, already chained with
            // its own parents, are multiplied in, which relies on the outer control having run for
            // this frame before the inner one.
            const int parent = state->parentGroupLayer.load();
            if (parent >= 0) {
                auto* outer = Render::GroupAudioControlState::find(c.scene->findLayerObject(parent, c.frame, 2).get());
                state->leftGain *= outer->leftGain;
                state->rightGain *= outer->rightGain;
            }
        };
        return o;
    }

    struct Block {
        bool called = false;
        std::vector<float> left, right;
    };
    // Refreshes the layers, queues one request and blocks until the request worker's tasks finish.
    // The result lives in a shared_ptr because the callback may run on the worker's thread, and
    // called stays false if it never ran.
    Block render(RenderTaskType type, int frame) {
        scene().updateLayers();
        auto result = std::make_shared<Block>();
        worker->requestRenderingAudio(type, frame, [result](int, Media::AudioBuffer& buffer) {
            result->called = true;
            EXPECT_EQ(buffer.channels, 2);
            result->left.assign(buffer.getChannel(0), buffer.getChannel(0) + buffer.samples);
            result->right.assign(buffer.getChannel(1), buffer.getChannel(1) + buffer.samples);
        });
        worker->requestWorker().waitTask();
        return *result;
    }

    std::unique_ptr<Render::RenderAudioWorker> worker;
    Log log;
    SceneBuilder build{scene(), log};
};

TEST_F(AudioWorkerTest, EachFrameHasItsOwnSamplesAndAnEmptySceneIsSilent) {
    // Frame f starts near f × 1601.6 samples. The counts follow from rounding each start to the
    // nearest sample: starts 1602 and 3203 give frame 1 its 1601 samples.
    const std::vector<size_t> expected = {1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602};
    for (int f = 0; f < 10; ++f) {
        const Block block = render(RenderTaskType::Preview, f);
        ASSERT_TRUE(block.called);
        EXPECT_EQ(block.left.size(), expected[f]) << f;
        // With no objects, every sample of each block is zero.
        EXPECT_EQ(std::count(block.left.begin(), block.left.end(), 0.0f), static_cast<long>(expected[f]));
    }
}

TEST_F(AudioWorkerTest, LayerVolumeAndBalanceScaleTheSides) {
    source(0);
    const struct {
        float volume, balance, left, right;
    } cases[] = {{100, 0, 1, 1}, {50, 50, 0.25f, 0.5f}, {50, -50, 0.5f, 0.25f}};
    for (const auto& c : cases) {
        scene().getLayer(0).layer->volume = c.volume;
        scene().getLayer(0).layer->balance = c.balance;
        const Block block = render(RenderTaskType::FileOutput, 3);
        // Sample 10 of frame 3 carries the mark of its absolute position, which is frame 3's first
        // sample plus 10.
        const float mark = static_cast<float>(Render::firstSampleOfFrame(48000, 3, 30000, 1001) + 10) * Scale;
        EXPECT_FLOAT_EQ(block.left[10], mark * c.left) << c.volume << " " << c.balance;
        EXPECT_FLOAT_EQ(block.right[10], mark * c.right) << c.volume << " " << c.balance;
    }
}

TEST_F(AudioWorkerTest, NestedGroupsChainTheirGainsAndHiddenLayersAreSilent) {
    // The outer group has gains (0.5, 1) and the inner one, on layer 1, has (1, 0.25), so the
    // inner group's chained gains are (0.5, 0.25).
    group(0, 0, 0.5f, 1.0f);
    group(1, 2, 1.0f, 0.25f);
    source(2);
    source(4, 10); // beyond the inner group: only the outer one applies
    scene().ensureLayer(5);
    // The large levels on layers 5 and 6 would swamp the sums if a disabled input or a hidden
    // layer leaked into the mix.
    source(5, 1000)->effects[0]->disabled = 1;
    source(6, 10000);
    scene().getLayer(6).layer->hide = true;
    const Block block = render(RenderTaskType::FileOutput, 0);
    const float mark = 7 * Scale;
    // At sample 7 of frame 0, layer 2 sits under both groups and gets left 0.5 and right 0.25.
    // Layer 4, at level 10, gets only the outer group's (0.5, 1).
    EXPECT_FLOAT_EQ(block.left[7], mark * 0.5f + mark * 10 * 0.5f);
    EXPECT_FLOAT_EQ(block.right[7], mark * 0.25f + mark * 10 * 1.0f);
}

TEST_F(AudioWorkerTest, ATimeControlRemapsTheLayersInItsRange) {
    auto control = build.control(0, Name::TimeControl, "time", 1, Effect::MediaVideoAudio);
    // The control moves its layers 100 frames ahead and restarts their sample range at frame
    // f+100's first sample, so their marks come from there.
    SceneBuilder::effect(control, 0).onPreInputAudio = [](RenderingObject& c) {
        c.frame += 100;
        c.time = c.frame;
        c.audioRange.sample = Render::firstSampleOfFrame(48000, c.frame, 30000, 1001);
    };
    source(1);
    source(2, 2);
    const Block block = render(RenderTaskType::FileOutput, 4);
    const int64_t own = Render::firstSampleOfFrame(48000, 4, 30000, 1001);
    const int64_t moved = Render::firstSampleOfFrame(48000, 104, 30000, 1001);
    EXPECT_EQ(block.left.size(), 1602u); // the count stays that of the frame asked for
    // Layer 1, in the control's range, reads at frame 104. Layer 2, at level 2, is outside the
    // range and keeps frame 4's own position.
    EXPECT_FLOAT_EQ(block.left[0], static_cast<float>(moved) * Scale + static_cast<float>(own) * Scale * 2);
}

TEST_F(AudioWorkerTest, SceneBlocksStartAtTheirFirstSampleAndAreSilentPastTheEnd) {
    source(0, 1, 0, 40);
    scene().updateLayers();
    std::promise<std::shared_ptr<Media::AudioBlockBuffer>> delivered;
    // The block is built inside a worker task that holds a read section. Waiting on the object
    // worker keeps the section open until the block's object tasks are done.
    worker->requestWorker().addTask(3, [&] {
        auto section = edit().beginReadSection();
        worker->createSceneAudioBlock(&scene(), 1, [&](std::shared_ptr<Media::AudioBlockBuffer> block) {
            delivered.set_value(std::move(block));
        });
        worker->objectWorker().waitTask();
    });
    // Blocks until the callback hands over the block.
    auto block = delivered.get_future().get();
    // The task may still be inside set_value and its section: the promise must outlive it.
    worker->requestWorker().waitTask();
    // Block 1 spans 48000 samples from absolute sample 48000, so its first value is mark 48000 and
    // index 1000 is mark 49000.
    ASSERT_EQ(block->samples, 48000);
    // Frame 29 starts at sample 46446: the block skips its first 1554 samples.
    EXPECT_EQ(Render::firstSampleOfFrame(48000, 29, 30000, 1001), 46446);
    EXPECT_FLOAT_EQ(block->getChannel(0)[0], 48000 * Scale);
    EXPECT_FLOAT_EQ(block->getChannel(1)[1000], 49000 * Scale);
    // The object ends at frame 40: its last sample is the one before frame 41.
    const int64_t end = Render::firstSampleOfFrame(48000, 41, 30000, 1001) - 48000;
    // The last sample inside the object still carries its mark, while the next sample and the
    // block's last are zero.
    EXPECT_FLOAT_EQ(block->getChannel(0)[end - 1], static_cast<float>(48000 + end - 1) * Scale);
    EXPECT_EQ(block->getChannel(0)[end], 0.0f);
    EXPECT_EQ(block->getChannel(0)[47999], 0.0f);
}

TEST_F(AudioWorkerTest, ASceneInItsOwnSoundIsSilentWithAWarning) {
    ::Test::LogRecorder recorder;
    auto self = source(0);
    // While its scene is prepared, the object asks for that same scene's pre-input audio at the
    // same frame.
    SceneBuilder::effect(self, 0).onPreInputAudio = [this](RenderingObject& c) {
        auto ahead = worker->requestPreInputAudio(c.scene, c.frame);
        c.preInputBuffer = ahead;
    };
    const Block block = render(RenderTaskType::FileOutput, 0);
    ASSERT_TRUE(block.called);
    const auto warnings = recorder.withType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    // The worker still delivers the block and logs exactly one warning naming the recursion.
    EXPECT_EQ(warnings[0].text, "recursive scene. index=0 num=1");
}

TEST_F(AudioWorkerTest, PreInputBuffersAreCompleteWhenTheirEventIsSetAndSilentWhenTheRenderFailed) {
    source(0);
    scene().updateLayers();
    std::shared_ptr<Render::RenderAudioWorker::RenderingBuffer> ahead;
    // The request is made from a worker task under a read section, and wait blocks until the
    // buffer is filled.
    worker->requestWorker().addTask(3, [&] {
        auto section = edit().beginReadSection();
        ahead = worker->requestPreInputAudio(&scene(), 2);
        ahead->wait();
    });
    worker->requestWorker().waitTask();
    // Frame 2 has 1602 samples, with marks counted from that frame's first sample.
    ASSERT_EQ(ahead->samples, 1602);
    EXPECT_FLOAT_EQ(ahead->getChannel(0)[5], static_cast<float>(Render::firstSampleOfFrame(48000, 2, 30000, 1001) + 5) * Scale);

    // An effect that throws while the scene is prepared: the buffer is silent, its event set.
    ::Test::LogRecorder recorder;
    // The first object's input effect is made to throw while the scene is prepared.
    SceneBuilder::effect(scene().layers[0]->objects.front(), 0).onPreInputAudio = [](RenderingObject&) {
        throw std::runtime_error("broken");
    };
    worker->requestWorker().addTask(3, [&] {
        auto section = edit().beginReadSection();
        ahead = worker->requestPreInputAudio(&scene(), 2);
        ahead->wait();
    });
    worker->requestWorker().waitTask();
    // The buffer still has its event set and holds only zeros, and exactly one error is logged.
    EXPECT_TRUE(ahead->isSet());
    EXPECT_EQ(std::count(ahead->getChannel(0), ahead->getChannel(0) + ahead->samples, 0.0f), ahead->samples);
    EXPECT_EQ(recorder.withType("ERROR").size(), 1u);
}

TEST_F(AudioWorkerTest, ANewPreviewDropsTheQueuedOnes) {
    scene().updateLayers();
    std::vector<int> called;
    std::mutex mutex;
    std::promise<void> gate;
    // The gate keeps the request worker busy, so the four preview requests queue behind it.
    worker->requestWorker().addTask(9, [&] { gate.get_future().wait(); });
    for (int f : {1, 2, 3, 4})
        worker->requestRenderingAudio(RenderTaskType::Preview, f, [&](int frame, Media::AudioBuffer&) {
            // The callbacks may run on worker threads, hence the lock.
            std::lock_guard lock(mutex);
            called.push_back(frame);
        });
    gate.set_value();
    worker->requestWorker().waitTask();
    // Only the newest queued preview runs; frames 1 to 3 are dropped without a callback.
    EXPECT_EQ(called, std::vector<int>{4});
}

} // namespace

namespace {

TEST_F(AudioWorkerTest, APreInputBufferWhoseTasksAreDroppedStillHasItsEventSet) {
    source(0);
    scene().updateLayers();
    std::promise<void> gate;
    std::promise<void> started;
    // This task occupies the object worker until the gate opens. started makes sure it is running
    // before the pre-input request is made.
    worker->objectWorker().addTask(0, [&] {
        started.set_value();
        gate.get_future().wait();
    });
    started.get_future().wait();
    std::shared_ptr<Render::RenderAudioWorker::RenderingBuffer> ahead;
    {
        auto section = edit().beginReadSection();
        ahead = worker->requestPreInputAudio(&scene(), 2); // its tasks wait behind the gate
    }
    // stop runs on another thread. The 20 ms pause lets it begin before the gate opens, so the
    // queued tasks are dropped rather than run.
    auto stopping = std::async(std::launch::async, [&] { worker->objectWorker().stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.set_value();
    stopping.get();
    // wait returns true within its limit, showing that a buffer whose tasks were dropped still
    // signals.
    EXPECT_TRUE(ahead->wait(1000)); // dropped unrun: the event is set all the same
}

} // namespace
