// The object tip of the timeline on the program's main window: it shows when the pointer rests on an
// object and goes as soon as it no longer describes what lies under it — the pointer left the window,
// the object was deleted, the timeline scrolled, the frame cursor moved, the window changed its size.

#include "tests/ui/timeline/timeline_fixture.h"

#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "tests/support/ui_thread.h"
#include "window/tool_tips.h"
#include "window/window_service.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <string>

namespace {

using namespace TimelineTest;

// The pointer comes to rest on a window point (from one beside it, so the rest starts there); the
// tip's text once it shows, empty when none did.
std::wstring restAt(QPoint at) {
    Window::ToolTips::hide();
    QTest::mouseMove(mainSurface(), at + QPoint(0, 1));
    QTest::mouseMove(mainSurface(), at);
    pump();
    if (!::Test::pumpUntil([] { return Window::ToolTips::visible(); }, 3000))
        return {};
    return Window::ToolTips::text();
}

void wheelAt(QPoint at, int delta) {
    QWidget* w = mainSurface();
    QWheelEvent wheel(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}

TEST(TimelineToolTip, TheObjectTipGoesWhenItNoLongerDescribesWhatIsUnderIt) {
    runInProgram([] {
        setZoom(10000);
        // A second object far right gives the timeline room to scroll.
        addFigure(1, 3000, 3100);
        const struct {
            const char* what;
            std::function<void(const std::shared_ptr<Edit::Object>& object)> act;
        } cases[] = {
            {"the pointer left the window",
             [](const auto&) {
                 QEvent leave(QEvent::Leave);
                 QApplication::sendEvent(mainSurface(), &leave);
             }},
            {"the object was deleted",
             [](const auto& object) {
                 QTest::keyClick(mainSurface(), Qt::Key_Delete);
                 EXPECT_EQ(object->layer, -1) << "deleted by the key";
             }},
            {"the timeline scrolled",
             [](const auto&) {
                 wheelAt(areaPoint(150, 0), -120);
                 EXPECT_GT(scene().displayFrame, 0) << "scrolled by the wheel";
             }},
            {"the frame cursor moved", [](const auto&) { edit().setCurrentFrame(160); }},
            {"the window changed its size",
             [](const auto&) {
                 QWidget* frame = mainSurface()->window();
                 frame->resize(frame->width() - 40, frame->height() - 30);
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            timeline().setScroll(0, 0);
            edit().setCurrentFrame(0);
            auto object = addFigure(0, 100, 200);
            edit().setFocusObject(object);
            pump();
            ASSERT_EQ(restAt(areaPoint(150, 0)).rfind(L"図形 : ", 0), 0u) << "the object's tip";
            const Window::WindowMouse* owner = Window::ToolTips::owner();
            EXPECT_EQ(owner, &timeline().objectArea) << "the tip belongs to the object area";
            c.act(object);
            pump();
            EXPECT_FALSE(Window::ToolTips::visible());
            if (object->layer >= 0) {
                Edit::UpdateSection section(edit());
                section.layerRefresh = true;
                Edit::EditCommand::removeObject(section, object);
            }
            pump();
        }
    });
}

} // namespace
