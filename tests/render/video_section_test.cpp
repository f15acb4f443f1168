// The state the video section passes down the layers, seen through recording effects: the camera
// pass order, group ranges, time control, and the last object's picture.

#include "edit/edit_service.h"
#include "edit/layer.h"
#include "media/shader_resource.h"
#include "render/render_video_worker.h"
#include "tests/edit/edit_fixture.h"
#include "tests/render/gpu_fakes.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>

namespace {

using namespace RenderTest;
using Render::RenderTaskType;
using Strings = std::vector<std::string>;
namespace Name = Effect::BuiltinName;

// A camera control whose view projection is the identity: an object's depth is its Z.
class FakeCamera : public FakeEffect, public Effect::CameraControlMatrices {
public:
    // Registers under the camera control name as a video control, passing the tag and log to
    // FakeEffect so its tasks are recorded like those of the other fakes.
    FakeCamera(std::string tag, Log* log) : FakeEffect(Name::CameraControl, Effect::KindControl, Effect::MediaVideo, std::move(tag), log) {}
    // Returns a reference to a member, so the matrix lives as long as the effect does.
    const Effect::Matrix& getCameraViewProjectionMatrix() const override { return identity_; }
    Effect::Float3 getCameraTargetPoint() const override { return {}; }

private:
    Effect::Matrix identity_ = Effect::Matrix::identity();
};

// What an object task saw of its context.
struct Seen {
    // The defaults of -1 and false stay when an object's input never ran; seen[tag] on a missing
    // tag builds exactly these, so it reads as no camera and no group.
    int frame = -1;
    double time = -1;
    bool camera = false;
    bool layerMatrix = false;
    // Taken from outputView.groupObject's layer, or -1 when no group encloses the object.
    int groupLayer = -1;
};

// One worker per test, built on the GPU and edit fixtures, with `build` adding objects to the
// fixture's scene.
class SectionTest : public Test::GpuFixture, public Test::EditServices {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        Render::RenderVideoWorker::Config config;
        config.temporaryImageCacheSize = 1 << 20;
        worker = std::make_unique<Render::RenderVideoWorker>(&edit(), config);
        // rfind(prefix, 0) == 0 is a prefix test: only "object ..." and "control ..." tasks are
        // logged, so prepare, end and read-back tasks stay out of the expected lists.
        worker->taskTrace = [this](const std::string& task) {
            if (task.rfind("object", 0) == 0 || task.rfind("control", 0) == 0)
                tasks.add(task);
        };
        scene().width = 16;
        scene().height = 16;
    }
    void TearDown() override {
        // The worker is destroyed before the GPU fixture tears down, the reverse of the order in
        // SetUp.
        worker.reset();
        GpuFixture::TearDown();
    }

    // An object whose input records what its task sees; its output places it at z.
    std::shared_ptr<Edit::Object> recorder(int layer, const std::string& tag, float z = 0, float alpha = 1) {
        auto o = build.media(layer, tag);
        // Effect 0 is the input: it records its context under the tag and returns an empty image,
        // so nothing is drawn.
        SceneBuilder::effect(o, 0).onInputVideo = [this, tag](RenderingObject& c) {
            // The input runs on a worker thread while the test thread later reads `seen`, hence
            // the lock.
            std::lock_guard lock(mutex);
            seen[tag] = {c.frame, c.time, c.outputView.cameraObject != nullptr, c.outputView.layerMatrix != nullptr,
                         c.outputView.groupObject ? c.outputView.groupObject->layer : -1};
            return EffectBase::Image();
        };
        // Effect 1 is the output. For example, recorder(3, "glass", 30, 0.5f) adds 30 to the
        // view's Z and halves its alpha.
        SceneBuilder::effect(o, 1).onGetOutputView = [z, alpha](Effect::OutputView& view, RenderingObject&) -> Effect::OutputView& {
            view.position.z += z;
            view.alpha *= alpha;
            return view;
        };
        return o;
    }
    std::shared_ptr<Edit::Object> camera(int layer, int range) {
        auto o = build.control(layer, Name::CameraControl, "cam", range);
        // The control built by `build` has its effect replaced by FakeCamera, and the range is set
        // on it again. As the expected task lists show, a range of 0 reaches every later layer and
        // a range of 1 only the next layer.
        o->effects[0] = std::make_shared<FakeCamera>("cam", &log);
        static_cast<FakeEffect&>(*o->effects[0]).rangeItem.value = range;
        return o;
    }

    void renderFrame(int frame = 0) {
        // Layers are rebuilt before each render so that objects added since the last frame are
        // seen.
        scene().updateLayers();
        // No callback is passed: the test reads only the trace and `seen`, once the request
        // worker's queue has drained.
        worker->requestRenderingFrame(RenderTaskType::FileOutput, frame, nullptr);
        worker->requestWorker().waitTask();
    }

    std::unique_ptr<Render::RenderVideoWorker> worker;
    Log log;
    Log tasks;
    SceneBuilder build{scene(), log};
    std::mutex mutex;
    std::map<std::string, Seen> seen;
};

