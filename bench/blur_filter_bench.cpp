// "ぼかし" on a 1920 x 1080 picture, on whatever driver EGL gives (Mesa's software driver on a machine
// without a GPU): as shipped at "範囲" 5, 10, 99, 100 and 1000, and each path alone ("pixel": two box
// pixel passes per axis; "sums": one running-sum compute pass per axis) at the ranges around their
// crossing, at 10 with each running sum walking whole lines, and at 10 on a picture uploaded from
// 8-bit rows, whose kept half-float rows the processor walks instead of the passes ("processor",
// path 4; the others' picture has no processor rows, so they run the passes). Reports frames per second,
// "vs_copy": the wall time of one blur divided by that of one full-screen copy pass (common shader
// entry 2) between two 1920 x 1080 pictures, measured right before and after the row, and
// "cpu_vs_copy": the same in processor time of the whole process.
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless for the software driver.

#include "bench/gpu.h"
#include "effects/filter/bokashi_filter.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// Path 0 as shipped, 1 pixel passes only, 2 running sums only, 3 as shipped with each running sum
// walking whole lines, 4 as shipped on a picture held on the processor too.
void blur(benchmark::State& state) {
    Bench::Gpu& g = Bench::gpu();
    Effect::BokashiFilter filter;
    filter.range.setValue(static_cast<double>(state.range(0)), 0);
    if (state.range(1) == 1)
        filter.computeFrom = std::numeric_limits<int32_t>::max();
    else if (state.range(1) == 2)
        filter.computeFrom = 1;
    else if (state.range(1) == 3)
        filter.sumSegment = std::numeric_limits<int32_t>::max();
    std::shared_ptr<Media::ResourceBuffer> image;
    if (state.range(1) == 4) {
        // Straight bytes whose premultiplied halves are near the cleared colour below, with edges.
        auto rows = Media::ImageBuffer::create(28, kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = rows->row(y) + x * 4;
                p[0] = 128;
                p[1] = 85;
                p[2] = static_cast<uint8_t>(x * 255 / kWidth);
                p[3] = (x / 64 + y / 64) % 2 ? 153 : 255;
            }
        const int32_t yuv[2] = {0, 0};
        image = std::make_shared<Media::ResourceBuffer>(*rows, yuv);
    } else {
        image = std::make_shared<Media::ResourceBuffer>(kWidth, kHeight);
        const float colour[4] = {0.3f, 0.2f, 0.1f, 0.6f};
        image->clear(colour);
    }
    Render::RenderingObject context;
    auto once = [&] {
        auto out = filter.filterVideo(context, image);
        g.service->context()->finish();
    };
    once(); // warm-up: shader programs compile at their first draw
    Bench::countAgainstCopy(state, once);
}

} // namespace

BENCHMARK(blur)
    ->ArgNames({"range", "path"})
    ->Args({5, 0})
    ->Args({10, 0})
    ->Args({10, 3})
    ->Args({10, 4})
    ->Args({99, 0})
    ->Args({100, 0})
    ->Args({1000, 0})
    ->Args({2, 1})
    ->Args({2, 2})
    ->Args({4, 1})
    ->Args({4, 2})
    ->Args({10, 1})
    ->Args({10, 2})
    ->Args({20, 1})
    ->Args({20, 2})
    ->Args({40, 1})
    ->Args({40, 2})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

BENCHMARK_MAIN();
