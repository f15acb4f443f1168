// Frames per second of whole 1920x1080 frame renders through the video render worker (request worker,
// section render, object worker), for scenes of N = 1, 10 and 50 layers. Each layer is an object of
// a fake input that hands out one 1920x1080 picture made once, drawn by a fake output with one
// pixel-aligned premultiplied-over pass of the common shaders. The anchor, timed in the same run, is
// N full-target copy passes of the same picture on one thread: "vs_passes" = frame time / anchor time,
// so 1.0 would be a render engine that costs nothing beyond the passes its objects draw. The
// clipped cases make layer 1 of 10 a clipping object, adding the clipping group's own work to the
// frame; the small cases draw pictures of a quarter of the frame's width and height (each output
// pass covers its picture only), where the clipping group's end pass covers only what was drawn:
// their difference is the group's cost.
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless for the software driver.

#include "bench/gpu.h"
#include "core/event_service.h"
#include "core/performance_counter.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "effect/builtin_names.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "platform/window/message_box.h"
#include "render/render_video_worker.h"
#include "render/rendering_object.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <future>
#include <memory>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The common aligned pass: the picture with its top left corner at (left, top), times alpha,
// premultiplied over, over the picture's rectangle only (the area the frame reports as drawn).
void drawAligned(Media::RenderBuffer& target, Media::ResourceBuffer& picture, int32_t left, int32_t top) {
    auto& lists = Resource::ShaderLists::current();
    struct {
        float alpha;
        int32_t offset[2];
        int32_t pad;
    } constant{0.5f, {-left, -top}, 0};
    std::memcpy(lists.shaders.smallConstantData.bytes, &constant, sizeof(constant));
    lists.shaders.updateSmallConstant();
    const Platform::Gpu::Rect area{left, top, left + static_cast<int32_t>(picture.width),
                                   top + static_cast<int32_t>(picture.height)};
    lists.shaders.pixelShaders[10].drawArea(target, area, picture.getShaderResourceView(), nullptr,
                                            lists.shaders.smallConstant.buffer.get(),
                                            lists.blendStates[0].createResource());
}

class PictureInput : public Effect::EffectBase {
public:
    explicit PictureInput(Image picture)
        : EffectBase(L"ベンチ入力", Effect::KindInput, Effect::MediaVideo), picture_(std::move(picture)) {}
    Image inputVideo(Render::RenderingObject&) override { return picture_; }
    std::shared_ptr<EffectBase> create() override { return nullptr; }

private:
    Image picture_;
};

class AlignedOutput : public Effect::EffectBase {
public:
    AlignedOutput(int32_t left, int32_t top)
        : EffectBase(Effect::BuiltinName::VideoOutput, Effect::KindOutput, Effect::MediaVideo), left_(left), top_(top) {}
    void outputVideo(Render::RenderingObject&, Media::RenderBuffer& target, const Image& image) override {
        drawAligned(target, *image, left_, top_);
    }
    std::shared_ptr<EffectBase> create() override { return nullptr; }

private:
    int32_t left_, top_;
};

struct Setup {
    std::unique_ptr<Bench::Gpu> gpu;
    std::unique_ptr<Event::EventService> events;
    std::unique_ptr<System::Singleton<Undo::UndoService>> undo;
    std::unique_ptr<System::Singleton<Edit::EditService>> edit;
    std::unique_ptr<Render::RenderVideoWorker> worker;
    Effect::EffectBase::Image picture;
    Effect::EffectBase::Image smallPicture; // a quarter of the frame's width and height

    Setup() {
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
        gpu = std::make_unique<Bench::Gpu>(/*renderFormats=*/true);
        events = std::make_unique<Event::EventService>();
        undo = std::make_unique<System::Singleton<Undo::UndoService>>();
        edit = std::make_unique<System::Singleton<Edit::EditService>>();
        Render::RenderVideoWorker::Config workerConfig;
        workerConfig.temporaryImageCacheSize = 1 << 24;
        worker = std::make_unique<Render::RenderVideoWorker>(&edit->get(), workerConfig);
        picture = std::make_shared<Media::ResourceBuffer>(kWidth, kHeight);
        const float colour[4] = {0.25f, 0.5f, 0.125f, 0.5f};
        picture->clear(colour);
        smallPicture = std::make_shared<Media::ResourceBuffer>(kWidth / 4, kHeight / 4);
        smallPicture->clear(colour);
        gpu->service->context()->finish();
        Edit::Scene& scene = edit->get().currentScene();
        scene.width = kWidth;
        scene.height = kHeight;
    }

    // n layers of the picture; with clipped, a clipping object on layer 1 cuts the layers after it.
    // Small pictures sit on a diagonal, 40 pixels apart.
    void layers(int n, bool clipped, bool small) {
        Edit::Scene& scene = edit->get().currentScene();
        scene.clearLayers();
        for (int layer = 0; layer < n; ++layer) {
            auto o = scene.createEmptyObject(nullptr, layer, 0, 1000);
            const int32_t offset = small ? 200 + 40 * layer : 0;
            o->effects = {std::make_shared<PictureInput>(small ? smallPicture : picture),
                          std::make_shared<AlignedOutput>(offset, offset / 2)};
            o->clipping = clipped && layer == 1;
        }
        scene.updateLayers();
    }

    // One whole frame: requested, drawn, and finished on the object worker.
    void renderFrame(int frame) {
        worker->requestRenderingFrame(Render::RenderTaskType::FileOutput, frame,
                                      [](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                          buffer.direct3D->context()->finish();
                                      });
        worker->requestWorker().waitTask();
    }

    // n full-target copy passes of the picture on this thread, finished, in milliseconds.
    double copyPasses(int n) {
        Media::RenderBuffer target(gpu->service->pixelFormat, 1, 0);
        target.createTexture2D(kWidth, kHeight);
        auto& copy = gpu->lists->shaders.pixelShaders[2];
        copy.draw(target, *picture);
        gpu->service->context()->finish();
        double best = 1e30;
        for (int round = 0; round < 3; ++round) {
            System::PerformanceCounter counter;
            counter.start();
            for (int i = 0; i < n; ++i)
                copy.draw(target, *picture);
            gpu->service->context()->finish();
            counter.stop();
            best = std::min(best, counter.getElapsedMilliseconds());
        }
        return best;
    }
};

Setup& setup() {
    static Setup* instance = new Setup(); // lives to the end of the process
    return *instance;
}

void RenderScene(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool clipped = state.range(1) != 0;
    const bool small = state.range(2) != 0;
    Setup& s = setup();
    s.layers(n, clipped, small);
    const double anchor = s.copyPasses(n);
    s.renderFrame(0); // first frame: target and programs made
    int frame = 1;
    double total = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        System::PerformanceCounter counter;
        counter.start();
        s.renderFrame(frame++ % 1000);
        counter.stop();
        const double ms = counter.getElapsedMilliseconds();
        total += ms;
        ++frames;
        state.SetIterationTime(ms / 1000.0);
    }
    const double perFrame = total / std::max<int64_t>(frames, 1);
    state.counters["fps"] = 1000.0 / perFrame;
    state.counters["anchor_ms"] = anchor;
    state.counters["vs_passes"] = perFrame / anchor;
}

// Second argument 1: layer 1 is a clipping object (a clipping group over the layers after it).
// Third argument 1: each layer a picture of a quarter of the frame's width and height.
BENCHMARK(RenderScene)
    ->Args({1, 0, 0})
    ->Args({10, 0, 0})
    ->Args({50, 0, 0})
    ->Args({10, 1, 0})
    ->Args({10, 0, 1})
    ->Args({10, 1, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
