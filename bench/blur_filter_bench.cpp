// "ぼかし" on a 1920 x 1080 picture at "範囲" 5, 99 (pixel passes), 100 and 1000 (running-sum compute
// passes), on whatever driver EGL gives (Mesa's software driver on a machine without a GPU). Reports
// frames per second and "vs_copy": the time of one blur divided by the time of one full-screen copy
// pass (common shader entry 2) between two 1920 x 1080 pictures, measured in the same run.
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless for the software driver.

#include "bench/gpu.h"
#include "effects/filter/bokashi_filter.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

void blur(benchmark::State& state) {
    Bench::Gpu& g = Bench::gpu();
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
    const double perFrame = Bench::secondsPerRound(state, once);
    state.counters["frames/s"] = 1.0 / perFrame;
    state.counters["vs_copy"] = perFrame / Bench::copyPassSeconds();
}

} // namespace

BENCHMARK(blur)->Arg(5)->Arg(99)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
