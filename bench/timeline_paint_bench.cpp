// Painting of the timeline's object area inside the program made by its entry function (offscreen Qt):
// a full repaint and a one-row repaint of an object area of 1920 x 1000 over 100,000 objects (40 rows
// of 2500 objects of 10 frames, 2 frames apart), at zoom 20 (everything on a few hundred pixels) and at
// zoom 10000 (one frame per pixel). The anchor is bare QPainter fillRect calls on a 1920 x 1000 image
// for the same bars (those the row painter draws), measured in the same run; "vs_fillrect" is the
// repaint's time divided by the anchor's at the same zoom.
// Run with QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless.

#include "app/entry.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/frame_zoom.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/builtin_names.h"
#include "platform/window/message_loop.h"
#include "ui/timeline/edit_component.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 40, PerRow = 2500, Length = 10, Gap = 2;

Component::EditComponent& timeline() { return *Component::EditComponent::current(); }
Edit::Scene& scene() { return System::Singleton<Edit::EditService>::get().currentScene(); }

std::map<std::string, double>& seconds() {
    static std::map<std::string, double> table;
    return table;
}

template <typename Body>
void measure(benchmark::State& state, const std::string& name, Body body) {
    body(); // warm-up: fonts, brushes
    int64_t rounds = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
        ++rounds;
    }
    const double each = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                        static_cast<double>(std::max<int64_t>(rounds, 1));
    seconds()[name] = each;
}

void setZoom(int value) {
    Edit::FrameZoom zoom(value);
    zoom.setLimiter(Edit::FrameZoom::clampLimiter());
    timeline().setFrameZoom(zoom, 0, true);
    timeline().setScroll(0, 0);
}

// The bars the row painter draws at the current zoom, as rectangles of the object area.
std::vector<QRect> bars() {
    const auto& s = scene();
    const auto& area = timeline().objectArea;
    std::vector<QRect> rects;
    const int h = timeline().layerHeight;
    for (int layer = 0; layer < Rows && layer < timeline().visibleLayerCount; ++layer) {
        int64_t last = -100000;
        for (const auto& object : s.getLayer(layer).objects) {
            int64_t a = (static_cast<int64_t>(object->start) * s.displayZoom.zoom + 5000) / 10000;
            int64_t b = ((static_cast<int64_t>(object->end) + 1) * s.displayZoom.zoom + 5000) / 10000;
            if (a >= area.fullRect.w)
                break;
            if (a < last) {
                if (b <= last)
                    continue;
                a = last;
            }
            if (b == a) {
                b = a + 1;
                last = b;
            }
            rects.emplace_back(static_cast<int>(a), layer * h + 6, static_cast<int>(b - a), h - 6);
        }
    }
    return rects;
}

void BM_FullRepaint(benchmark::State& state) {
    const int zoom = static_cast<int>(state.range(0));
    setZoom(zoom);
    auto& area = timeline().objectArea;
    measure(state, "full/" + std::to_string(zoom), [&] { area.procPaint(); });
}

void BM_RowRepaint(benchmark::State& state) {
    const int zoom = static_cast<int>(state.range(0));
    setZoom(zoom);
    measure(state, "row/" + std::to_string(zoom), [&] { timeline().repaintRow(7); });
}

void BM_FillRectAnchor(benchmark::State& state) {
    const int zoom = static_cast<int>(state.range(0));
    setZoom(zoom);
    const auto rects = bars();
    state.counters["bars"] = static_cast<double>(rects.size());
    QImage image(timeline().objectArea.fullRect.w, timeline().objectArea.fullRect.h, QImage::Format_RGBA8888_Premultiplied);
    measure(state, "fillrect/" + std::to_string(zoom), [&] {
        QPainter painter(&image);
        for (const auto& r : rects)
            painter.fillRect(r, QColor(80, 120, 200));
    });
}

BENCHMARK(BM_FullRepaint)->Arg(20)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowRepaint)->Arg(20)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRectAnchor)->Arg(20)->Arg(10000)->Unit(benchmark::kMicrosecond);

void fillScene() {
    auto& edit = System::Singleton<Edit::EditService>::get();
    Edit::UpdateSection section(edit);
    section.layerRefresh = true;
    for (int layer = 0; layer < Rows; ++layer)
        for (int i = 0; i < PerRow; ++i) {
            const int start = i * (Length + Gap);
            section.scene().createObject(Effect::BuiltinName::FigureLoad, layer, start, start + Length - 1);
        }
}

} // namespace

int main(int argc, char** argv) {
    // A settings folder of its own with a main window large enough for a 1920 x 1000 object area.
    const auto folder = std::filesystem::temp_directory_path() / "korvel-timeline-bench";
    std::filesystem::create_directories(folder);
    // The preview stays hidden so the timeline has the whole dock area.
    std::ofstream(folder / "korvel2.ini") << "[Window]\nx=0\ny=0\nw=2022\nh=1091\n[Window.preview]\nhide=1\n";
    setenv("KORVEL2_APPDATA", folder.c_str(), 1);
    // The offscreen screen large enough to hold that window.
    std::ofstream(folder / "screen.json")
        << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 2400, "height": 1400, "logicalDpi": 96,)"
        << R"( "logicalBaseDpi": 96, "dpr": 1}]})";
    const std::string platform = "offscreen:configfile=" + (folder / "screen.json").string();
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    benchmark::Initialize(&argc, argv);
    QApplication application(argc, argv);
    QTimer::singleShot(0, [] {
        fillScene();
        timeline().setLayerHeight(timeline().layerHeightStyle);
        const auto& area = timeline().objectArea.fullRect;
        std::printf("object area %d x %d, %d rows visible, %d objects\n", area.w, area.h, timeline().visibleLayerCount,
                    Rows * PerRow);
        benchmark::RunSpecifiedBenchmarks();
        for (int zoom : {20, 10000}) {
            const std::string z = std::to_string(zoom);
            const double anchor = seconds()["fillrect/" + z];
            if (anchor > 0)
                std::printf("zoom %5d: full repaint %.2f x fillRect, one-row repaint %.3f x fillRect\n", zoom,
                            seconds()["full/" + z] / anchor, seconds()["row/" + z] / anchor);
        }
        Platform::postQuitMessage(0);
    });
    char name[] = "korvel2";
    char* args[] = {name, nullptr};
    const int result = App::applicationMain(1, args);
    std::filesystem::remove_all(folder);
    benchmark::Shutdown();
    return result;
}
