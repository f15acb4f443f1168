// The object setting window inside the program made by its entry function (offscreen Qt, Mesa): the
// focus changed between two objects of five effects each (figure, its output and three filters), the
// window building its panels and editor rows and painting; then one cursor step, which moves every
// number row to the frame's section point. The anchor is a bare type-1 render of the frame on show,
// on the render worker, in the same run, in alternating rounds; the ratios are each time over the
// render time. The preview's own render of each change is waited for outside the timed part.
// Run with QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless.

#include "bench/program_bench.h"
#include "ui/setting/setting_component.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace Bench;

constexpr int Steps = 20, Rounds = 3;

struct Times {
    double focus = 0, step = 0, render = 0;
};

// Focus changes alternating between a and b, each followed by one cursor step (frame 99 to 101: the
// shown point changes from 0 to 1, so every number row reads its values again).
void settingRound(Times& times, const std::shared_ptr<Edit::Object>& a,
                  const std::shared_ptr<Edit::Object>& b) {
    auto* window = Component::SettingComponent::current();
    for (int i = 0; i < Steps; ++i) {
        edit().setCurrentFrame(99);
        settle();
        auto start = std::chrono::steady_clock::now();
        edit().setFocusObject(i % 2 ? b : a);
        pump();
        times.focus += seconds(start);
        if (window->panels.size() != 4) {
            std::fprintf(stderr, "%zu panels\n", window->panels.size());
            std::exit(1);
        }
        settle();
        start = std::chrono::steady_clock::now();
        edit().setCurrentFrame(101);
        pump();
        times.step += seconds(start);
        settle();
    }
}

void renderRound(Times& times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Steps; ++i)
        renderFrame(101);
    times.render += seconds(start);
}

// Warm-up (fonts, brushes, the driver's first programs), then the measured rounds.
void measure() {
    auto a = filteredFigure(0);
    auto b = filteredFigure(1);
    Times warm;
    settingRound(warm, a, b);
    renderRound(warm);
    Times times;
    for (int round = 0; round < Rounds; ++round) {
        settingRound(times, a, b);
        renderRound(times);
    }
    const double n = Steps * Rounds;
    const auto& view = Component::SettingComponent::current()->rect;
    std::printf("setting window %d x %d, 1920 x 1080 frame, %d changes each\n", view.w, view.h,
                Steps * Rounds);
    std::printf("focus change (4 panels, 5 effects): %.2f ms\n", 1000 * times.focus / n);
    std::printf("cursor step (new section point):    %.2f ms\n", 1000 * times.step / n);
    std::printf("bare type-1 render of the frame:    %.2f ms\n", 1000 * times.render / n);
    std::printf("focus change / render: %.2f\n", times.focus / times.render);
    std::printf("cursor step / render:  %.2f\n", times.step / times.render);
}

} // namespace

int main(int argc, char** argv) {
    return Bench::runProgram(
        argc, argv, "korvel-setting-bench", [] { return Component::SettingComponent::current() != nullptr; },
        measure);
}
