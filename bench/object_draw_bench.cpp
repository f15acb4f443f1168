// Object drawing through "標準描画" on whatever driver EGL gives (Mesa's software driver on a machine
// without a GPU): 1000 objects of 256 x 256 placed over a 1920 x 1080 frame, once with blend mode 0
// ("通常") and once with "加算" (which reads a copy of the frame under each object). Reports objects
// per second and "vs_copy": the time of one object divided by the time of one full-screen copy
// pass (common shader entry 2) between two 1920 x 1080 pictures, measured in the same run.
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless for the software driver.

#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_host.h"
#include "effects/object/basic_output.h"
#include "media/direct3d_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kObjects = 1000, kSide = 256;

class Picture : public Effect::EffectBase {
public:
    Picture() : EffectBase(L"ベンチ絵", Effect::KindInput, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Picture>(); }
};

struct Gpu {
    std::unique_ptr<Media::Direct3DService> service;
    std::unique_ptr<Resource::ShaderLists> lists;
    Gpu() {
        Media::Direct3DConfig config;
        config.config = {{"ShadowBufferSize", "64"}};
        config.yuv2rgb = {{"0", "BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0"}};
        config.rgb2yuv = {{"0", "BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312"}};
        service = std::make_unique<Media::Direct3DService>(config);
        lists = std::make_unique<Resource::ShaderLists>();
        Effect::hostHooks().getEffectChain = [](const Edit::Object& object) { return object.effects; };
    }
};

Gpu& gpu() {
    static Gpu* instance = new Gpu();
    return *instance;
}

using Clock = std::chrono::steady_clock;

// Seconds of one full-screen copy pass, measured for at least half a second.
double copyPassSeconds() {
    static double seconds = [] {
        Gpu& g = gpu();
        Media::ResourceBuffer source(kWidth, kHeight), target(kWidth, kHeight);
        const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
        source.clear(grey);
        auto& copy = g.lists->shaders.pixelShaders[2];
        copy.draw(target, source, nullptr);
        g.service->context()->finish();
        size_t rounds = 0;
        const auto start = Clock::now();
        double elapsed = 0;
        do {
            copy.draw(target, source, nullptr);
            g.service->context()->finish();
            ++rounds;
            elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        } while (elapsed < 0.5);
        return elapsed / static_cast<double>(rounds);
    }();
    return seconds;
}

void drawObjects(benchmark::State& state, int blend) {
    Gpu& g = gpu();
    Edit::Scene scene{0, 0};
    scene.width = kWidth;
    scene.height = kHeight;
    auto output = std::make_shared<Effect::VideoOutput>();
    output->blendMode.selected = blend;
    auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    object->effects = {std::make_shared<Picture>(), output};
    auto image = std::make_shared<Media::ResourceBuffer>(kSide, kSide);
    const float colour[4] = {0.3f, 0.2f, 0.1f, 0.6f};
    image->clear(colour);
    Media::RenderBuffer frame(g.service->pixelFormat, 1, 0);
    frame.createTexture2D(kWidth, kHeight);
    const float black[4] = {0, 0, 0, 1};
    frame.clear(black);

    Render::RenderingObject base;
    base.scene = &scene;
    base.setObject(object);
    base.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{object});
    base.outputView.target = &frame;
    base.outputView.targetWidth = kWidth;
    base.outputView.targetHeight = kHeight;
    auto drawAll = [&] {
        for (int i = 0; i < kObjects; ++i) {
            Render::RenderingObject context = base;
            context.ox() = static_cast<float>((i * 397) % (kWidth - kSide) - (kWidth - kSide) / 2);
            context.oy() = static_cast<float>((i * 211) % (kHeight - kSide) - (kHeight - kSide) / 2);
            output->outputVideo(context, frame, image);
        }
        g.service->context()->finish();
    };
    drawAll();  // warm-up: shader programs compile at their first draw
    double seconds = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        drawAll();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++rounds;
    }
    const double perObject = seconds / static_cast<double>(rounds * kObjects);
    state.counters["objects/s"] = 1.0 / perObject;
    state.counters["vs_copy"] = perObject / copyPassSeconds();
}

void DrawNormal(benchmark::State& state) { drawObjects(state, 0); }
void DrawAdd(benchmark::State& state) { drawObjects(state, 1); }

} // namespace

BENCHMARK(DrawNormal)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(DrawAdd)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
