// The object setting window inside the program made by its entry function (offscreen Qt, Mesa): the
// focus changed between two objects of five effects each (figure, its output and three filters), the
// window building its panels and editor rows and painting; then one cursor step, which moves every
// number row to the frame's section point. The anchor is a bare type-1 render of the frame on show,
// on the render worker, in the same run, in alternating rounds; the ratios are each time over the
// render time. The preview's own render of each change is waited for outside the timed part.
// Run with QT_QPA_PLATFORM=offscreen LIBGL_ALWAYS_SOFTWARE=1 EGL_PLATFORM=surfaceless.

#include "app/entry.h"
#include "core/singleton.h"
#include "core/text.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/builtin_names.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "platform/window/message_box.h"
#include "platform/window/message_loop.h"
#include "render/render_service.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/setting/setting_component.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int Steps = 20, Rounds = 3;

Edit::EditService& edit() {
    return System::Singleton<Edit::EditService>::get();
}

void pump() {
    QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::sendPostedEvents();
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A figure with its output and three filters, X linear over two mid-points, from frame 0 to 299.
std::shared_ptr<Edit::Object> makeObject(int layer) {
    auto object = Edit::EditCommand::createObject(edit(), Effect::BuiltinName::FigureLoad, layer, 0);
    {
        Edit::UpdateSection section(edit());
        section.layerRefresh = true;
        section.objectEvent = true;
        section.targetObject = object;
        object->end = 299;
        object->boundaries = {100, 200};
        for (Effect::EffectItem* item : object->effects.at(1)->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                number->changeMovement(Effect::findBuiltInMovement(L"直線移動"), 4);
    }
    for (const wchar_t* filter : {Effect::BuiltinName::BokashiFilter, Effect::BuiltinName::GlowFilter,
                                  Effect::BuiltinName::ColorFilter})
        Edit::EditCommand::setEffect(edit(), object, filter, nullptr, false);
    return object;
}

// Untimed: the preview's render of the last change is made and delivered before the next one.
void settle() {
    auto& worker = Render::RenderService::current()->videoWorker;
    for (int i = 0; i < 3; ++i) {
        pump();
        worker.requestWorker().waitTask();
        worker.objectWorker().waitTask();
    }
    pump();
}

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
    auto& worker = Render::RenderService::current()->videoWorker;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Steps; ++i) {
        worker.requestRenderingFrame(Render::RenderTaskType::Preview, 101,
                                     [](int, Media::RenderBuffer&, Anchor::AnchorList&) {});
        worker.requestWorker().waitTask();
        worker.objectWorker().waitTask();
    }
    times.render += seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    const auto folder = std::filesystem::temp_directory_path() / "korvel-setting-bench";
    std::filesystem::create_directories(folder);
    setenv("KORVEL2_APPDATA", folder.c_str(), 1);
    std::ofstream(folder / "screen.json")
        << R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 2400, "height": 1400, "logicalDpi": 96,)"
        << R"( "logicalBaseDpi": 96, "dpr": 1}]})";
    const std::string platform = "offscreen:configfile=" + (folder / "screen.json").string();
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    QApplication application(argc, argv);
    Platform::setMessageBoxHook([](const Platform::MessageBoxRequest& request) {
        std::fprintf(stderr, "box: %s\n", System::toUtf8(request.text).c_str());
        return Platform::IDOK;
    });
    QTimer wait;
    QObject::connect(&wait, &QTimer::timeout, [&wait] {
        if (!System::Singleton<Edit::EditService>::instance() ||
            !Component::PreviewEditComponent::current() || !Render::RenderService::current() ||
            !Component::SettingComponent::current())
            return;
        wait.stop();
        {
            Edit::UpdateSection section(edit());
            section.scene().width = 1920;
            section.scene().height = 1080;
        }
        auto a = makeObject(0);
        auto b = makeObject(1);
        // Warm-up: fonts, brushes, the driver's first programs.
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
        std::fflush(stdout);
        Platform::postQuitMessage(0);
    });
    wait.start(50);
    char name[] = "korvel2";
    char* args[] = {name, nullptr};
    const int result = App::applicationMain(1, args);
    std::filesystem::remove_all(folder);
    return result;
}
