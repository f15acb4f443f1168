// The preview's frames per second inside the program made by its entry function (offscreen Qt, Mesa):
// a 1920 x 1080 scene (a full-frame gradient-free backdrop figure and a moving circle), the cursor
// moved one frame at a time, each step timed from the cursor move until the preview has made the
// frame's bitmap and painted it. The anchor is bare type-1 renders of the same frames on the render
// worker (no read-back, no bitmap, no paint), in the same run, in alternating rounds; the ratio is
// preview time over render time.
// Run with QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless.

#include "bench/program_bench.h"
#include "core/event_service.h"
#include "effects/object/figure_load.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace Bench;

constexpr int Frames = 30, Rounds = 3;

void makeScene() {
    Edit::UpdateSection section(edit());
    section.layerRefresh = true;
    auto& scene = section.scene();
    scene.width = 1920;
    scene.height = 1080;
    auto back = scene.createObject(Effect::FigureLoad::Name, 0, 0, 299);
    auto& backdrop = dynamic_cast<Effect::FigureLoad&>(*back->effects.at(0));
    backdrop.size.setValue(2400, 0);
    backdrop.color.green = 128;
    auto ball = scene.createObject(Effect::FigureLoad::Name, 1, 0, 299);
    dynamic_cast<Effect::FigureLoad&>(*ball->effects.at(0)).size.setValue(300, 0);
    for (Effect::EffectItem* item : ball->effects.at(1)->items)
        if (item->label == std::wstring(L"X")) {
            auto* x = dynamic_cast<Effect::EffectItemNumber*>(item);
            x->setMovement(Effect::findBuiltInMovement(L"直線移動"));
            x->resizeValues(2);
            x->setValue(-800, 0);
            x->setValue(800, 1);
        }
}

// Cursor moves, each waited for until the preview has delivered and painted its frame.
double previewRound(int first) {
    auto* events = Event::EventService::current();
    int delivered = -1;
    int owner = 0;
    events->addListener(events->videoResultEvent, &owner, [&](Render::RenderTaskType& type, int& frame) {
        if (type == Render::RenderTaskType::Preview)
            delivered = frame;
    });
    const auto start = std::chrono::steady_clock::now();
    for (int f = first; f < first + Frames; ++f) {
        edit().setCurrentFrame(f);
        const auto asked = std::chrono::steady_clock::now();
        while (delivered != f) {
            pump();
            if (seconds(asked) > 30) {
                std::fprintf(stderr, "frame %d not shown (hidden %d, cursor %d, last shown %d)\n", f,
                             Component::PreviewEditComponent::current()->isHidden(),
                             edit().currentScene().cursorFrame, delivered);
                std::exit(1);
            }
        }
    }
    const double took = seconds(start);
    events->removeListener(&owner);
    return took;
}

// The same frames rendered bare, one after the other.
double renderRound(int first) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = first; f < first + Frames; ++f)
        renderFrame(f);
    return seconds(start);
}

// Warm-up (the driver's first programs, the caches), then the measured rounds.
void measure() {
    makeScene();
    previewRound(100);
    renderRound(100);
    double preview = 0, render = 0;
    for (int round = 0; round < Rounds; ++round) {
        const int first = round * Frames * 2;
        preview += previewRound(first);
        render += renderRound(first);
    }
    const int frames = Frames * Rounds;
    const auto* component = Component::PreviewEditComponent::current();
    std::printf("1920 x 1080, preview area %d x %d, %d frames each\n", component->preview.video.fullRect.w,
                component->preview.video.fullRect.h, frames);
    std::printf("cursor move to painted bitmap: %.1f frames/s\n", frames / preview);
    std::printf("bare type-1 render:            %.1f frames/s\n", frames / render);
    std::printf("preview / render time: %.2f\n", preview / render);
}

} // namespace

int main(int argc, char** argv) {
    return Bench::runProgram(
        argc, argv, "korvel-preview-bench", [] { return true; }, measure);
}
