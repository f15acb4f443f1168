// The object setting window's top bar on the program's main window, used with the mouse: scrubbing
// and pressing section points on the gauge, the wheel, the gauge's menu and a click on a section
// anchor in the preview.

#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effect/anchor_list.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "media/render_target_window.h"
#include "platform/window/menu.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/preview/preview_window.h"
#include "tests/ui/setting/setting_fixture.h"
#include "tests/ui/setting/setting_input.h"
#include "ui/preview/preview_control.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_header.h"
#include "window/window_service.h"

#include <QColor>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

Component::SettingHeader& header() {
    auto* bar = dynamic_cast<Component::SettingHeader*>(window().header.get());
    if (!bar)
        throw std::runtime_error("no top bar");
    return *bar;
}

Control::SettingHeaderGaugeControl& gauge() { return header().gauge; }

// The main window point at gauge x on the middle of its track.
QPoint gaugePoint(int x) { return {gauge().fullRect.x + x, gauge().fullRect.y + gauge().fullRect.h / 2}; }

int cursor() { return scene().cursorFrame; }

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

// The command of the item with that caption in menu or its submenus, -1 when none.
int findCommand(Platform::MenuHandle menu, const std::wstring& caption) {
    for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
        if (const auto sub = Platform::subMenu(menu, i)) {
            if (const int id = findCommand(sub, caption); id > 0)
                return id;
            continue;
        }
        std::wstring text;
        if (Platform::menuItemTextByPosition(menu, i, text) && text == caption)
            return Platform::menuItemId(menu, i);
    }
    return -1;
}

// The gauge's menu opened at gauge x; choose is called with it and returns the command (0: none).
void gaugeMenu(int x, const std::function<int(Platform::MenuHandle)>& choose) { contextMenu(gaugePoint(x), choose); }

