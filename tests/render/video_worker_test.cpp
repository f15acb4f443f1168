// The video render worker and its section render on the GPU: a composed frame against a CPU
// reference, the order of the object worker's tasks, and how requests are dropped, skipped and kept.

#include "edit/edit_service.h"
#include "edit/layer.h"
#include "edit/clipboard_frame.h"
#include "edit/project.h"
#include "platform/window/message_loop.h"
#include "media/shader_resource.h"
#include "render/cache_service.h"
#include "render/render_video_worker.h"
#include "tests/edit/edit_fixture.h"
#include "tests/render/gpu_fakes.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "core/setting_service.h"
#include "core/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

using namespace RenderTest;
using Render::RenderTaskType;
using Strings = std::vector<std::string>;

// Unlike the section test, this fixture traces every task, and it sets the clipping mask tint that
// previews draw.
class VideoWorkerTest : public Test::GpuFixture, public Test::EditServices {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        Render::RenderVideoWorker::Config config;
        config.temporaryImageCacheSize = 1 << 20;
        // The tint {0, 0, 1, 0.5} shows in the expected frames premultiplied, as {0, 0, 0.5, 0.5}.
        config.clippingObjectMask = {0.0f, 0.0f, 1.0f, 0.5f};
        worker = std::make_unique<Render::RenderVideoWorker>(&edit(), config);
        worker->taskTrace = [this](const std::string& task) { tasks.add(task); };
        Edit::Scene& s = scene();
        s.width = 64;
        s.height = 48;
        // The reference canvases start from {0.1, 0.2, 0.3, 0.5}, the premultiplied form of this
        // background: each colour channel times the alpha of 0.5.
        s.background = {0.2f, 0.4f, 0.6f, 0.5f};
    }
    void TearDown() override {
        worker.reset();
        GpuFixture::TearDown();
    }

    // `called` stays false when a request is dropped or skipped, so the other fields keep their
    // defaults.
    struct Result {
        bool called = false;
        int frame = -1;
        std::vector<float> pixels;
        size_t anchors = 0;
    };
    // Requests a frame and waits until its request task has finished.
    Result render(RenderTaskType type, int frame) {
        // The callback and this function share the Result through the pointer, whichever thread
        // the callback runs on.
        auto result = std::make_shared<Result>();
        worker->requestRenderingFrame(type, frame, [result](int f, Media::RenderBuffer& buffer, Anchor::AnchorList& a) {
            result->called = true;
            result->frame = f;
            // The sample count is 1 even when the device renders with 4 samples, so the delivered
            // buffer has always been resolved to one sample.
            EXPECT_EQ(buffer.sampleCount, 1);
            result->pixels = ::Test::readHalfTexture(*buffer.texture);
            result->anchors = a.size();
        });
        worker->requestWorker().waitTask();
        return *result;
    }

    std::shared_ptr<Edit::Object> colour(int layer, int w, int h, Colour c, float x, float y, const std::string& tag) {
        return placeColour(scene(), layer, w, h, c, x, y, tag, &log);
    }

    std::unique_ptr<Render::RenderVideoWorker> worker;
    Log log;
    Log tasks;
};

// ---- a composed frame ----

class ComposedFrame : public VideoWorkerTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ComposedFrame, MatchesTheReferenceOfPremultipliedOver) {
    // Runs once with single sampling and once with 4 samples, and both must match the same CPU
    // reference.
    service->sampleDesc.count = GetParam();
    Edit::Scene& s = scene();
    // Scene 2, shown on layer 5 through a scene input.
    auto inner = edit().project.getOrCreateScene(2);
    inner->width = 32;
    inner->height = 24;
    inner->background = {0, 0, 0, 0};
    placeColour(*inner, 0, 8, 8, {1, 1, 0, 1}, 0, 0, "s2", &log);
    inner->updateLayers();

