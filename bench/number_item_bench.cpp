// Evaluations per second of one number item over 1,000,000 frames of an object with ten sections, as
// a render asks for it on every frame of every object: section position, then the movement. The
// interpolated movement is measured against the linear one and against reading the stored value
// through the no-move movement, all in the same run.

#include "effect/effect_item_number.h"
#include "effect/movement.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32_t Frames = 1000000;

void evaluate(benchmark::State& state, const wchar_t* movementName) {
    std::vector<Effect::EffectItem*> items;
    Effect::EffectItemNumber item(items, L"X", 0, -10000, 10000, 0.01);
    std::vector<int32_t> offsets;
    for (int32_t k = 1; k < 10; ++k)
        offsets.push_back(k * Frames / 10);
    Render::ValueContext context;
    context.object = {0, Frames - 1, offsets};
    const int points = static_cast<int>(offsets.size()) + 2;
    item.changeMovement(Effect::findBuiltInMovement(movementName), points);
    for (int i = 0; i < static_cast<int>(item.values.size()); ++i)
        item.setValue((i * 37 % 11) * 10.5 - 50, i);

    for (auto _ : state) {
        double sum = 0;
        for (int32_t frame = 0; frame < Frames; ++frame) {
            context.frame = frame;
            context.time = frame;
            context.updateSectionPosition();
            sum += item.getValue(context);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Frames);
    state.counters["evaluations/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Frames, benchmark::Counter::kIsRate);
}

void Interpolation(benchmark::State& state) { evaluate(state, Effect::InterpolationMove::Name); }
void Linear(benchmark::State& state) { evaluate(state, Effect::LinearMove::Name); }
void NoMove(benchmark::State& state) { evaluate(state, Effect::NoMove::Name); }

BENCHMARK(Interpolation)->Unit(benchmark::kMillisecond);
BENCHMARK(Linear)->Unit(benchmark::kMillisecond);
BENCHMARK(NoMove)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