TEST(SettingGauge, PressDragWheelAndMenuOnTheMainWindow) {
    runInProgram([] {
        const auto& r = window().rect;
        const auto& b = header().fullRect;
        ASSERT_GT(gauge().fullRect.w, 80) << "window " << r.x << "," << r.y << " " << r.w << "x" << r.h << " bar " << b.x
                                           << "," << b.y << " " << b.w << "x" << b.h << " gauge " << gauge().fullRect.x
                                           << " " << gauge().fullRect.w;
        ASSERT_TRUE(gauge().visible);
        const int h = gauge().fullRect.h;
        EXPECT_EQ(gauge().bandHeight, static_cast<int>(std::lround(h * 0.125)) + 2);
        EXPECT_EQ(gauge().margin, static_cast<int>(std::lround(h * 0.25)));
        gauge().updateTrackSize();
        const int m = gauge().margin, tw = gauge().trackWidth;
        ASSERT_EQ(tw, gauge().fullRect.w - 2 * m);
        ASSERT_GE(tw, 60);

        // One frame a pixel: the object is as long as the track.
        const int start = 100, end = start + tw - 1;
        const auto object = addFigure(0, start, end);
        Edit::EditCommand::createSection(edit(), object, start + 30);
        show(object, start);
        ASSERT_EQ(gauge().object, object.get());
        EXPECT_EQ(gauge().startFrame, start);
        EXPECT_EQ(gauge().length, tw);
        EXPECT_TRUE(header().presetButton.enabled);

        // A press scrubs to the frame under the pointer.
        clickAt(gaugePoint(m + 20));
        EXPECT_EQ(cursor(), start + 20);
        // A press 5 pixels right or left of the mid-point goes to the mid-point; 9 pixels away scrubs.
        const int mid = m + 30;
        for (const auto& [dx, frame] : std::vector<std::pair<int, int>>{{5, 30}, {-5, 30}, {8, 30}, {9, 39}, {-9, 21}}) {
            clickAt(gaugePoint(mid + dx));
            EXPECT_EQ(cursor(), start + frame) << "dx " << dx;
        }
        // The end point (end + 1) is pressed as the last frame.
        clickAt(gaugePoint(m + tw + 2));
        EXPECT_EQ(cursor(), end);

        // A drag from the mid-point moves the cursor, never the point; no undo step.
        const size_t steps = undoSteps();
        advanceClickClock();
        QTest::mouseMove(mainSurface(), gaugePoint(mid));
        QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, gaugePoint(mid));
        for (int i = 1; i <= 4; ++i)
            moveHolding(gaugePoint(mid + 7 * i), Qt::LeftButton, Qt::NoModifier);
        QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, gaugePoint(mid + 28));
        pump();
        EXPECT_EQ(cursor(), start + 58);
        EXPECT_EQ(object->boundaries, std::vector<int32_t>{30});
        EXPECT_EQ(undoSteps(), steps);

        // The wheel steps the cursor inside the object: down a frame later, up a frame earlier, a
        // cursor before the object jumps to its start.
        wheelAt(gaugePoint(m + 30), -120);
        EXPECT_EQ(cursor(), start + 59);
        wheelAt(gaugePoint(m + 30), 120);
        wheelAt(gaugePoint(m + 30), 120);
        EXPECT_EQ(cursor(), start + 57);
        edit().setCurrentFrame(10);
        pump();
        wheelAt(gaugePoint(m + 30), 120);
        EXPECT_EQ(cursor(), start);

        // The menu: delete is off at the start point, add makes a point at the cursor (one step).
        edit().setCurrentFrame(start + 20);
        pump();
        gaugeMenu(m + 50, [](Platform::MenuHandle menu) {
            EXPECT_EQ(itemPosition(menu, L"カーソル位置に中間点を追加"), 0);
            EXPECT_TRUE(Platform::isMenuItemEnabledByPosition(menu, 0));
            EXPECT_FALSE(Platform::isMenuItemEnabledByPosition(menu, itemPosition(menu, L"中間点を削除")));
            EXPECT_TRUE(Platform::isMenuItemEnabledByPosition(menu, itemPosition(menu, L"中間点を均等配置")));
            EXPECT_GE(itemPosition(menu, L"オプション"), 0);
            return itemId(menu, L"カーソル位置に中間点を追加");
        });
        EXPECT_EQ(object->boundaries, (std::vector<int32_t>{20, 30}));
        EXPECT_EQ(undoSteps(), steps + 1);
        Edit::EditCommand::createSection(edit(), object, start + 40);
        ASSERT_EQ(object->boundaries, (std::vector<int32_t>{20, 30, 40}));

        // Spread evenly: offsets i * length / 4, one step, undone by Ctrl+Z.
        gaugeMenu(m + 50, [](Platform::MenuHandle menu) { return itemId(menu, L"中間点を均等配置"); });
        EXPECT_EQ(object->boundaries,
                  (std::vector<int32_t>{static_cast<int32_t>(tw / 4), static_cast<int32_t>(2 * tw / 4),
                                        static_cast<int32_t>(3 * tw / 4)}));
        EXPECT_EQ(undoSteps(), steps + 3);
        undoKey();
        EXPECT_EQ(object->boundaries, (std::vector<int32_t>{20, 30, 40}));

        // Delete is on at a mid-point and removes the shown point.
        edit().setCurrentFrame(start + 30);
        pump();
        ASSERT_EQ(window().shownPoint, 2);
        gaugeMenu(m + 50, [](Platform::MenuHandle menu) {
            EXPECT_TRUE(Platform::isMenuItemEnabledByPosition(menu, itemPosition(menu, L"中間点を削除")));
            return itemId(menu, L"中間点を削除");
        });
        EXPECT_EQ(object->boundaries, (std::vector<int32_t>{20, 40}));

        // The add-filter button lists the filters; the one chosen goes to the end of the chain.
        const size_t effects = object->effects.size();
        bool listed = false;
        Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
            const int id = findCommand(menu, L"ぼかし");
            listed = id > 0;
            return std::max(id, 0);
        });
        click(header().addFilterButton);
        Platform::setPopupMenuHook(nullptr);
        pump();
        EXPECT_TRUE(listed);
        ASSERT_EQ(object->effects.size(), effects + 1);
        EXPECT_EQ(std::wstring(object->effects.back()->name), L"ぼかし");

        // Without an object: no gauge object, buttons off, placeholder; presses do nothing.
        edit().setFocusObject(nullptr);
        pump();
        EXPECT_EQ(gauge().object, nullptr);
        EXPECT_FALSE(header().presetButton.enabled);
        EXPECT_FALSE(header().addFilterButton.enabled);
        const int before = cursor();
        clickAt(gaugePoint(m + 5));
        EXPECT_EQ(cursor(), before);
    });
}

