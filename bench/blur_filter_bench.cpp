// "ぼかし" on a 1920 x 1080 picture at "範囲" 5, 99 (pixel passes), 100 and 1000 (running-sum compute
// passes), on whatever driver EGL gives (Mesa's software driver on a machine without a GPU). Reports
// frames per second and "vs_copy": the time of one blur divided by the time of one full-screen copy
// pass (common shader entry 2) between two 1920 x 1080 pictures, measured in the same run.
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless for the software driver.

#include "effects/filter/bokashi_filter.h"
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
    Gpu() {
        Media::Direct3DConfig config;
        config.config = {{"ShadowBufferSize", "64"}};
        config.yuv2rgb = {{"0", "BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0"}};
        config.rgb2yuv = {{"0", "BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312"}};
        service = std::make_unique<Media::Direct3DService>(config);
        lists = std::make_unique<Resource::ShaderLists>();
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

void blur(benchmark::State& state) {
    Gpu& g = gpu();
    Effect::BokashiFilter filter;
    filter.range.setValue(static_cast<double>(state.range(0)), 0);
    auto image = std::make_shared<Media::ResourceBuffer>(kWidth, kHeight);
    const float colour[4] = {0.3f, 0.2f, 0.1f, 0.6f};
    image->clear(colour);
    Render::RenderingObject context;
    auto once = [&] {
        auto out = filter.filterVideo(context, image);
        g.service->context()->finish();
    };
    once(); // warm-up: shader programs compile at their first draw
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

BENCHMARK(blur)->Arg(5)->Arg(99)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
