/*
 * Helpers for the preview window tests: finding an effect item by label, sending a mouse move
 * straight to a widget, making a project with the scene dialog skipped, and running the whole
 * program with a body queued on its event loop, then a quit request.
 */
#include "tests/ui/preview/preview_window.h"

#include "app/entry.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "effect/effect_base.h"
#include "platform/window/message_loop.h"
#include "tests/ui/timeline/timeline_fixture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

namespace PreviewTest {

Effect::EffectItem* findItem(const Edit::Object& object, const wchar_t* label) {
    for (const auto& effect : object.effects)
        for (Effect::EffectItem* item : effect->items)
            if (item->label == label)
                return item;
    return nullptr;
}

void mouseMove(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers) {
    // A move has no changed button (NoButton), but Qt::LeftButton in the held-buttons set makes it
    // read as a drag.
    QMouseEvent event(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

bool newProject640x360(Edit::EditService& edit) {
    auto& dialog = Edit::editHooks().showSceneDialog;
    const auto saved = dialog;
    dialog = [](auto&&...) { return true; };
    const bool created = edit.createProject(640, 360, 30, 1, 44100, {0, 0, 0, 1});
    dialog = saved;
    return created;
}

int runProgram(const std::function<void()>& body) {
    TimelineTest::resetSettingsFile();
    // A zero-delay timer fires only once applicationMain's loop is running, so body sees the main
    // window up.
    QTimer::singleShot(0, [body] {
        body();
        Platform::postQuitMessage(0);
    });
    char name[] = "korvel2";
    // argv is null-terminated like main's, and its strings are writable arrays since the entry
    // takes char*.
    char* argv[] = {name, nullptr};
    return App::applicationMain(1, argv);
}

} // namespace PreviewTest
