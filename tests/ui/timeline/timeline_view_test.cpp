// Scrolling, zooming, row heights, automatic scrolling and the layer header, through Qt mouse, wheel
// and key events on the program's main window.

#include "tests/ui/timeline/timeline_fixture.h"

#include "edit/edit_hooks.h"
#include "edit/frame_zoom.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "platform/window/frame_window.h"
#include "render/render_service.h"
#include "window/window_hooks.h"
#include "window/window_service.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

namespace {

using namespace TimelineTest;

void wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* w = mainSurface();
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(w, &event);
    pump();
}

TEST(TimelineView, WheelScrollsAndZoomsAndARightDragWithCtrlZoomsAroundTheLeftEdge) {
    runInProgram([] {
        auto& t = timeline();
        addFigure(0, 0, 200000);
        setZoom(7500);
        const QPoint inside = areaPoint(0, 2, 300);
        // One notch scrolls 100 pixels' worth of frames: 1000000 / 7500 = 133.
        wheel(inside, -120);
        EXPECT_EQ(scene().displayFrame, 133);
        wheel(inside, 120);
        EXPECT_EQ(scene().displayFrame, 0);
        // Ctrl: one zoom table step, the frame under the pointer kept (within a pixel's rounding).
        t.setScroll(0, 1000);
        const int under = t.xToFrame(300);
        QTest::keyPress(mainSurface(), Qt::Key_Control);
        wheel(areaPoint(1000, 2, 300 - t.frameToX(1000)), 120, Qt::ControlModifier);
        EXPECT_EQ(scene().displayZoom.zoom, 10000);
        EXPECT_NEAR(t.xToFrame(300), under, 1);
        wheel(areaPoint(1000, 2, 300 - t.frameToX(1000)), -120, Qt::ControlModifier);
        EXPECT_EQ(scene().displayZoom.zoom, 7500);
        // A right drag with Ctrl from x 200 to x 400 of the object area doubles the zoom; the first
        // frame stays.
        setZoom(10000);
        t.setScroll(0, 500);
        QWidget* w = mainSurface();
        const QPoint press(t.objectArea.fullRect.x + 200, t.objectArea.fullRect.y + 30);
        advanceClickClock();
        QTest::mouseMove(w, press);
        QTest::mousePress(w, Qt::RightButton, Qt::ControlModifier, press);
        advanceClickClock();
        QTest::mouseMove(w, press + QPoint(200, 0));
        EXPECT_EQ(scene().displayZoom.zoom, 20000);
        EXPECT_EQ(scene().displayFrame, 500);
        QTest::mouseRelease(w, Qt::RightButton, Qt::ControlModifier, press + QPoint(200, 0));
        QTest::keyRelease(w, Qt::Key_Control);
        pump();
        EXPECT_EQ(t.objectArea.mode, 0);
    });
}

TEST(TimelineView, AMoveDraggedPastTheTopOrBottomScrollsTheLayers) {
    runInProgram([] {
        auto& t = timeline();
        t.setLayerHeight(20);
        ASSERT_EQ(t.layerHeight, 20);
        setZoom(10000);
        addFigure(60, 0, 9); // room to scroll
        const int h = t.objectArea.fullRect.h;
        struct Row {
            int y; // relative to the object area
            int scrolled;
        } rows[] = {{h - 10, 0}, {h, 0}, {h + 1, 1}, {h + 40, 2}, {-19, 0}, {-20, -1}};
        for (const auto& row : rows) {
            auto object = addFigure(10, 100, 199);
            t.setScroll(5, 0);
            pump();
            const int first = scene().displayLayer;
            ASSERT_EQ(first, 5);
            QWidget* w = mainSurface();
            const QPoint from = areaPoint(150, 10);
            advanceClickClock();
            QTest::mouseMove(w, from);
            QTest::keyPress(w, Qt::Key_Control);
            QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, from);
            advanceClickClock();
            // Straight up or down from the press: x stays.
            QTest::mouseMove(w, QPoint(from.x(), t.objectArea.fullRect.y + row.y));
            EXPECT_EQ(scene().displayLayer, first + row.scrolled) << row.y;
            QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, QPoint(from.x(), t.objectArea.fullRect.y + row.y));
            QTest::keyRelease(w, Qt::Key_Control);
            pump();
            // Take the object away again for the next row.
            {
                Edit::UpdateSection section(edit());
                section.layerRefresh = true;
                section.scene().removeObject(*object);
            }
        }
    });
}

