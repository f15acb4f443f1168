// One filter of each family on a 1920 x 1080 picture at its default settings, made through the effect
// registry as the program makes them, on whatever driver EGL gives (Mesa's software driver on a
// machine without a GPU). Reports frames per second and "vs_copy": the time of one filter run
// divided by the time of one full-screen copy pass (common shader entry 2) between two 1920 x 1080
// pictures, measured in the same run. Filters needing the render resource service (noise tables,
// figure masks) are left to their tests.
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless for the software driver.

#include "effect/builtin_names.h"
#include "effect/effect_service.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Gpu {
    std::unique_ptr<Media::Direct3DService> service;
    std::unique_ptr<Resource::ShaderLists> lists;
    std::unique_ptr<Effect::EffectService> registry;
    Gpu() {
        Media::Direct3DConfig config;
        config.config = {{"ShadowBufferSize", "64"}};
        config.yuv2rgb = {{"0", "BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0"}};
        config.rgb2yuv = {
            {"0", "BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312"}};
        service = std::make_unique<Media::Direct3DService>(config);
        lists = std::make_unique<Resource::ShaderLists>();
        registry = std::make_unique<Effect::EffectService>();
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

void filter(benchmark::State& state, const wchar_t* name) {
    Gpu& g = gpu();
    const auto effect = g.registry->createEffect(name);
    if (!effect) {
        state.SkipWithError("not registered");
        return;
    }
    auto image = std::make_shared<Media::ResourceBuffer>(kWidth, kHeight);
    const float colour[4] = {0.3f, 0.2f, 0.1f, 0.6f};
    image->clear(colour);
    Render::RenderingObject context;
    bool passedOn = false;
    auto once = [&] {
        context.cx() = 0;
        context.cy() = 0;
        const auto out = effect->filterVideo(context, image);
        passedOn = out == image;
        g.service->context()->finish();
    };
    once(); // warm-up: shader programs compile at their first draw
    if (passedOn) {
        state.SkipWithError("hands the picture on at its defaults");
        return;
    }
    double seconds = 0;
    size_t rounds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        once();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++rounds;
    }
    const double perFrame = seconds / static_cast<double>(rounds);
    state.counters["frames/s"] = 1.0 / perFrame;
    state.counters["vs_copy"] = perFrame / copyPassSeconds();
}

} // namespace

#define FILTER_BENCH(label, name)                                                                            \
    BENCHMARK_CAPTURE(filter, label, Effect::BuiltinName::name)                                              \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->MinTime(1.0)                                                                                       \
        ->UseRealTime()

FILTER_BENCH(border_blur, BorderBlurFilter);
FILTER_BENCH(radial_blur, BlurFilter);
FILTER_BENCH(directional_blur, BlurDirectionFilter);
FILTER_BENCH(sharpen, ShapeFilter);
FILTER_BENCH(bloom, BloomFilter);
FILTER_BENCH(flash, FlashFilter);
FILTER_BENCH(diffusion, DiffusionFilter);
FILTER_BENCH(glow, GlowFilter);
FILTER_BENCH(color_correction, ColorFilter);
FILTER_BENCH(color_shift, ColorShiftFilter);
FILTER_BENCH(mosaic, MosaicFilter);
FILTER_BENCH(noise_reduction, NoiseReductionFilter);
FILTER_BENCH(edge, EdgeFilter);
FILTER_BENCH(bevel, BevelFilter);
FILTER_BENCH(border, BorderFilter);
FILTER_BENCH(drop_shadow, DropShadowFilter);
FILTER_BENCH(raster, RasterFilter);
FILTER_BENCH(ripple, RippleFilter);
FILTER_BENCH(polar, PolarFilter);
FILTER_BENCH(line_clip, LineClipFilter);

BENCHMARK_MAIN();