    colour(0, 32, 24, {0.6f, 0, 0, 0.6f}, -10, -6, "c0");
    colour(1, 20, 20, {1, 1, 1, 1}, 8, 0, "clip1")->clipping = true;
    colour(2, 40, 30, {0, 0.5f, 0, 0.5f}, 0, 0, "p2");
    colour(3, 16, 16, {0, 0, 0.8f, 0.8f}, 20, 14, "p3");
    SceneBuilder build(s, log);
    // Range 2 puts layers 5 and 6 in the group, so the reference tints the nested scene and c6 but
    // not c7.
    auto group = build.control(4, Effect::BuiltinName::GroupControl, "g4", 2);
    group->effects.push_back(tintFilter({0.5f, 1, 1, 1}, "tint", &log));
    Cache::CacheService caches(nullptr, nullptr);
    caches.setRenderWorkers(worker.get(), nullptr);
    auto nested = std::make_shared<Edit::Object>(nullptr, 5, 0, 100);
    // The nested picture is placed at X -16, and layer 5's offset moves it by (10, 4): the
    // reference draws it at (-6, 4).
    nested->effects = {cachedSceneInput(2, "s2in", &log), placeOutput(-16, 0, "s2out", &log)};
    s.insertObject(nested, 5);
    s.ensureLayer(5);
    // Layer offsets in both axes, and one in Y alone.
    s.getLayer(5).layer->x = 10;
    s.getLayer(5).layer->y = 4;
    colour(6, 10, 10, {0.4f, 0.4f, 0, 0.4f}, -20, 10, "c6");
    colour(7, 6, 6, {0, 0.3f, 0.3f, 0.3f}, 26, -18, "c7");
    s.ensureLayer(7);
    // Layer 7's offset moves c7 from Y -18 to -11 in the reference.
    s.getLayer(7).layer->y = 7;
    s.updateLayers();

    const Result result = render(RenderTaskType::FileOutput, 0);
    ASSERT_TRUE(result.called);

    // The reference, from the formulas.
    Canvas inside(32, 24, {0, 0, 0, 0});
    inside.over(8, 8, {1, 1, 0, 1}, 0, 0);
    Canvas frame(64, 48, {0.1f, 0.2f, 0.3f, 0.5f});
    frame.over(32, 24, {0.6f, 0, 0, 0.6f}, -10, -6);
    // `saved` holds the frame as it was before the clipped object drew.
    Canvas saved = frame;
    frame.over(40, 30, {0, 0.5f, 0, 0.5f}, 0, 0);
    Canvas mask(64, 48, {0, 0, 0, 0});
    mask.over(20, 20, {1, 1, 1, 1}, 8, 0);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            // m is the clipping mask's alpha: 1 inside the 20 by 20 square at (8, 0) and 0 outside
            // it. Each pixel mixes the frame without and with p2 by m.
            const float m = mask.at(x, y)[3];
            Colour mixed;
            for (int c = 0; c < 4; ++c)
                mixed[c] = saved.at(x, y)[c] * (1 - m) + frame.at(x, y)[c] * m;
            frame.set(x, y, mixed);
        }
    }
    frame.over(16, 16, {0, 0, 0.8f, 0.8f}, 20, 14);
    // The fourth argument multiplies the colour by the group's tint {0.5, 1, 1, 1}.
    frame.over(inside, -16 + 10, 0 + 4, {0.5f, 1, 1, 1});
    frame.over(Canvas(10, 10, {0.4f, 0.4f, 0, 0.4f}), -20, 10, {0.5f, 1, 1, 1});
    frame.over(6, 6, {0, 0.3f, 0.3f, 0.3f}, 26, -18 + 7);

    // When the environment variable is set, both pictures are written to that directory for
    // inspection.
    if (const char* dir = std::getenv("KORVEL_SAVE_PICTURES")) {
        const std::string suffix = std::to_string(GetParam());
        savePng(std::string(dir) + "/composed_" + suffix + ".png", 64, 48, result.pixels);
        savePng(std::string(dir) + "/reference_" + suffix + ".png", 64, 48, frame.pixels);
    }
    // The tolerance of 1/2048 allows for half-float rounding.
    EXPECT_TRUE(::Test::pixelsNear(result.pixels, frame.pixels, 1.0 / 2048));

    // Positions are relative to the frame centre. p2, 40 by 30 at (0, 0) in a 64 by 48 frame,
    // covers X 12 to 52 and Y 9 to 39, which is the clip end's area. The nested scene renders
    // inside layer 5's task, from its prepare to its read back.
    EXPECT_EQ(tasks.lines(), (Strings{"prepare", "object 0:0", "clip begin", "object 0:1", "object 0:2", "clip end 12,9-52,39",
                                      "object 0:3", "control 0:4", "prepare", "object 2:0", "end", "read back",
                                      "object 0:5", "object 0:6", "object 0:7", "end", "callback"}));
    EXPECT_TRUE(caches.imageCache.cache.find({L"*2", 0})); // rendered once, kept for other objects
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, ComposedFrame, ::testing::Values(1u, 4u));

