// Object drawing through "標準描画" on whatever driver EGL gives (Mesa's software driver on a machine
// without a GPU): 1000 objects of 256 x 256 placed over a 1920 x 1080 frame, once with blend mode 0
// ("通常") and once with "加算" (which reads a copy of the frame under each object). Reports objects
// per second and "vs_copy": the time of one object divided by the time of one full-screen copy
// pass (common shader entry 2) between two 1920 x 1080 pictures, measured in the same run; and one
// full-frame picture drawn as the export draws a movie, against the copy pass in processor time.
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless for the software driver.

#include "bench/gpu.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_host.h"
#include "effects/object/basic_output.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kObjects = 1000, kSide = 256;

class Picture : public Effect::EffectBase {
public:
    Picture() : EffectBase(L"ベンチ絵", Effect::KindInput, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Picture>(); }
};

// The GPU, with the object's effects as its chain (set once, right after the GPU is made).
Bench::Gpu& gpu() {
    static Bench::Gpu& instance = []() -> Bench::Gpu& {
        Bench::Gpu& g = Bench::gpu();
        Effect::hostHooks().getEffectChain = [](const Edit::Object& object) { return object.effects; };
        return g;
    }();
    return instance;
}

// One object (the picture, then "標準描画" at a blend mode) in a 1920 x 1080 scene, with an image of
// side x height of a colour and a black frame to draw into.
struct Setup {
    Setup(int blend, uint32_t side, uint32_t height, const float (&colour)[4])
        : output(std::make_shared<Effect::VideoOutput>()),
          object(std::make_shared<Edit::Object>(nullptr, 0, 0, 99)),
          image(std::make_shared<Media::ResourceBuffer>(side, height)), frame(gpu().service->pixelFormat, 1, 0) {
        scene.width = kWidth;
        scene.height = kHeight;
        output->blendMode.selected = blend;
        object->effects = {std::make_shared<Picture>(), output};
        image->clear(colour);
        frame.createTexture2D(kWidth, kHeight);
        const float black[4] = {0, 0, 0, 1};
        frame.clear(black);
        base.scene = &scene;
        base.setObject(object);
        base.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{object});
        base.outputView.target = &frame;
        base.outputView.targetWidth = kWidth;
        base.outputView.targetHeight = kHeight;
    }
    // Draws the object at (x, y) from the centre.
    void draw(float x, float y) {
        Render::RenderingObject context = base;
        context.ox() = x;
        context.oy() = y;
        output->outputVideo(context, frame, image);
    }

    Edit::Scene scene{0, 0};
    std::shared_ptr<Effect::VideoOutput> output;
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Media::ResourceBuffer> image;
    Media::RenderBuffer frame;
    Render::RenderingObject base;
};

void drawObjects(benchmark::State& state, int blend) {
    Bench::Gpu& g = gpu();
    Setup setup(blend, kSide, kSide, {0.3f, 0.2f, 0.1f, 0.6f});
    auto drawAll = [&] {
        for (int i = 0; i < kObjects; ++i)
            setup.draw(static_cast<float>((i * 397) % (kWidth - kSide) - (kWidth - kSide) / 2),
                       static_cast<float>((i * 211) % (kHeight - kSide) - (kHeight - kSide) / 2));
        g.service->context()->finish();
    };
    drawAll();  // warm-up: shader programs compile at their first draw
    const double perObject = Bench::secondsPerRound(state, drawAll) / kObjects;
    state.counters["objects/s"] = 1.0 / perObject;
    state.counters["vs_copy"] = perObject / Bench::copyPassSeconds();
}

void DrawNormal(benchmark::State& state) { drawObjects(state, 0); }
void DrawAdd(benchmark::State& state) { drawObjects(state, 1); }

// One 1920 x 1080 picture drawn centred at zoom 100 % with blend 0 into a 1920 x 1080 frame, as the
// export draws a full-frame movie. "cpu_vs_copy" is its processor time over a copy pass's.
void DrawFullFrame(benchmark::State& state) {
    Bench::Gpu& g = gpu();
    Setup setup(0, kWidth, kHeight, {0.3f, 0.2f, 0.1f, 1.0f});
    auto drawOnce = [&] {
        setup.draw(0, 0);
        g.service->context()->finish();
    };
    drawOnce();
    Bench::countAgainstCopy(state, drawOnce);
}

} // namespace

BENCHMARK(DrawNormal)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(DrawAdd)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(DrawFullFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
