// Moving objects on the timeline with the mouse, as a user does it on the program's main window.

#include "tests/ui/timeline/timeline_fixture.h"

#include "core/event_service.h"
#include "edit/frame_zoom.h"
#include "edit/object.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"

#include <QTest>

namespace {

using namespace TimelineTest;

size_t undoSteps() { return undo().getHistory() ? undo().getHistory()->steps.size() : 0; }

// A drag of the object under from by dx pixels with Ctrl held (a press on an object with Ctrl always
// moves it, whatever part of it is under the pointer: a 10-pixel object has no body region).
void ctrlDrag(QPoint from, int dx) {
    QWidget* w = mainSurface();
    advanceClickClock();
    QTest::mouseMove(w, from);
    QTest::keyPress(w, Qt::Key_Control);
    QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, from);
    // Held a moment: a move shorter than the drag distance then starts the drag too.
    advanceClickClock();
    QTest::mouseMove(w, from + QPoint(dx, 0));
    QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, from + QPoint(dx, 0));
    QTest::keyRelease(w, Qt::Key_Control);
    pump();
}

TEST(TimelineDrag, AnObjectDraggedTowardItsNeighbourLandsOnTheNearerFreePlaceAsOneUndoStep) {
    runInProgram([] {
        auto& t = timeline();
        edit().layerObjectMoveSnap = 0;
        {
            Edit::UpdateSection section(edit());
            section.scene().width = 64;
            section.scene().height = 48;
        }
        setZoom(10000);
        auto moved = addFigure(0, 0, 9);
        auto neighbour = addFigure(0, 15, 24, {0, 0, 255});
        scene().cursorFrame = 12;
        t.setScroll(0, 0);
        pump();
        ASSERT_EQ(scene().displayZoom.zoom, 10000);
        ASSERT_GT(t.objectArea.fullRect.w, 100);
        ASSERT_GT(t.objectArea.fullRect.h, t.layerHeight);
        const auto empty = renderCentre(12);
        EXPECT_LT(empty[0], 0.5f) << "nothing at frame 12 before the move";

        int objectEvents = 0;
        auto* events = Event::EventService::current();
        events->addListener(events->objectEvent, &objectEvents, [&](std::shared_ptr<Edit::Object>) { ++objectEvents; });
        const size_t stepsBefore = undoSteps();
        ctrlDrag(areaPoint(4, 0), 8);
        EXPECT_EQ(moved->start, 5);
        EXPECT_EQ(moved->end, 14);
        EXPECT_EQ(moved->layer, 0);
        EXPECT_EQ(neighbour->start, 15);
        EXPECT_EQ(objectEvents, 1);
        EXPECT_EQ(undoSteps(), stepsBefore + 1);
        const auto red = renderCentre(12);
        EXPECT_GT(red[0], 0.9f);
        EXPECT_LT(red[1], 0.1f);
        EXPECT_LT(red[2], 0.1f);
        EXPECT_GT(red[3], 0.9f);

        undo().undo();
        EXPECT_EQ(moved->start, 0);
        EXPECT_EQ(moved->end, 9);
        undo().redo();
        EXPECT_EQ(moved->start, 5);
        EXPECT_EQ(moved->end, 14);
        undo().undo();
        ASSERT_EQ(moved->start, 0);

        // 18 pixels: the place past the neighbour (7 frames off) is nearer than the one before it (13).
        t.refreshView(-1);
        ctrlDrag(areaPoint(4, 0), 18);
        EXPECT_EQ(moved->start, 25);
        EXPECT_EQ(moved->end, 34);
        EXPECT_EQ(neighbour->start, 15);
        events->removeListener(&objectEvents);
    });
}

} // namespace

namespace {

// Arrow keys held during a move near the last frame a project file may hold: the end stops there, so
// the saved project loads again.
TEST(TimelineDrag, AMoveStopsAtTheLastFrameAFileMayHold) {
    runInProgram([] {
        constexpr int Last = 0x3FFFFFFF;
        auto& t = timeline();
        auto object = addFigure(0, Last - 9, Last - 2);
        setZoom(10000);
        t.setScroll(0, Last - 100);
        pump();
        ASSERT_GE(t.frameToX(Last - 5), 0);
        ASSERT_LT(t.frameToX(Last + 1), t.objectArea.fullRect.w);
        QWidget* w = mainSurface();
        const QPoint at = areaPoint(Last - 5, 0);
        advanceClickClock();
        QTest::mouseMove(w, at);
        QTest::keyPress(w, Qt::Key_Control);
        QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, at);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(w, Qt::Key_Right);
        QTest::mouseRelease(w, Qt::LeftButton, Qt::ControlModifier, at);
        QTest::keyRelease(w, Qt::Key_Control);
        pump();
        EXPECT_EQ(object->end, Last);
        EXPECT_EQ(object->start, Last - 7);
    });
}

} // namespace
