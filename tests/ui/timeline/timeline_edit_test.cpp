// Hit regions, snapping radius, trims and section points on the timeline, driven by Qt mouse events on
// the program's main window.

#include "tests/ui/timeline/timeline_fixture.h"

#include "edit/frame_zoom.h"
#include "edit/object.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"

#include <QTest>

namespace {

using namespace TimelineTest;

// A move elsewhere first: a move to where the pointer already is reaches nobody. The other point stays
// in the same row: a point outside the window is dropped and the pointer would stay where it was.
void hover(QPoint at) {
    QTest::mouseMove(mainSurface(), at + QPoint(0, 1));
    QTest::mouseMove(mainSurface(), at);
    pump();
}

void drag(QPoint from, QPoint to) {
    QWidget* w = mainSurface();
    advanceClickClock();
    QTest::mouseMove(w, from);
    QTest::mousePress(w, Qt::LeftButton, Qt::NoModifier, from);
    advanceClickClock();
    QTest::mouseMove(w, to);
    QTest::mouseRelease(w, Qt::LeftButton, Qt::NoModifier, to);
    pump();
}

void setBoundaries(const std::shared_ptr<Edit::Object>& object, std::vector<int32_t> offsets) {
    Edit::UpdateSection section(edit());
    object->boundaries = std::move(offsets);
    timeline().refreshView(-1);
}

TEST(TimelineEdit, HitRegionsSnapRadiusAndTrimsAsTheUserMeetsThem) {
    runInProgram([] {
        auto& area = timeline().objectArea;
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        // A 10-pixel object: 4 pixels from the left edge a start trim, 4 from the right an end trim, the
        // exact middle (5 and 5) an end trim.
        auto small = addFigure(0, 100, 109);
        struct Hit {
            int dx;
            int region;
        } hits[] = {{4, 1}, {6, 2}, {5, 2}, {0, 1}, {9, 2}};
        for (const auto& hit : hits) {
            hover(areaPoint(100, 0, hit.dx));
            ASSERT_EQ(area.hoverMarker.object, small) << hit.dx;
            EXPECT_EQ(area.hoverMarker.region, hit.region) << hit.dx;
        }
        // A section point 3 pixels away wins over an edge 5 pixels away, and at equal distances too.
        auto sections = addFigure(1, 200, 299);
        setBoundaries(sections, {8});
        hover(areaPoint(200, 1, 5));
        EXPECT_EQ(area.hoverMarker.region, 3);
        EXPECT_EQ(area.hoverMarker.section, 1);
        setBoundaries(sections, {10});
        hover(areaPoint(200, 1, 5));
        EXPECT_EQ(area.hoverMarker.region, 3);
        // On a locked layer only the body is there.
        {
            Edit::UpdateSection section(edit());
            section.scene().getLayer(0).layer->lock = true;
        }
        hover(areaPoint(100, 0, 4));
        EXPECT_EQ(area.hoverMarker.region, 0);
        {
            Edit::UpdateSection section(edit());
            section.scene().getLayer(0).layer->lock = false;
        }

        // The snap radius is 8 pixels' worth of frames, at least one frame.
        for (auto [zoom, radius] : {std::pair{10000, 9}, std::pair{100000, 1}, std::pair{20, 4001}}) {
            setZoom(zoom);
            EXPECT_EQ(area.snapRadius(), radius) << zoom;
        }
        setZoom(10000);

        // Trims stop before the first section point (109) and after the last one (161).
        auto trimmed = addFigure(2, 100, 200);
        setBoundaries(trimmed, {10, 60});
        drag(areaPoint(100, 2, 2), areaPoint(100, 2, 52));
        EXPECT_EQ(trimmed->start, 109);
        EXPECT_EQ(trimmed->end, 200);
        EXPECT_EQ(trimmed->boundaries, (std::vector<int32_t>{1, 51}));
        drag(areaPoint(201, 2, -2), areaPoint(201, 2, -152));
        EXPECT_EQ(trimmed->end, 161);
        EXPECT_EQ(trimmed->start, 109);
        // Each trim was one undo step.
        auto& undo = System::Singleton<Undo::UndoService>::get();
        undo.undo();
        EXPECT_EQ(trimmed->end, 200);
        undo.undo();
        EXPECT_EQ(trimmed->start, 100);
        EXPECT_EQ(trimmed->boundaries, (std::vector<int32_t>{10, 60}));
    });
}

} // namespace
