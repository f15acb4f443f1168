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
    if (modifiers != Qt::NoModifier)
        moveHolding(to, Qt::LeftButton, modifiers);
    else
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

// A press and release without moving; two of them at one place without advancing the clock make a
// double click.
void click(QPoint at, Qt::KeyboardModifiers modifiers) {
    QWidget* w = mainSurface();
    QTest::mouseMove(w, at);
    QTest::mousePress(w, Qt::LeftButton, modifiers, at);
    QTest::mouseRelease(w, Qt::LeftButton, modifiers, at);
    pump();
}

void doubleClick(QPoint at, Qt::KeyboardModifiers modifiers) {
    advanceClickClock();
    click(at, modifiers);
    click(at, modifiers);
    advanceClickClock();
}

TEST(TimelineSelect, CtrlDoubleClicksSelectAlongTheLayerAndReleasingCtrlEndsTheSelection) {
    runInProgram([] {
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        auto a = addFigure(0, 0, 49), b = addFigure(0, 100, 149), c = addFigure(0, 200, 249);
        auto below = addFigure(1, 100, 149);
        QTest::keyPress(mainSurface(), Qt::Key_Control);
        struct Case {
            int dx; // from b's start: body, start edge, end edge
            bool a, c;
        } cases[] = {{25, true, true}, {1, true, false}, {49, false, true}};
        for (const auto& k : cases) {
            edit().clearSelection(true);
            doubleClick(areaPoint(100, 0, k.dx), Qt::ControlModifier);
            EXPECT_EQ(a->selected, k.a) << k.dx;
            EXPECT_EQ(c->selected, k.c) << k.dx;
            EXPECT_FALSE(below->selected) << "another layer";
        }
        // The double click without Ctrl selects nothing more.
        releaseModifiers();
        edit().clearSelection(true);
        doubleClick(areaPoint(100, 0, 25), Qt::NoModifier);
        EXPECT_FALSE(a->selected);
        EXPECT_FALSE(c->selected);

        // Ctrl clicks build a selection that lives while Ctrl is held.
        QTest::keyPress(mainSurface(), Qt::Key_Control);
        for (const auto& object : {a, c}) {
            advanceClickClock();
            click(areaPoint(object->start, 0, 25), Qt::ControlModifier);
        }
        EXPECT_TRUE(a->selected && c->selected);
        EXPECT_EQ(scene().selection.size(), 2u);
        releaseModifiers();
        EXPECT_TRUE(scene().selection.empty()) << "releasing Ctrl ends the selection";
    });
}

TEST(TimelineSelect, ShiftKeepsAMoveToTheAxisOfTheLongerDistance) {
    runInProgram([] {
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        auto object = addFigure(2, 100, 149);
        const int row = timeline().objectArea.rowHeight;
        // One row down (row pixels) and row + 10 pixels right: the time axis wins.
        drag(areaPoint(100, 2, 25), areaPoint(100, 3, 25 + row + 10), Qt::ShiftModifier);
        releaseModifiers();
        EXPECT_EQ(object->layer, 2);
        EXPECT_EQ(object->start, 100 + row + 10);
        // Two rows up and 5 pixels left: the layer axis wins and the frames stay.
        const int start = object->start;
        drag(areaPoint(start, 2, 25), areaPoint(start, 0, 20), Qt::ShiftModifier);
        releaseModifiers();
        EXPECT_EQ(object->layer, 0);
        EXPECT_EQ(object->start, start);
        // Without Shift both change.
        drag(areaPoint(start, 0, 25), areaPoint(start, 1, 45), Qt::NoModifier);
        EXPECT_EQ(object->layer, 1);
        EXPECT_EQ(object->start, start + 20);
    });
}

} // namespace
