// Snapping, rubber-band selection and section points through Qt mouse events on the main window.

#include "tests/ui/timeline/timeline_fixture.h"

#include "edit/object.h"
#include "edit/update_section.h"

#include <QTest>

namespace {

using namespace TimelineTest;

void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* w = mainSurface();
    advanceClickClock();
    QTest::mouseMove(w, from);
    if (modifiers & Qt::ControlModifier)
        QTest::keyPress(w, Qt::Key_Control);
    if (modifiers & Qt::ShiftModifier)
        QTest::keyPress(w, Qt::Key_Shift);
    QTest::mousePress(w, Qt::LeftButton, modifiers, from);
    advanceClickClock();
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, modifiers, to);
    pump();
}

void releaseModifiers() {
    QTest::keyRelease(mainSurface(), Qt::Key_Control);
    QTest::keyRelease(mainSurface(), Qt::Key_Shift);
    pump();
}

TEST(TimelineSelect, AStartDraggedNearANeighboursEndSnapsToTheFrameAfterIt) {
    runInProgram([] {
        edit().layerObjectMoveSnap = 1;
        setZoom(10000);
        auto left = addFigure(0, 0, 49);
        auto trimmed = addFigure(0, 60, 159);
        // The start dragged from 60 to 54: within 9 frames of the neighbour's end + 1 (50).
        drag(areaPoint(60, 0, 2), areaPoint(60, 0, -4));
        EXPECT_EQ(trimmed->start, 50);
        EXPECT_EQ(left->end, 49);
        // Without snapping the same drag stops where the pointer is.
        edit().layerObjectMoveSnap = 0;
        auto other = addFigure(1, 60, 159);
        drag(areaPoint(60, 1, 2), areaPoint(60, 1, -4));
        EXPECT_EQ(other->start, 54);
    });
}

TEST(TimelineSelect, ARubberBandSelectsTheSameObjectsDrawnEitherWay) {
    runInProgram([] {
        setZoom(10000);
        auto a = addFigure(0, 10, 29);
        auto b = addFigure(1, 40, 59);
        auto c = addFigure(2, 200, 219);
        auto outside = addFigure(0, 300, 319);
        // Down-right from an empty place, then up-left: the same objects.
        for (bool reverse : {false, true}) {
            edit().clearSelection(true);
            const QPoint p1 = areaPoint(1, 0, 0), p2 = areaPoint(250, 2, 0);
            drag(reverse ? p2 : p1, reverse ? p1 : p2, Qt::ControlModifier);
            EXPECT_TRUE(a->selected) << reverse;
            EXPECT_TRUE(b->selected) << reverse;
            EXPECT_TRUE(c->selected) << reverse;
            EXPECT_FALSE(outside->selected) << reverse;
            releaseModifiers();
            EXPECT_FALSE(a->selected) << "releasing Ctrl ends the selection";
        }
    });
}

TEST(TimelineSelect, ASectionPointStopsBeforeTheEndAndWithShiftTakesTheEndAlong) {
    runInProgram([] {
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        auto object = addFigure(0, 0, 99);
        {
            Edit::UpdateSection section(edit());
            object->boundaries = {30, 60};
        }
        timeline().refreshView(-1);
        // The last point dragged right by 100 stops at 98.
        drag(areaPoint(60, 0, 0), areaPoint(60, 0, 100));
        EXPECT_EQ(object->boundaries, (std::vector<int32_t>{30, 98}));
        EXPECT_EQ(object->end, 99);
        // With Shift, pressed right of the point, the point and the end move together by the full 100.
        {
            Edit::UpdateSection section(edit());
            object->boundaries = {30, 60};
        }
        edit().clearSelection(true);
        timeline().refreshView(-1);
        drag(areaPoint(60, 0, 1), areaPoint(60, 0, 101), Qt::ShiftModifier);
        releaseModifiers();
        EXPECT_EQ(object->boundaries, (std::vector<int32_t>{30, 160}));
        EXPECT_EQ(object->end, 199);
    });
}

} // namespace
