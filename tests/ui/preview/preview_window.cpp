#include "tests/ui/preview/preview_window.h"

#include "app/entry.h"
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
    QMouseEvent event(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                      modifiers);
    QApplication::sendEvent(widget, &event);
}

int runProgram(const std::function<void()>& body) {
    TimelineTest::resetSettingsFile();
    QTimer::singleShot(0, [body] {
        body();
        Platform::postQuitMessage(0);
    });
    char name[] = "korvel2";
    char* argv[] = {name, nullptr};
    return App::applicationMain(1, argv);
}

} // namespace PreviewTest