// The colour the window drew at gauge point (x, y).
QRgb gaugePixel(int x, int y) {
    const QImage image = Window::WindowService::current()->windowTarget->image();
    return QColor(image.pixel(gauge().fullRect.x + x, gauge().fullRect.y + y)).rgb();
}

// Section view mode 2 marks the cursor's section and puts a triangle at both of its points; mode 0
// marks only the section under the pointer and puts one triangle. A point's tooltip gives its time
// and its time from the object's start.
TEST(SettingGauge, ViewModesMarkTheirSectionsAndPointsTellTheirTimes) {
    runInProgram([] {
        gauge().updateTrackSize();
        const int m = gauge().margin, tw = gauge().trackWidth;
        ASSERT_GE(tw, 60);
        const int start = 300;
        const auto object = addFigure(0, start, start + tw - 1); // one frame a pixel
        Edit::EditCommand::createSection(edit(), object, start + 20);
        Edit::EditCommand::createSection(edit(), object, start + 40);
        QTest::mouseMove(mainSurface(), QPoint(5, 5));
        // The cursor moves while nothing is shown; the gauge then shows the object at that frame.
        edit().setFocusObject(nullptr);
        edit().setCurrentFrame(start + 30);
        pump();
        edit().setFocusObject(object);
        pump();
        EXPECT_EQ(gauge().currentFrame, start + 30);
        auto& w = window();
        ASSERT_EQ(w.sectionViewMode, 2);
        ASSERT_EQ(w.shownPoint, 1);
        ASSERT_EQ(gauge().hoveredSection, -1);
        const int track = gauge().topMargin + (gauge().bandHeight + gauge().trackHeight) / 2;
        const int band = gauge().topMargin + 2;
        const QRgb marked = gaugePixel(m + 25, track);
        const QRgb secondTriangle = gaugePixel(m + 40, band);
        const QRgb firstTriangle = gaugePixel(m + 20, band);

        w.sectionViewMode = 0;
        w.refreshSettings();
        pump();
        gauge().procPaint();
        EXPECT_EQ(w.shownPoint, 1);
        EXPECT_NE(gaugePixel(m + 25, track), marked);
        EXPECT_NE(gaugePixel(m + 40, band), secondTriangle);
        EXPECT_EQ(gaugePixel(m + 20, band), firstTriangle);
        // The pointer over the section marks it in mode 0.
        QTest::mouseMove(mainSurface(), gaugePoint(m + 33));
        pump();
        EXPECT_EQ(gauge().hoveredSection, 1);
        EXPECT_EQ(gaugePixel(m + 25, track), marked);
        QTest::mouseMove(mainSurface(), QPoint(5, 5));
        pump();
        EXPECT_EQ(gauge().hoveredSection, -1);

        // The pointer on a point: hovered, with its tooltip (30 fps: frame 320 is 10.66 s, 20 frames
        // after the start 0.66 s).
        ASSERT_EQ(scene().rate, 30);
        ASSERT_EQ(scene().scale, 1);
        QTest::mouseMove(mainSurface(), gaugePoint(m + 22));
        pump();
        EXPECT_EQ(gauge().hoveredPoint, 1);
        EXPECT_EQ(gauge().pointToolTip(1), L"00:00:10.66 ( 00:00.66 )");
        EXPECT_EQ(gauge().pointToolTip(0), L"00:00:10.00 ( 00:00.00 )");

        // A top bar button looks as before once the pointer has passed over it.
        const auto& button = header().presetButton.fullRect;
        const auto picture = [&] {
            return Window::WindowService::current()->windowTarget->image().copy(button.x, button.y, button.w, button.h);
        };
        const QImage before = picture();
        QTest::mouseMove(mainSurface(), QPoint(button.x + button.w / 2, button.y + button.h / 2));
        pump();
        EXPECT_NE(picture(), before) << "no hover look";
        QTest::mouseMove(mainSurface(), QPoint(5, 5));
        pump();
        EXPECT_EQ(picture(), before);

        w.sectionViewMode = 2;
        w.refreshSettings();
    });
}

