// The object setting window's top bar on the program's main window, used with the mouse: scrubbing
// and pressing section points on the gauge, the wheel, the gauge's menu and a click on a section
// anchor in the preview.

#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/anchor_list.h"
#include "platform/window/menu.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/timeline/timeline_fixture.h"
#include "ui/preview/preview_control.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_header.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace TimelineTest;

Component::SettingComponent& window() {
    auto* w = Component::SettingComponent::current();
    if (!w)
        throw std::runtime_error("no object setting window");
    return *w;
}

Component::SettingHeader& header() {
    auto* bar = dynamic_cast<Component::SettingHeader*>(window().header.get());
    if (!bar)
        throw std::runtime_error("no top bar");
    return *bar;
}

Control::SettingHeaderGaugeControl& gauge() { return header().gauge; }

// The main window point at gauge x on the middle of its track.
QPoint gaugePoint(int x) { return {gauge().fullRect.x + x, gauge().fullRect.y + gauge().fullRect.h / 2}; }

size_t undoSteps() { return undo().getHistory() ? undo().getHistory()->steps.size() : 0; }

int cursor() { return scene().cursorFrame; }

void click(QPoint at) {
    advanceClickClock();
    QTest::mouseMove(mainSurface(), at);
    QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
    pump();
}

void wheelAt(QPoint at, int delta) {
    QWheelEvent event(QPointF(at), mainSurface()->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(mainSurface(), &event);
    pump();
}

// Shows object in the window with the cursor at frame.
void show(const std::shared_ptr<Edit::Object>& object, int frame) {
    edit().setFocusObject(object);
    edit().setCurrentFrame(frame);
    pump();
    header().procPaint();
    pump();
}

// The gauge's menu opened at gauge x; choose is called with it and returns the command (0: none).
void gaugeMenu(int x, const std::function<int(Platform::MenuHandle)>& choose) { contextMenu(gaugePoint(x), choose); }

TEST(SettingGauge, PressDragWheelAndMenuOnTheMainWindow) {
    runInProgram([] {
        ASSERT_GT(gauge().fullRect.w, 120) << "the setting window is not on show";
        ASSERT_TRUE(gauge().visible);
        const int h = gauge().fullRect.h;
        EXPECT_EQ(gauge().bandHeight, static_cast<int>(std::lround(h * 0.125)) + 2);
        EXPECT_EQ(gauge().margin, static_cast<int>(std::lround(h * 0.25)));
        gauge().updateTrackSize();
        const int m = gauge().margin, tw = gauge().trackWidth;
        ASSERT_EQ(tw, gauge().fullRect.w - 2 * m);

        // One frame a pixel: the object is as long as the track.
        const int start = 100, end = start + tw - 1;
        const auto object = addFigure(0, start, end);
        Edit::EditCommand::createSection(edit(), object, start + 50);
        show(object, start);
        ASSERT_EQ(gauge().object, object.get());
        EXPECT_EQ(gauge().startFrame, start);
        EXPECT_EQ(gauge().length, tw);
        EXPECT_TRUE(header().presetButton.enabled);

        // A press scrubs to the frame under the pointer.
        click(gaugePoint(m + 20));
        EXPECT_EQ(cursor(), start + 20);
        // A press 5 pixels right or left of the mid-point goes to the mid-point; 9 pixels away scrubs.
        const int mid = m + 50;
        for (const auto& [dx, frame] : std::vector<std::pair<int, int>>{{5, 50}, {-5, 50}, {8, 50}, {9, 59}, {-9, 41}}) {
            click(gaugePoint(mid + dx));
            EXPECT_EQ(cursor(), start + frame) << "dx " << dx;
        }
        // The end point (end + 1) is pressed as the last frame.
        click(gaugePoint(m + tw + 2));
        EXPECT_EQ(cursor(), end);

        // A drag from the mid-point moves the cursor, never the point; no undo step.
        const size_t steps = undoSteps();
        advanceClickClock();
        QTest::mouseMove(mainSurface(), gaugePoint(mid));
        QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, gaugePoint(mid));
        for (int i = 1; i <= 4; ++i)
            moveHolding(gaugePoint(mid + 10 * i), Qt::LeftButton, Qt::NoModifier);
        QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, gaugePoint(mid + 40));
        pump();
        EXPECT_EQ(cursor(), start + 90);
        EXPECT_EQ(object->boundaries, std::vector<int32_t>{50});
        EXPECT_EQ(undoSteps(), steps);

        // The wheel steps the cursor inside the object: down a frame later, up a frame earlier, a
        // cursor before the object jumps to its start.
        wheelAt(gaugePoint(m + 30), -120);
        EXPECT_EQ(cursor(), start + 91);
        wheelAt(gaugePoint(m + 30), 120);
        wheelAt(gaugePoint(m + 30), 120);
        EXPECT_EQ(cursor(), start + 89);
        edit().setCurrentFrame(10);
        pump();
        wheelAt(gaugePoint(m + 30), 120);
        EXPECT_EQ(cursor(), start);

        // The menu: delete is off at the start point, add makes a point at the cursor (one step).
        edit().setCurrentFrame(start + 20);
        pump();
        gaugeMenu(m + 70, [](Platform::MenuHandle menu) {
            EXPECT_EQ(itemPosition(menu, L"カーソル位置に中間点を追加"), 0);
            EXPECT_TRUE(Platform::isMenuItemEnabledByPosition(menu, 0));
            EXPECT_FALSE(Platform::isMenuItemEnabledByPosition(menu, itemPosition(menu, L"中間点を削除")));
            EXPECT_TRUE(Platform::isMenuItemEnabledByPosition(menu, itemPosition(menu, L"中間点を均等配置")));
            EXPECT_GE(itemPosition(menu, L"オプション"), 0);
            return itemId(menu, L"カーソル位置に中間点を追加");
        });
        EXPECT_EQ(object->boundaries, (std::vector<int32_t>{20, 50}));
        EXPECT_EQ(undoSteps(), steps + 1);
        Edit::EditCommand::createSection(edit(), object, start + 60);
        ASSERT_EQ(object->boundaries, (std::vector<int32_t>{20, 50, 60}));

        // Spread evenly: offsets i * length / 4, one step, undone by Ctrl+Z.
        gaugeMenu(m + 70, [](Platform::MenuHandle menu) { return itemId(menu, L"中間点を均等配置"); });
        EXPECT_EQ(object->boundaries,
                  (std::vector<int32_t>{static_cast<int32_t>(tw / 4), static_cast<int32_t>(2 * tw / 4),
                                        static_cast<int32_t>(3 * tw / 4)}));
        EXPECT_EQ(undoSteps(), steps + 3);
        QTest::keyClick(mainSurface(), Qt::Key_Z, Qt::ControlModifier);
        pump();
        EXPECT_EQ(object->boundaries, (std::vector<int32_t>{20, 50, 60}));

        // Delete is on at a mid-point and removes the shown point.
        edit().setCurrentFrame(start + 50);
        pump();
        ASSERT_EQ(window().shownPoint, 2);
        gaugeMenu(m + 70, [](Platform::MenuHandle menu) {
            EXPECT_TRUE(Platform::isMenuItemEnabledByPosition(menu, itemPosition(menu, L"中間点を削除")));
            return itemId(menu, L"中間点を削除");
        });
        EXPECT_EQ(object->boundaries, (std::vector<int32_t>{20, 60}));

        // Without an object: no gauge object, buttons off, placeholder; presses do nothing.
        edit().setFocusObject(nullptr);
        pump();
        EXPECT_EQ(gauge().object, nullptr);
        EXPECT_FALSE(header().presetButton.enabled);
        EXPECT_FALSE(header().addFilterButton.enabled);
        const int before = cursor();
        click(gaugePoint(m + 5));
        EXPECT_EQ(cursor(), before);
    });
}

} // namespace
