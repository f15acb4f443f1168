// Layouts per second of a text object's measuring pass, as the text object runs it for every frame.
// The text that switches between two fonts at every glyph is measured against the same glyphs without
// tags in one font, in the same run: the ratio is what the font switches cost. The switching text is
// as long as a text object reads (TextDraw::MaxTextLength), so it holds as many switches as one text
// can; both sides lay out the same glyphs, and a side that lays out another number stops with an error.

#include "media/direct2d_service.h"
#include "media/text_draw.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const std::wstring SwitchingPair = L"<@Noto Sans CJK JP>あ<@DejaVu Sans>A";
const std::wstring PlainPair = L"あA";
// Whole pairs only: a tag cut at the end of what is read would be laid out as text.
const int Pairs = static_cast<int>(Media::TextDraw::MaxTextLength / SwitchingPair.size());
const int Glyphs = 2 * Pairs;
std::wstring switching, plain;
double switchingRate = 0, plainRate = 0;

// Layouts per second of the text, kept for the ratio printed at the end.
void layout(benchmark::State& state, const std::wstring& text, double& rate) {
    const Media::TextDraw::Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
    auto start = std::chrono::steady_clock::now();
    int laidOut = -1;
    for (auto _ : state) {
        Media::TextDraw draw(text.c_str(), L"Noto Sans CJK JP", 40, 0, 0, false, false, false, false, 0, 0, 0, 0, 0,
                             white, black);
        draw.layout(nullptr);
        laidOut = draw.glyphCount();
        benchmark::DoNotOptimize(draw.imageWidth());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (laidOut != Glyphs) {
        const std::string error = "laid out " + std::to_string(laidOut) + " glyphs, not " + std::to_string(Glyphs);
        state.SkipWithError(error.c_str());
        rate = 0;
        return;
    }
    rate = double(state.iterations()) / seconds;
    state.counters["glyphs"] = laidOut;
    state.SetItemsProcessed(state.iterations() * laidOut);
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
        switching += SwitchingPair;
        plain += PlainPair;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (switchingRate <= 0 || plainRate <= 0) {
        std::printf("no ratio: the two sides did not both lay out %d glyphs\n", Glyphs);
        return 1;
    }
    std::printf("two fonts switched %d times %.2f layouts/s, one font %.2f layouts/s (%d glyphs each): ratio %.2f\n",
                Glyphs, switchingRate, plainRate, Glyphs, switchingRate / plainRate);
    return 0;
}
