// One cursor step inside the program made by its entry function (offscreen Qt, Mesa) with every window
// client the window service has registered shown: the timeline, the preview, the object setting
// window and every side panel, each following the frame through its listeners and painting. The
// focus object is a figure with its output and three filters, its X moving linearly over two
// mid-points; the step crosses a section point. The anchor is a bare type-1 render of the frame on
// the render worker in the same run, in alternating rounds; the ratio is the step time over the render
// time. The preview's own render of each step is waited for outside the timed part. The windows shown
// are listed, so a panel added later is measured and named without a change here.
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
#include "window/window_service.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Steps = 20, Rounds = 3;

Edit::EditService& edit() { return System::Singleton<Edit::EditService>::get(); }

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
    auto& worker = Render::RenderService::current()->videoWorker;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Steps; ++i) {
        worker.requestRenderingFrame(Render::RenderTaskType::Preview, i % 2 ? 99 : 101,
                                     [](int, Media::RenderBuffer&, Anchor::AnchorList&) {});
        worker.requestWorker().waitTask();
        worker.objectWorker().waitTask();
    }
    times.render += seconds(start);
}

} // namespace

int main(int argc, char** argv) {
    const auto folder = std::filesystem::temp_directory_path() / "korvel-side-panels-bench";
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
        if (!System::Singleton<Edit::EditService>::instance() || !Component::PreviewEditComponent::current() ||
            !Render::RenderService::current() || !Window::WindowService::current())
            return;
        wait.stop();
        {
            Edit::UpdateSection section(edit());
            section.scene().width = 1920;
            section.scene().height = 1080;
        }
        auto focus = makeObject(0);
        makeObject(1);
        edit().setFocusObject(focus);
        const std::vector<std::wstring> shown = showEveryWindow();
        // Warm-up: fonts, brushes, the driver's first programs.
        Times warm;
        stepRound(warm);
        renderRound(warm);
        Times times;
        for (int round = 0; round < Rounds; ++round) {
            stepRound(times);
            renderRound(times);
        }
        const double n = Steps * Rounds;
        std::printf("windows shown (%zu):", shown.size());
        for (const auto& title : shown)
            std::printf(" [%s]", System::toUtf8(title).c_str());
        std::printf("\n");
        const std::vector<std::wstring> hidden = hiddenWindows();
        if (!hidden.empty()) {
            std::printf("hidden again by a tab group (%zu):", hidden.size());
            for (const auto& title : hidden)
                std::printf(" [%s]", System::toUtf8(title).c_str());
            std::printf("\n");
        }
        std::printf("1920 x 1080 frame, %d steps each\n", Steps * Rounds);
        std::printf("cursor step, every window shown: %.2f ms\n", 1000 * times.step / n);
        std::printf("bare type-1 render of the frame: %.2f ms\n", 1000 * times.render / n);
        std::printf("cursor step / render: %.2f\n", times.step / times.render);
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