TEST(TimelineView, TheLayerHeaderTogglesSelectsMovesAndDeletesLayers) {
    runInProgram([] {
        auto& t = timeline();
        auto& header = t.layerHeader;
        auto a = addFigure(0, 0, 9);
        auto b = addFigure(0, 20, 29);
        auto c = addFigure(1, 0, 9);
        auto d = addFigure(3, 0, 9);
        t.setScroll(0, 0);
        pump();
        QWidget* w = mainSurface();
        auto row = [&](int layer) {
            return QPoint(header.fullRect.x + 10, header.fullRect.y + (layer - scene().displayLayer) * t.layerHeight + t.layerHeight / 2);
        };
        // A click without moving toggles the layer's visibility and makes it current.
        advanceClickClock();
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, row(1));
        pump();
        EXPECT_TRUE(scene().getLayer(1).layer->hide);
        EXPECT_EQ(scene().cursorLayer, 1);
        // Ctrl+click selects the layer's objects and leaves its visibility.
        advanceClickClock();
        QTest::keyPress(w, Qt::Key_Control);
        QTest::mouseClick(w, Qt::LeftButton, Qt::ControlModifier, row(0));
        pump();
        EXPECT_TRUE(a->selected);
        EXPECT_TRUE(b->selected);
        EXPECT_FALSE(c->selected);
        EXPECT_FALSE(scene().getLayer(0).layer->hide);
        QTest::keyRelease(w, Qt::Key_Control);
        pump();
        EXPECT_FALSE(a->selected) << "releasing Ctrl ends the selection";
        // Dragging row 0 two rows down moves the layer two places, undone in one step.
        const auto record = scene().getLayer(0).layer;
        const size_t steps = undo().getHistory()->steps.size();
        advanceClickClock();
        QTest::mouseMove(w, row(0));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, row(0));
        advanceClickClock();
        QTest::mouseMove(w, row(1));
        QTest::mouseMove(w, row(2));
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, row(2));
        pump();
        EXPECT_EQ(a->layer, 2);
        EXPECT_EQ(c->layer, 0);
        EXPECT_EQ(scene().getLayer(2).layer, record);
        EXPECT_EQ(undo().getHistory()->steps.size(), steps + 1);
        undo().undo();
        EXPECT_EQ(a->layer, 0);
        EXPECT_EQ(c->layer, 1);
        EXPECT_EQ(scene().getLayer(0).layer, record);
        // The header's keys are those of the Edit menu's delete and rename commands, found through the
        // shortcut registry by their default keys.
        auto& hooks = Window::windowHooks();
        hooks.registerShortcut(L"編集:オブジェクトを削除", 0x2E, nullptr, 0, 0);
        hooks.registerShortcut(L"編集:オブジェクト名を変更", 0x71, nullptr, 0, 0);
        // Delete while the button is held on a row deletes that layer; the layers below move up.
        advanceClickClock();
        QTest::mouseMove(w, row(1));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, row(1));
        QTest::keyClick(w, Qt::Key_Delete);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, row(1));
        pump();
        EXPECT_EQ(c->layer, -1);
        EXPECT_EQ(d->layer, 2);
        undo().undo();
        EXPECT_EQ(c->layer, 1);
        EXPECT_EQ(d->layer, 3);
        // F2 while the button is held on a row renames that layer through the text dialog, one undo step.
        auto& dialog = Edit::editHooks().showTextDialog;
        const auto savedDialog = dialog;
        std::wstring asked;
        dialog = [&](const std::wstring& title, std::wstring& text) {
            asked = title + L"|" + text;
            text = L"背景";
            return true;
        };
        {
            Edit::UpdateSection section(edit());
            section.scene().getLayer(3).layer->name = L"旧名";
        }
        advanceClickClock();
        QTest::mouseMove(w, row(3));
        QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, row(3));
        QTest::keyClick(w, Qt::Key_F2);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, row(3));
        pump();
        dialog = savedDialog;
        EXPECT_EQ(asked, L"レイヤー名を変更|旧名");
        EXPECT_EQ(scene().getLayer(3).layer->name, L"背景");
        undo().undo();
        EXPECT_EQ(scene().getLayer(3).layer->name, L"旧名");
        // Insert on layer 1: layers 1 and below move down, an empty default layer at 1.
        header.insertLayer(1);
        EXPECT_EQ(c->layer, 2);
        EXPECT_EQ(d->layer, 4);
        EXPECT_TRUE(scene().getLayer(1).layer->isDefault());
        EXPECT_EQ(a->layer, 0);
    });
}

// The window made again floating and docked again keeps its settings and its view.
TEST(TimelineView, FloatsAndDocksAgainWithItsSettings) {
    runInProgram([] {
        timeline().tempoGrid = 1;
        timeline().displayWaveform = 0;
        setZoom(3000);
        ASSERT_TRUE(timeline().setFloating(true));
        pump();
        ASSERT_NE(Component::EditComponent::current(), nullptr);
        EXPECT_TRUE(timeline().isFloating());
        EXPECT_EQ(timeline().tempoGrid, 1);
        EXPECT_EQ(timeline().displayWaveform, 0);
        EXPECT_EQ(scene().displayZoom.zoom, 3000);
        EXPECT_GT(timeline().objectArea.fullRect.w, 0);
        ASSERT_TRUE(timeline().setFloating(false));
        pump();
        EXPECT_FALSE(timeline().isFloating());
        EXPECT_EQ(timeline().tempoGrid, 1);
        EXPECT_EQ(timeline().displayWaveform, 0);
        EXPECT_EQ(scene().displayZoom.zoom, 3000);
    });
}

TEST(TimelineView, AWindowMadeTallerWhilePlayingKeepsPlaying) {
    runInProgram([] {
        setZoom(10000);
        addFigure(0, 0, 2999);
        auto& player = Render::RenderService::current()->player;
        player.play(false);
        pump();
        ASSERT_TRUE(player.isPlaying());
        const int rows = timeline().visibleLayerCount;
        const auto window = Window::WindowService::current()->mainWindow;
        const Platform::Rect r = Platform::windowRect(window);
        Platform::moveWindow(window, r.left, r.top, r.width(), r.height() + 300);
        pump();
        timeline().procPaint();
        pump();
        EXPECT_GT(timeline().visibleLayerCount, rows) << "the rows grew";
        EXPECT_GT(timeline().visibleLayerCount, scene().getLayerCount()) << "rows past the last layer list";
        EXPECT_TRUE(player.isPlaying());
        player.stop(false);
        pump();
    });
}

} // namespace