// The uncached scene input renders scene 3 ahead: its end is followed by a hold, and only then
// does object 0:0 draw.
TEST_P(ComposedFrame, ASceneFrameRenderedAheadIsCompleteWhenItsObjectDraws) {
    service->sampleDesc.count = GetParam();
    auto inner = edit().project.getOrCreateScene(3);
    inner->width = 16;
    inner->height = 16;
    // The opaque blue background makes the inner picture fully opaque, so it replaces the frame
    // wherever it lands.
    inner->background = {0, 0, 1, 1};
    placeColour(*inner, 0, 8, 8, {1, 0, 0, 1}, 2, 2, "s3", &log);
    inner->updateLayers();
    auto nested = std::make_shared<Edit::Object>(nullptr, 0, 0, 100);
    nested->effects = {sceneInput(*worker, 3, "s3in", &log), placeOutput(0, 0, "s3out", &log)};
    scene().insertObject(nested, 0);
    scene().updateLayers();
    const Result result = render(RenderTaskType::FileOutput, 0);
    Canvas inside(16, 16, {0, 0, 1, 1});
    inside.over(8, 8, {1, 0, 0, 1}, 2, 2);
    Canvas frame(64, 48, {0.1f, 0.2f, 0.3f, 0.5f});
    frame.over(inside, 0, 0);
    EXPECT_TRUE(::Test::pixelsNear(result.pixels, frame.pixels));
    EXPECT_EQ(tasks.lines(), (Strings{"prepare", "prepare", "object 3:0", "end", "hold", "object 0:0", "end", "callback"}));
}

TEST_F(VideoWorkerTest, PreviewsTintTheClippingMaskAndCollectAnchors) {
    // The clipping object is fully transparent, and "empty" on layer 1 draws nothing either.
    colour(0, 8, 8, {0, 0, 0, 0}, 0, 0, "clip")->clipping = true;
    colour(1, 64, 48, {0, 0, 0, 0}, 0, 0, "empty");
    scene().updateLayers();
    const Result preview = render(RenderTaskType::Preview, 0);
    ASSERT_TRUE(preview.called);
    // The clipping object's picture is transparent: its mask is empty, so no tint shows.
    Canvas expected(64, 48, {0.1f, 0.2f, 0.3f, 0.5f});
    EXPECT_TRUE(::Test::pixelsNear(preview.pixels, expected.pixels));

    // An opaque clipping object: previews draw the mask tinted over the frame, other renders do not.
    scene().layers[0]->objects.front()->effects[0] = colourInput(8, 8, {1, 1, 1, 1}, "clip", &log);
    const Result tinted = render(RenderTaskType::Preview, 0);
    Canvas withTint = expected;
    // The tint is the configured mask colour, premultiplied, over the clipping object's 8 by 8
    // square.
    withTint.over(8, 8, {0, 0, 0.5f, 0.5f}, 0, 0);
    EXPECT_TRUE(::Test::pixelsNear(tinted.pixels, withTint.pixels, 1.0 / 2048));
    const Result output = render(RenderTaskType::FileOutput, 0);
    EXPECT_TRUE(::Test::pixelsNear(output.pixels, expected.pixels));

    // With visibleClippingObject at 0, even previews leave the tint out.
    worker->visibleClippingObject = 0;
    const Result hidden = render(RenderTaskType::Preview, 0);
    EXPECT_TRUE(::Test::pixelsNear(hidden.pixels, expected.pixels));
}

// The clipping group's end pass covers what the group drew into the frame, the preview's tint what
// the clipping objects drew into the mask; a drawing path that does not report where it drew makes
// the pass cover the whole frame. The values are exact in half floats: the frame must match the
// reference bit for bit, outside the drawn area as well as inside.
struct ClipCase {
    // Used as the test's name suffix.
    const char* name;
    // Passed to placeColour: whether p2's drawing reports where it drew.
    bool reportArea;
    RenderTaskType type;
    // The "clip" lines the trace must hold, in order.
    Strings clipLines;
};

