#pragma once
// What the benchmarks of the whole program share: the program made by its entry function in a
// settings folder of its own on a 2400 x 1400 offscreen screen, a body run once its windows and
// render workers exist, and the scene and timing pieces they measure with. UI thread only.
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

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace Bench {

inline Edit::EditService& edit() {
    return System::Singleton<Edit::EditService>::get();
}

inline void pump() {
    QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::sendPostedEvents();
}

inline double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A figure with its output and three filters, X linear over two mid-points, from frame 0 to 299.
inline std::shared_ptr<Edit::Object> filteredFigure(int layer) {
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
inline void settle() {
    auto& worker = Render::RenderService::current()->videoWorker;
    for (int i = 0; i < 3; ++i) {
        pump();
        worker.requestWorker().waitTask();
        worker.objectWorker().waitTask();
    }
    pump();
}

// A bare type-1 render of frame on the render worker, waited for.
inline void renderFrame(int frame) {
    auto& worker = Render::RenderService::current()->videoWorker;
    worker.requestRenderingFrame(Render::RenderTaskType::Preview, frame,
                                 [](int, Media::RenderBuffer&, Anchor::AnchorList&) {});
    worker.requestWorker().waitTask();
    worker.objectWorker().waitTask();
}

// Runs the program in the settings folder folderName under the temporary folder (removed at the end);
// body runs once the edit service, the preview, the render service and ready() are there, on a
// 1920 x 1080 scene, and the program ends after it. Message boxes are printed and answered.
inline int runProgram(int argc, char** argv, const char* folderName, const std::function<bool()>& ready,
                      const std::function<void()>& body) {
    const auto folder = std::filesystem::temp_directory_path() / folderName;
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
    QObject::connect(&wait, &QTimer::timeout, [&] {
        if (!System::Singleton<Edit::EditService>::instance() ||
            !Component::PreviewEditComponent::current() || !Render::RenderService::current() || !ready())
            return;
        wait.stop();
        {
            Edit::UpdateSection section(edit());
            section.scene().width = 1920;
            section.scene().height = 1080;
        }
        body();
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

} // namespace Bench