// The anchor of section point section of object in the preview, null while not on show.
Anchor::AnchorItem* sectionAnchor(const Edit::Object& object, int32_t section) {
    auto* preview = Component::PreviewEditComponent::current();
    if (!preview)
        return nullptr;
    for (auto& item : preview->preview.video.displayed.items)
        if (item->object.get() == &object && item->kind == Anchor::KindOutline && item->section == section &&
            !item->screenPoints.empty())
            return item.get();
    return nullptr;
}

QPoint anchorPoint(const Anchor::AnchorItem& item) {
    const auto& video = Component::PreviewEditComponent::current()->preview.video;
    return {video.fullRect.x + static_cast<int>(std::lround(item.screenData.x)),
            video.fullRect.y + static_cast<int>(std::lround(item.screenData.y))};
}

// A click on the anchor of a section point in the preview selects that point's section in the
// window (shown and active point, the gauge's frame); the cursor stays.
TEST(SettingGauge, AClickOnASectionAnchorInThePreviewSelectsItsSection) {
    runInProgram([] {
        {
            Edit::UpdateSection section(edit());
            section.sceneEvent = true;
            section.sceneId = section.scene().id;
            section.scene().width = 640;
            section.scene().height = 360;
        }
        // A square moving from X -250 to X -50, with a mid-point at frame 40 (X -150 there).
        const auto square = Edit::EditCommand::createObject(edit(), L"図形", 0, 0, [](const auto& object, auto&) {
            PreviewTest::findItem(*object, L"図形の種類")->fromString("四角形");
            PreviewTest::findItem(*object, L"X")->fromString("-250,-50,直線移動,0");
        });
        ASSERT_TRUE(square);
        {
            Edit::UpdateSection section(edit());
            section.targetObject = square;
            section.objectEvent = true;
            square->end = 99;
        }
        Edit::EditCommand::createSection(edit(), square, 40);
        ASSERT_EQ(square->boundaries, std::vector<int32_t>{40});
        edit().setFocusObject(square);
        edit().setCurrentFrame(0);
        pump();
        auto& w = window();
        ASSERT_EQ(w.focusObject, square);
        ASSERT_EQ(w.sectionViewMode, 2);
        ASSERT_EQ(w.shownPoint, 0);
        ASSERT_TRUE(::Test::pumpUntil([&] { return sectionAnchor(*square, 1) && sectionAnchor(*square, 2); }, 60000))
            << "no section anchors on show";

        clickAt(anchorPoint(*sectionAnchor(*square, 1)));
        EXPECT_EQ(w.shownPoint, 1);
        EXPECT_EQ(w.activePoint, 1);
        EXPECT_EQ(gauge().currentFrame, 40);
        EXPECT_EQ(cursor(), 0);

        // The end point (frame 99): the last section, its end the active point.
        ASSERT_TRUE(::Test::pumpUntil([&] { return sectionAnchor(*square, 2) != nullptr; }));
        clickAt(anchorPoint(*sectionAnchor(*square, 2)));
        EXPECT_EQ(w.shownPoint, 1);
        EXPECT_EQ(w.activePoint, 2);
        EXPECT_EQ(gauge().currentFrame, 99);

        ASSERT_TRUE(::Test::pumpUntil([&] { return sectionAnchor(*square, 0) != nullptr; }));
        clickAt(anchorPoint(*sectionAnchor(*square, 0)));
        EXPECT_EQ(w.shownPoint, 0);
        EXPECT_EQ(w.activePoint, 0);
        EXPECT_EQ(gauge().currentFrame, 0);
        EXPECT_EQ(cursor(), 0);
    });
}

} // namespace
