// One filter of each family on a 1920 x 1080 picture at its default settings, made through the effect
// registry as the program makes them, on whatever driver EGL gives (Mesa's software driver on a
// machine without a GPU). Reports frames per second, "vs_copy": the wall time of one filter run
// divided by that of one full-screen copy pass (common shader entry 2) between two 1920 x 1080
// pictures, measured right before and after the row, and "cpu_vs_copy": the same in processor time
// of the whole process, which the load of a shared machine moves far less. The context knows a
// 1920 x 1080 frame and the object's place in it (the frame's centre, zoom 100 %), as in a render.
// Filters needing the render resource service (noise tables) are left to their tests; the lens
// blur takes the built-in figures.
// Run with LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless for the software driver.

#include "bench/gpu.h"
#include "edit/object.h"
#include "effect/builtin_names.h"
#include "effect/effect_service.h"
#include "media/direct2d_service.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The effect registry, made once after the GPU and the figure masks' drawing service.
Effect::EffectService& registry() {
    static Effect::EffectService* instance =
        (Bench::gpu(), new Media::Direct2DService(), new Effect::EffectService());
    return *instance;
}

void filter(benchmark::State& state, const wchar_t* name) {
    Bench::Gpu& g = Bench::gpu();
    const auto effect = registry().createEffect(name);
    if (!effect) {
        state.SkipWithError("not registered");
        return;
    }
    auto image = std::make_shared<Media::ResourceBuffer>(kWidth, kHeight);
    const float colour[4] = {0.3f, 0.2f, 0.1f, 0.6f};
    image->clear(colour);
    // The frame the object is drawn into, as the section render gives it to every context, and the
    // object as a render gives it: a figure drawn by "標準描画" at the frame's centre, zoom 100 %,
    // the filter last in its chain, no later object taking its picture. A filter whose canvas
    // grows past the frame keeps what the frame shows.
    Render::RenderingObject context;
    context.outputView.targetWidth = kWidth;
    context.outputView.targetHeight = kHeight;
    auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    object->effects = {registry().createEffect(Effect::BuiltinName::FigureLoad),
                       registry().createEffect(Effect::BuiltinName::VideoOutput), effect};
    context.object = object;
    context.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{object});
    context.pictureMayBeTaken = false;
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
    Bench::countAgainstCopy(state, once);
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
FILTER_BENCH(lens_blur, BokehFilter);

BENCHMARK_MAIN();