class ClipArea : public VideoWorkerTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipArea, EndPassCoversWhatTheGroupDrewAndLeavesTheRest) {
    const ClipCase& c = GetParam();
    scene().background = {0.25f, 0.5f, 0.75f, 0.5f};
    colour(0, 32, 24, {0.5f, 0, 0, 0.5f}, -10, -6, "c0");
    colour(1, 20, 20, {1, 1, 1, 1}, 8, 0, "clip")->clipping = true;
    // Without a reported area, the end pass covers the whole frame, 0,0-64,48, as the second case
    // expects.
    placeColour(scene(), 2, 40, 30, {0, 0.5f, 0.25f, 0.5f}, 0, 0, "p2", &log, c.reportArea);
    scene().updateLayers();
    const Result result = render(c.type, 0);
    ASSERT_TRUE(result.called);

    // The background premultiplied by its alpha of 0.5.
    Canvas frame(64, 48, {0.125f, 0.25f, 0.375f, 0.5f});
    frame.over(32, 24, {0.5f, 0, 0, 0.5f}, -10, -6);
    Canvas drawn = frame;
    drawn.over(40, 30, {0, 0.5f, 0.25f, 0.5f}, 0, 0);
    Canvas mask(64, 48, {0, 0, 0, 0});
    mask.over(20, 20, {1, 1, 1, 1}, 8, 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (mask.at(x, y)[3] == 1)
                frame.set(x, y, drawn.at(x, y));
    if (c.type == RenderTaskType::Preview)
        frame.over(20, 20, {0, 0, 0.5f, 0.5f}, 8, 0);
    if (const char* dir = std::getenv("KORVEL_SAVE_PICTURES"))
        savePng(std::string(dir) + "/clip_area_" + std::to_string(c.reportArea) + ".png", 64, 48, result.pixels);
    int differing = 0;
    // Every float must be equal; this is an exact check with no tolerance.
    for (size_t i = 0; i < frame.pixels.size(); ++i)
        differing += result.pixels[i] != frame.pixels[i];
    EXPECT_EQ(differing, 0);

    Strings clipLines;
    for (const auto& line : tasks.lines())
        if (line.rfind("clip", 0) == 0)
            clipLines.push_back(line);
    EXPECT_EQ(clipLines, c.clipLines);
}

// A reported area on a preview yields a clip end over p2 and a tint over the mask. An unreported
// one on file output yields one end pass over the whole frame and no tint.
INSTANTIATE_TEST_SUITE_P(
    Draws, ClipArea,
    ::testing::Values(ClipCase{"reported", true, RenderTaskType::Preview,
                               {"clip begin", "clip end 12,9-52,39", "clip tint 30,14-50,34"}},
                      ClipCase{"unreported", false, RenderTaskType::FileOutput, {"clip begin", "clip end 0,0-64,48"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- requests ----

// Holds the request worker until released, so that requests queue up behind it.
class Gate {
public:
    explicit Gate(Worker::WorkerThread& worker) {
        // The task blocks the worker until open() is called. A promise can be set only once, so
        // open() must be called exactly once.
        worker.addTask(99, [this] { opened_.get_future().wait(); });
    }
    void open() { opened_.set_value(); }

private:
    std::promise<void> opened_;
};

// Requests queue behind the gate. Preview 4 drops the queued preview 1, while output and playback
// requests are all kept, in the order they were made.
TEST_F(VideoWorkerTest, ANewPreviewDropsTheQueuedOnesButNeverOutputOrPlayback) {
    scene().updateLayers();
    std::vector<std::string> called;
    std::mutex mutex;
    auto note = [&](const std::string& name) {
        return [&, name](int, Media::RenderBuffer&, Anchor::AnchorList&) {
            std::lock_guard lock(mutex);
            called.push_back(name);
        };
    };
    Gate gate(worker->requestWorker());
    worker->requestRenderingFrame(RenderTaskType::Preview, 1, note("preview 1"));
    worker->requestRenderingFrame(RenderTaskType::FileOutput, 2, note("output 2"));
    worker->requestRenderingFrame(RenderTaskType::Playback, 3, note("player 3"));
    worker->requestRenderingFrame(RenderTaskType::Preview, 4, note("preview 4"));
    worker->requestRenderingFrame(RenderTaskType::FileOutput, 5, note("output 5"));
    gate.open();
    worker->requestWorker().waitTask();
    EXPECT_EQ(called, (Strings{"output 2", "player 3", "preview 4", "output 5"}));
}

TEST_F(VideoWorkerTest, PlayerFramesBehindThePlayPositionAreSkipped) {
    scene().updateLayers();
    // Playback frames before this position are skipped without a callback. Frame 12 itself draws,
    // and other request types ignore the position.
    worker->playPosition = 12;
    EXPECT_FALSE(render(RenderTaskType::Playback, 10).called);
    EXPECT_TRUE(render(RenderTaskType::Playback, 12).called);
    EXPECT_TRUE(render(RenderTaskType::FileOutput, 10).called);
    EXPECT_TRUE(render(RenderTaskType::Preview, 10).called);
}

TEST_F(VideoWorkerTest, AnchorsAreCollectedForPreviewsOnly) {
    auto o = colour(0, 8, 8, {1, 0, 0, 1}, 0, 0, "a");
    auto anchor = [](RenderingObject& c, int, int) {
        // Anchors are added only when the context has a list, and only previews provide one.
        if (c.anchors)
            c.anchors->add(std::make_unique<Anchor::AnchorItem>(8, 0, c.object, nullptr, 0));
    };
    auto& output = SceneBuilder::effect(o, 1);
    output.onCollectAnchors = anchor;
    scene().updateLayers();
    EXPECT_EQ(render(RenderTaskType::Preview, 0).anchors, 1u);
    EXPECT_EQ(render(RenderTaskType::Playback, 0).anchors, 0u);
    EXPECT_EQ(render(RenderTaskType::FileOutput, 0).anchors, 0u);
    // A second preview again gets exactly one anchor, so anchors from the earlier preview are not
    // carried over.
    EXPECT_EQ(render(RenderTaskType::Preview, 0).anchors, 1u);
}

TEST_F(VideoWorkerTest, AnEditWaitsUntilTheFrameCallbackReturned) {
    colour(0, 8, 8, {1, 0, 0, 1}, 0, 0, "a");
    scene().updateLayers();
    std::atomic<bool> inCallback{false}, callbackDone{false};
    // The callback sleeps 150 ms while the test thread starts an edit.
    worker->requestRenderingFrame(RenderTaskType::FileOutput, 0, [&](int, Media::RenderBuffer&, Anchor::AnchorList&) {
        inCallback = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        callbackDone = true;
    });
    ASSERT_TRUE(::Test::waitUntil([&] { return inCallback.load(); }));
    {
        // Constructing the update section blocks until the callback has returned, so callbackDone
        // must already be true here.
        Edit::UpdateSection section(edit());
        EXPECT_TRUE(callbackDone);
    }
    worker->requestWorker().waitTask();
}

TEST_F(VideoWorkerTest, AnEditGetsTheLockBetweenRendersNotAfterAllOfThem) {
    auto o = colour(0, 8, 8, {1, 0, 0, 1}, 0, 0, "slow");
    auto fill = SceneBuilder::effect(o, 0).onInputVideo;
    // Each frame takes at least 20 ms, so the 20 frames are still running when the edit starts.
    SceneBuilder::effect(o, 0).onInputVideo = [fill](RenderingObject& c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fill(c);
    };
    scene().updateLayers();
    std::atomic<int> done{0};
    for (int f = 0; f < 20; ++f)
        worker->requestRenderingFrame(RenderTaskType::FileOutput, f,
                                      [&](int, Media::RenderBuffer&, Anchor::AnchorList&) { ++done; });
    ASSERT_TRUE(::Test::waitUntil([&] { return done.load() >= 1; }));
    int doneAtEdit;
    {
        Edit::UpdateSection section(edit());
        doneAtEdit = done.load();
    }
    // The edit must get in after the render under way, not after all 20. Afterwards the remaining
    // frames still render.
    EXPECT_LT(doneAtEdit, 5) << "the edit waited for the render under way only";
    worker->requestWorker().waitTask();
    EXPECT_EQ(done.load(), 20);
}

TEST_F(VideoWorkerTest, ASceneFrameWhoseRenderIsDroppedWakesItsReaderEmpty) {
    Cache::CacheService caches(nullptr, nullptr);
    caches.setRenderWorkers(worker.get(), nullptr);
    auto inner = edit().project.getOrCreateScene(2);
    inner->width = inner->height = 8;
    std::promise<void> gate, started;
    // This task holds the object worker, so the preload's read-back queues behind it.
    worker->objectWorker().addTask(0, [&] {
        started.set_value();
        gate.get_future().wait();
    });
    // Waiting for `started` ensures the gate task occupies the object worker before the preload is
    // asked for.
    started.get_future().wait();
    worker->requestWorker().addTask(0, [&] {
        auto section = edit().beginReadSection();
        caches.imageCache.preLoadVideoFrame(L"*2", 0, 0.0); // the read-back waits behind the gate
    });
    // The cache entry is pending while its read-back waits, and the reader started next blocks on
    // it.
    ASSERT_TRUE(::Test::waitUntil([&] { return caches.imageCache.cache.isPending({L"*2", 0}); }));
    auto reader = std::async(std::launch::async, [&] { return caches.imageCache.getVideoFrame(L"*2", 0, 0.0); });
    auto stopping = std::async(std::launch::async, [&] { worker->stop(); });
    // The gate opens only once the stop has reached the object worker: the read-back queued
    // behind the gate is then dropped, never run.
    const bool objectWorkerStopping = ::Test::waitUntil([&] { return !worker->objectWorker().isRunning(); }, 60000);
    gate.set_value();
    ASSERT_TRUE(objectWorkerStopping);
    stopping.get();
    EXPECT_EQ(reader.get(), nullptr);
    EXPECT_FALSE(caches.imageCache.cache.isPending({L"*2", 0}));
}

TEST_F(VideoWorkerTest, ASceneThatShowsItselfIsRefusedWithAWarning) {
    ::Test::LogRecorder recorder;
    auto o = std::make_shared<Edit::Object>(nullptr, 0, 0, 100);
    o->effects = {colourInput(8, 8, {1, 0, 0, 1}, "self", &log), placeOutput(0, 0, "out", &log)};
    // The object asks to render its own scene from inside its own render, which the section
    // refuses.
    SceneBuilder::effect(o, 0).onPreInputVideo = [this](RenderingObject& c) {
        worker->renderingSceneForCache(c.scene, c.frame, nullptr);
    };
    scene().insertObject(o, 0);
    scene().updateLayers();
    const Result result = render(RenderTaskType::FileOutput, 0);
    ASSERT_TRUE(result.called);
    const auto warnings = recorder.withType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].tag, "Render::RenderWorkerBase::RenderSection::RenderSection");
    EXPECT_EQ(warnings[0].text, "recursive scene. index=0 num=1");
    // The nested render kept its target cleared and queued no end task.
    EXPECT_EQ(tasks.lines(), (Strings{"prepare", "prepare", "read back", "object 0:0", "end", "callback"}));
}

TEST_F(VideoWorkerTest, AnEditDuringAClipboardCopyCompletesAndTheFrameArrives) {
    ::Test::ensureUiThread();
    // The window's procedure hands messages to the event dispatcher, so the copy command posted by
    // the frame callback reaches the hook when messages are pumped.
    Platform::restartMessageQueue();
    auto window = Platform::createWindow(
        [](Platform::WindowHandle, uint32_t message, Platform::WPARAM w, Platform::LPARAM l) -> Platform::LRESULT {
            Event::dispatchEventCommand(message, w, l);
            return 0;
        });
    Platform::setMainWindow(window);
    std::atomic<int> copies{0};
    // Counts copies and checks that the image has the format passed to makeClipboardFrameCallback.
    events->commandHooks.setClipboardImage = [&](const Media::ImageBuffer& image) {
        EXPECT_EQ(image.format, 87);
        ++copies;
    };
    // A slow object: the edit starts while the frame renders and the copy callback runs.
    std::atomic<bool> rendering{false};
    auto o = colour(0, 8, 8, {1, 0, 0, 1}, 0, 0, "slow");
    auto fill = SceneBuilder::effect(o, 0).onInputVideo;
    SceneBuilder::effect(o, 0).onInputVideo = [&, fill](RenderingObject& c) {
        rendering = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return fill(c);
    };
    scene().updateLayers();
    worker->requestRenderingFrame(RenderTaskType::FileOutput, 0, Edit::makeClipboardFrameCallback(87));
    ASSERT_TRUE(::Test::waitUntil([&] { return rendering.load(); }));
    {
        // The edit waits for the render's read section, and that section must end even though the
        // clipboard callback posts to the UI thread.
        Edit::UpdateSection section(edit()); // waits for the render's read section, which ends
    }
    // The test thread pumps messages until the one copy arrives.
    ASSERT_TRUE(::Test::pumpUntil([&] { return copies.load() == 1; }));
    // The hook is cleared before the window is destroyed.
    events->commandHooks.setClipboardImage = nullptr;
    Platform::setMainWindow(0);
    Platform::destroyWindow(window);
}

// ---- giving a frame up ----

// Counting filters on one object; the one at index `waiting` stops the first time it runs until
// released, so that an edit, a stop or a cancel comes while the chain is half drawn.
struct LongChain {
    LongChain(Edit::Scene& scene, Log& log, const std::shared_ptr<Edit::Object>& object, int filters,
              int waiting) {
        SceneBuilder build(scene, log);
        for (int i = 0; i < filters; ++i)
            build.addFilter(object, "f")->onFilterVideo = [this, i, waiting](RenderingObject&,
                                                                             const EffectBase::Image& image) {
                ++runs;
                // The exchange makes only the first run of the waiting filter block; when the
                // chain is drawn again, it passes straight through.
                if (i == waiting && !stopped.exchange(true)) {
                    // Setting `reached` twice would throw, which the exchange also prevents.
                    reached.set_value();
                    released.wait();
                }
                return image;
            };
    }
    std::atomic<int> runs{0};
    std::atomic<bool> stopped{false};
    std::promise<void> reached;
    std::promise<void> release;
    // Initialised from `release`, which is declared before it; released.wait() returns once
    // `release` is set.
    std::shared_future<void> released = release.get_future().share();
};

struct GiveUpCase {
    const char* name;
    enum { Edit, Stop, CancelPlayback } action;
    RenderTaskType type;
    bool drawnAgain;
};

// Lets the test framework print a case by its name.
void PrintTo(const GiveUpCase& c, std::ostream* out) { *out << c.name; }

class GivingUp : public VideoWorkerTest, public ::testing::WithParamInterface<GiveUpCase> {};

TEST_P(GivingUp, TheFrameUnderWayEndsAfterOneMoreEffectAtMost) {
    const GiveUpCase& c = GetParam();
    constexpr int Filters = 40, Waiting = 3;
    auto o = colour(0, 8, 8, {1, 0, 0, 1}, 0, 0, "c");
    LongChain chain(scene(), log, o, Filters, Waiting);
    scene().updateLayers();
    std::atomic<int> calls{0};
    std::vector<float> pixels;
    worker->requestRenderingFrame(c.type, 0, [&](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
        ++calls;
        pixels = ::Test::readHalfTexture(*buffer.texture);
    });
    // Here the first run is blocked inside filter 3, after four filter runs.
    chain.reached.get_future().wait();

    // The waiting filter goes on once the edit, the stop or the cancel has been asked for.
    std::atomic<int> runsAtRequest{-1};
    std::atomic<bool> cancelled{false};
    auto releaser = std::async(std::launch::async, [&] {
        // Each condition shows that its action has been asked for: an edit writer is waiting, the
        // request worker has stopped running, or the cancel call has returned.
        const bool asked = ::Test::waitUntil([&] {
            switch (c.action) {
            case GiveUpCase::Edit: return edit().editLock.writerWaiting();
            case GiveUpCase::Stop: return !worker->requestWorker().isRunning();
            case GiveUpCase::CancelPlayback: return cancelled.load();
            }
            return false;
        });
        // Read before the release, so the count includes the blocked filter's run.
        runsAtRequest = chain.runs.load();
        chain.release.set_value();
        return asked;
    });
    int runsAfter = -1;
    switch (c.action) {
    case GiveUpCase::Edit: {
        Edit::UpdateSection section(edit());
        runsAfter = chain.runs.load();
        // What the frame drawn again must show.
        o->effects.push_back(tintFilter({0.5f, 1, 1, 1}, "tint", &log));
        break;
    }
    case GiveUpCase::Stop:
        worker->stop();
        runsAfter = chain.runs.load();
        break;
    case GiveUpCase::CancelPlayback:
        worker->cancelFrames(RenderTaskType::Playback);
        // Set only after cancelFrames returns, so the releaser lets the filter go only once the
        // cancel has happened.
        cancelled = true;
        worker->requestWorker().waitTask();
        runsAfter = chain.runs.load();
        break;
    }
    // False when the request's condition never showed before waitUntil gave up.
    ASSERT_TRUE(releaser.get());
    worker->requestWorker().waitTask();
    // At most one more effect may run between the request and giving up the frame.
    EXPECT_LE(runsAfter - runsAtRequest.load(), 1) << "effects run after the request";

    if (!c.drawnAgain) {
        // A stop or a playback cancel delivers no frame.
        EXPECT_EQ(calls.load(), 0);
        return;
    }
    // Given up at the waiting filter, then drawn again whole after the edit, and delivered once.
    EXPECT_EQ(chain.runs.load(), Waiting + 1 + Filters);
    ASSERT_EQ(calls.load(), 1);
    // The pixel at (32, 24), four floats each: (24 * 64 + 32) * 4 = 6272, inside the centred 8 by
    // 8 red square.
    const size_t centre = (size_t(24) * 64 + 32) * 4;
    ASSERT_GT(pixels.size(), centre + 3);
    // Red 1 times the tint's 0.5 gives 0.5, and alpha stays 1.
    EXPECT_EQ((std::vector<float>(pixels.begin() + centre, pixels.begin() + centre + 4)),
              (std::vector<float>{0.5f, 0, 0, 1}));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, GivingUp,
    ::testing::Values(GiveUpCase{"EditDuringOutput", GiveUpCase::Edit, RenderTaskType::FileOutput, true},
                      GiveUpCase{"EditDuringPreview", GiveUpCase::Edit, RenderTaskType::Preview, true},
                      GiveUpCase{"Stop", GiveUpCase::Stop, RenderTaskType::FileOutput, false},
                      GiveUpCase{"PlaybackStopped", GiveUpCase::CancelPlayback, RenderTaskType::Playback,
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The two configuration values the video worker reads; a bad one fails the start.
TEST(VideoWorkerConfig, AnUnreadableValueFailsWithTheConfigurationError) {
    const struct {
        const char* file;
        const char* text;
        const char* error;
    } cases[] = {
        {"system.conf", "[Config]\nTemporaryImageCacheSize=\n", "ini file parameter invalid format(int) or undefined."},
        {"system.conf", "[Config]\nTemporaryImageCacheSize=many\n", "ini file parameter invalid format(int) or undefined."},
        {"style.conf", "[Color]\nClippingObjectMask=red\n", "ini file parameter invalid format(RGB) or undefined."},
    };
    // Each case writes its file, expects the load to throw, then removes the file so the next case
    // and the final default check do not see it.
    for (const auto& c : cases) {
        const auto path = ::Test::appDataDir() / c.file;
        ::Test::writeFile(path, c.text);
        // A style colour fails as the settings service reads it, a system value as the worker does.
        try {
            // Scoped to the try block, so each case builds the settings service afresh from the
            // file just written.
            System::Singleton<Setting::SettingService> settings;
            Render::RenderVideoWorker::Config::load();
            // Reached only when neither the settings service nor the load threw.
            ADD_FAILURE() << c.text;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        std::filesystem::remove(path);
    }
    // With the files removed, loading must succeed with the default values.
    System::Singleton<Setting::SettingService> settings;
    const auto config = Render::RenderVideoWorker::Config::load();
    EXPECT_GT(config.temporaryImageCacheSize, 0);
    EXPECT_FLOAT_EQ(config.clippingObjectMask[3], 0x60 / 255.0f);
}

} // namespace
