// Layouts per second of a text object's measuring pass over 20,000 glyphs, as the text object runs it
// for every frame. The text that switches between two fonts at every glyph (20,000 font tags) is
// measured against the same glyphs without tags in one font, in the same run: the ratio is what the
// font switches cost.

#include "media/direct2d_service.h"
#include "media/text_draw.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int Pairs = 10000;
std::wstring switching, plain;
double switchingRate = 0, plainRate = 0;

// Layouts per second of the text, kept for the ratio printed at the end.
void layout(benchmark::State& state, const std::wstring& text, double& rate) {
    const Media::TextDraw::Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Media::TextDraw draw(text.c_str(), L"Noto Sans CJK JP", 40, 0, 0, false, false, false, false, 0, 0, 0, 0, 0,
                             white, black);
        draw.layout(nullptr);
        benchmark::DoNotOptimize(draw.imageWidth());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rate = double(state.iterations()) / seconds;
    state.SetItemsProcessed(state.iterations() * Pairs * 2);
}

void Switching(benchmark::State& state) { layout(state, switching, switchingRate); }
void OneFont(benchmark::State& state) { layout(state, plain, plainRate); }

} // namespace

BENCHMARK(Switching)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(OneFont)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Media::Direct2DService fonts;
    for (int i = 0; i < Pairs; ++i) {
        switching += L"<@Noto Sans CJK JP>あ<@DejaVu Sans>A";
        plain += L"あA";
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (switchingRate > 0 && plainRate > 0)
        std::printf("two fonts switched 20,000 times %.2f layouts/s, one font %.2f layouts/s: ratio %.2f\n",
                    switchingRate, plainRate, switchingRate / plainRate);
    return 0;
}
