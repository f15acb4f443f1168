// One cursor step inside the program made by its entry function (offscreen Qt, Mesa) with every window
// client the window service has registered shown: the timeline, the preview, the object setting
// window and every side panel, each following the frame through its listeners and painting. The
// focus object is a figure with its output and three filters, its X moving linearly over two
// mid-points; the step crosses a section point. The anchor is a bare type-1 render of the frame on
// the render worker in the same run, in alternating rounds; the ratio is the step time over the render
// time. The preview's own render of each step is waited for outside the timed part. The windows shown
// are listed, so a panel added later is measured and named without a change here.
// Run with QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless.

#include "bench/program_bench.h"
#include "window/window_service.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace Bench;

constexpr int Steps = 20, Rounds = 3;

// Every registered client shown, in the order of first registration; their titles.
std::vector<std::wstring> showEveryWindow() {
    auto& windows = *Window::WindowService::current();
    std::vector<std::wstring> titles;
    for (const auto& reference : windows.orderedClients()) {
        if (!reference.client)
            continue;
        windows.showClient(reference.client);
        titles.push_back(reference.client->getTitle());
    }
    windows.updateLayout();
    pump();
    return titles;
}

// Windows that went hidden again (one shown into a tab group hides the other members).
std::vector<std::wstring> hiddenWindows() {
    std::vector<std::wstring> titles;
    for (const auto& reference : Window::WindowService::current()->orderedClients())
        if (reference.client && reference.client->isHidden())
            titles.push_back(reference.client->getTitle());
    return titles;
}

struct Times {
    double step = 0, render = 0;
};

// Cursor steps between frames 99 and 101: the shown section point changes each time.
void stepRound(Times& times) {
    for (int i = 0; i < Steps; ++i) {
        settle();
        const auto start = std::chrono::steady_clock::now();
        edit().setCurrentFrame(i % 2 ? 99 : 101);
        pump();
        times.step += seconds(start);
    }
    settle();
}

void renderRound(Times& times) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Steps; ++i)
        renderFrame(i % 2 ? 99 : 101);
    times.render += seconds(start);
}

void printTitles(const char* caption, const std::vector<std::wstring>& titles) {
    std::printf("%s (%zu):", caption, titles.size());
    for (const auto& title : titles)
        std::printf(" [%s]", System::toUtf8(title).c_str());
    std::printf("\n");
}

// Warm-up (fonts, brushes, the driver's first programs), then the measured rounds.
void measure() {
    auto focus = filteredFigure(0);
    filteredFigure(1);
    edit().setFocusObject(focus);
    const std::vector<std::wstring> shown = showEveryWindow();
    Times warm;
    stepRound(warm);
    renderRound(warm);
    Times times;
    for (int round = 0; round < Rounds; ++round) {
        stepRound(times);
        renderRound(times);
    }
    const double n = Steps * Rounds;
    printTitles("windows shown", shown);
    if (const std::vector<std::wstring> hidden = hiddenWindows(); !hidden.empty())
        printTitles("hidden again by a tab group", hidden);
    std::printf("1920 x 1080 frame, %d steps each\n", Steps * Rounds);
    std::printf("cursor step, every window shown: %.2f ms\n", 1000 * times.step / n);
    std::printf("bare type-1 render of the frame: %.2f ms\n", 1000 * times.render / n);
    std::printf("cursor step / render: %.2f\n", times.step / times.render);
}

} // namespace

int main(int argc, char** argv) {
    return Bench::runProgram(
        argc, argv, "korvel-side-panels-bench", [] { return Window::WindowService::current() != nullptr; },
        measure);
}
