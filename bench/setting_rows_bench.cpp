// The object setting window inside the program made by its entry function (offscreen Qt, Mesa) showing
// an object of many effects: a figure with its output and n "ぼかし" filters, one panel of rows each.
// Measured: the window filling itself for the object (panels, rows, their input targets, layout and
// paint) and emptying itself again, for n = 1,000 and n = 10,000 in the same run. The anchor is the
// 1,000-effect object: work linear in the rows gives a ratio of about 10 for both steps. The objects
// are shown through the window itself, so the preview renders none of them.
// Run with QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless.

#include "bench/program_bench.h"
#include "edit/effect_manager.h"
#include "ui/setting/setting_component.h"
#include "window/window_mouse.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace Bench;

constexpr int Small = 1000, Large = 10000, Rounds = 3;

// A figure with its output and count blur filters, made in one edit without any window showing it.
std::shared_ptr<Edit::Object> blurredFigure(int layer, int count) {
    auto object = Edit::EditCommand::createObject(edit(), Effect::BuiltinName::FigureLoad, layer, 400);
    Edit::UpdateSection section(edit());
    section.layerRefresh = true;
    for (int i = 0; i < count; ++i)
        Edit::EffectManager::setEffectByName(*object, Effect::BuiltinName::BokashiFilter);
    return object;
}

struct Times {
    double fill = 0, empty = 0;
};

// Filled for object (panels expected) and emptied; the empty window keeps emptyTargets input targets.
void showRound(Times& times, const std::shared_ptr<Edit::Object>& object, size_t panels, size_t emptyTargets) {
    auto* window = Component::SettingComponent::current();
    auto start = std::chrono::steady_clock::now();
    window->setObject(object);
    pump();
    times.fill += seconds(start);
    if (window->panels.size() != panels) {
        std::fprintf(stderr, "%zu panels, %zu expected\n", window->panels.size(), panels);
        std::exit(1);
    }
    start = std::chrono::steady_clock::now();
    window->setObject(nullptr);
    pump();
    times.empty += seconds(start);
    if (!window->panels.empty() || Window::WindowMouseService::current()->targets.size() != emptyTargets) {
        std::fprintf(stderr, "the window kept %zu panels, %zu input targets of %zu\n", window->panels.size(),
                     Window::WindowMouseService::current()->targets.size(), emptyTargets);
        std::exit(1);
    }
}

void measure() {
    auto small = blurredFigure(0, Small);
    auto large = blurredFigure(1, Large);
    // The window starts empty (not on the object the program may have focused).
    Component::SettingComponent::current()->setObject(nullptr);
    pump();
    const size_t emptyTargets = Window::WindowMouseService::current()->targets.size();
    // Warm-up: fonts, brushes, the row editors' first use.
    Times warm;
    showRound(warm, small, Small + 1, emptyTargets);
    Times smallTimes, largeTimes;
    for (int round = 0; round < Rounds; ++round) {
        showRound(smallTimes, small, Small + 1, emptyTargets);
        showRound(largeTimes, large, Large + 1, emptyTargets);
    }
    const auto& view = Component::SettingComponent::current()->rect;
    std::printf("setting window %d x %d, figure with n blur filters, %d rounds\n", view.w, view.h, Rounds);
    std::printf("fill  n = %5d: %8.1f ms\n", Small, 1000 * smallTimes.fill / Rounds);
    std::printf("fill  n = %5d: %8.1f ms\n", Large, 1000 * largeTimes.fill / Rounds);
    std::printf("empty n = %5d: %8.1f ms\n", Small, 1000 * smallTimes.empty / Rounds);
    std::printf("empty n = %5d: %8.1f ms\n", Large, 1000 * largeTimes.empty / Rounds);
    std::printf("fill  %d / %d: %.1f (linear: 10)\n", Large, Small, largeTimes.fill / smallTimes.fill);
    std::printf("empty %d / %d: %.1f (linear: 10)\n", Large, Small, largeTimes.empty / smallTimes.empty);
}

} // namespace

int main(int argc, char** argv) {
    return Bench::runProgram(
        argc, argv, "korvel-setting-rows-bench", [] { return Component::SettingComponent::current() != nullptr; },
        measure);
}