// Depths are the Z each recorder adds: 50, 10, and 30 - 10000 = -9970 for the half-transparent
// one. Decreasing depth therefore gives layers 1, 2, 3. The camera control's task opens the pass
// and runs again to close it, and after that the two objects left out of it draw.
TEST_F(SectionTest, CameraObjectsAreDrawnFarthestFirstThenTheCameraThenTheFlatOnes) {
    camera(0, 0);
    recorder(1, "z50", 50);
    recorder(2, "z10", 10);
    recorder(3, "glass", 30, 0.5f); // translucent: depth 30 - 10000
    // Turning `camera` off takes layer 4 out of the camera pass.
    recorder(4, "flat")->camera = false;
    auto simple = recorder(5, "simple", 20);
    simple->effects[1] = std::make_shared<FakeEffect>(Name::SimpleOutput, Effect::KindOutput, Effect::MediaVideo, "s", &log);
    scene().ensureLayer(1);
    scene().getLayer(1).layer->x = 10;
    renderFrame();
    EXPECT_EQ(tasks.lines(), (Strings{"control 0:0", "object 0:1", "object 0:2", "object 0:3", "control 0:0",
                                      "object 0:4", "object 0:5"}));
    EXPECT_TRUE(seen["z50"].camera);
    EXPECT_FALSE(seen["z50"].layerMatrix); // no layer offset under a camera
    EXPECT_TRUE(seen["glass"].camera);
    EXPECT_FALSE(seen["flat"].camera);
    EXPECT_FALSE(seen["simple"].camera);
}

// The first camera's pass holds only "a" and closes when the second camera starts. The second
// camera, with range 1, covers layer 3 only, so "c" draws flat.
TEST_F(SectionTest, ACameraPassEndsAtTheNextCameraOrBeyondItsRange) {
    camera(0, 0);
    recorder(1, "a");
    camera(2, 1);
    recorder(3, "b");
    recorder(4, "c"); // beyond the second camera's range
    renderFrame();
    EXPECT_EQ(tasks.lines(), (Strings{"control 0:0", "object 0:1", "control 0:0", "control 0:2", "object 0:3",
                                      "control 0:2", "object 0:4"}));
    EXPECT_TRUE(seen["b"].camera);
    EXPECT_FALSE(seen["c"].camera);
}

// The inner group, at layer 2 with range 3, covers layers 3 to 5; layer 6 falls back to the outer
// group at layer 0. parentGroupLayer is -1 for a group with no enclosing group.
TEST_F(SectionTest, GroupControlsCoverTheirLayerRangeAndRecordTheirEnclosingGroup) {
    auto outer = build.control(0, Name::GroupControl, "g0", 0);
    auto inner = build.control(2, Name::GroupControl, "g2", 3);
    for (int layer = 3; layer <= 6; ++layer)
        recorder(layer, "o" + std::to_string(layer));
    renderFrame();
    EXPECT_EQ(seen["o3"].groupLayer, 2);
    EXPECT_EQ(seen["o5"].groupLayer, 2);
    EXPECT_EQ(seen["o6"].groupLayer, 0); // back to the outer group, which covers every layer
    EXPECT_EQ(Render::GroupControlState::find(inner.get())->parentGroupLayer.load(), 0);
    EXPECT_EQ(Render::GroupControlState::find(outer.get())->parentGroupLayer.load(), -1);
}

TEST_F(SectionTest, TimeControlRemapsTheLayersInItsRangeButNotInSubRenders) {
    // Range 1: only layer 2 lies under the time control.
    auto control = build.control(1, Name::TimeControl, "time", 1, Effect::MediaVideoAudio);
    // The remap adds 5 frames and sets the time from the frame: frame 10 becomes frame 15 at time
    // 15.
    SceneBuilder::effect(control, 0).onPreInputVideo = [](RenderingObject& c) {
        c.frame += 5;
        c.time = c.frame;
    };
    recorder(2, "inside");
    recorder(3, "outside");
    renderFrame(10);
    EXPECT_EQ(seen["inside"].frame, 15);
    EXPECT_EQ(seen["outside"].frame, 10);

    // A sub-render renders every layer at its own time, clamped to each object's end.
    seen.clear();
    // Layer 3 holds "outside". Its end of 13 makes it clamp the sub-render time 13.5 to 13.0,
    // while "inside" keeps 13.5, and neither gets the +5 remap.
    scene().layers[3]->objects.front()->end = 13;
    scene().updateLayers();
    // The sub-render is called on the request worker thread inside a read section of the edit.
    worker->requestWorker().addTask(0, [&] {
        auto section = edit().beginReadSection();
        worker->renderingSceneFrame(&scene(), 13, 13.5, INT_MAX);
    });
    worker->requestWorker().waitTask();
    // The object worker is drained too before `seen` is read.
    worker->objectWorker().waitTask();
    EXPECT_EQ(seen["inside"].frame, 13);
    EXPECT_EQ(seen["inside"].time, 13.5);
    EXPECT_EQ(seen["outside"].frame, 13);
    EXPECT_EQ(seen["outside"].time, 13.0);
}

TEST_F(SectionTest, TheLastPictureReachesTheNextObjectUnlessAControlStandsBetween) {
    std::map<std::string, bool> got;
    auto take = [&](const std::string& tag) {
        // The tag is captured by value. `got` is captured by reference, which is why it must
        // outlive the render, as it does because renderFrame waits.
        return [&, tag](RenderingObject& c) {
            EffectBase::Image image = std::move(*c.lastObjectImage);
            got[tag] = image != nullptr;
            return image;
        };
    };
    // Layer 0 draws a red picture that becomes the last object image for layer 1.
    auto first = placeColour(scene(), 0, 4, 4, {1, 0, 0, 1}, 0, 0, "first", &log);
    auto before = build.media(1, "before");
    SceneBuilder::effect(before, 0).onInputVideo = take("before");
    // The control on layer 2 sits between the picture and layer 3, so "afterControl" is handed a
    // null image.
    build.control(2, Effect::BuiltinName::PartEffect, "part");
    auto afterControl = build.media(3, "afterControl");
    SceneBuilder::effect(afterControl, 0).onInputVideo = take("afterControl");
    renderFrame();
    EXPECT_TRUE(got["before"]);
    EXPECT_FALSE(got["afterControl"]);
    EXPECT_EQ(worker->lastObjectImage, nullptr); // the end task discards it
}

} // namespace
