// The curve editor of the time-control window on the program's main window: the stored vector and
// the points convert both ways; points added from the context menu and dragged with the mouse land
// where the pixel arithmetic puts them, stop 1e-7 before their neighbours and snap within 8
// pixels; every edit writes one vector into all three items of the linked X/Y/Z group, one undo
// step each; only inner points are deleted; a copied curve pastes onto another object; mid-point
// times and positions are snap targets only while the window shows them; the drawn polyline is the
// item's own curve; an editor too small for a plot takes no drag.

#include "tests/ui/panels/time/time_fixture.h"

#include "core/ui_metrics.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "platform/window/menu.h"

#include <cmath>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace TimeTest;
using Anchor = Component::EffectTimeSettingControl::ControlAnchor;
using Editor = Component::EffectTimeSettingControl;

std::vector<double> flat(const std::vector<Anchor>& points) {
    std::vector<double> out;
    for (const auto& a : points)
        out.insert(out.end(), {a.x, a.y, a.hx, a.hy});
    return out;
}

void expectAllThreeHold(const Xyz& xyz, const std::vector<double>& curve) {
    EXPECT_EQ(xyz.x->curve(), curve);
    EXPECT_EQ(xyz.y->curve(), curve);
    EXPECT_EQ(xyz.z->curve(), curve);
}

// The curve coordinates the context menu gives a main window point.
Anchor menuPointAt(QPoint at) {
    const auto& e = editor();
    const int mx = at.x() - e.fullRect.x, my = at.y() - e.fullRect.y;
    return {(mx - 10) / static_cast<double>(e.plotWidth), 1.0 - (my - 10) / static_cast<double>(e.plotHeight), 0, 0};
}

// The figure bound through Y's time-control icon, the window shown.
Xyz boundThroughY() {
    Xyz xyz = linkedTimeControlled();
    clickTimeIcon(xyz.object, *xyz.y);
    pump();
    return xyz;
}

TEST(TimeCurveTable, StoredVectorsAndPointsConvertBothWays) {
    const std::vector<Anchor> defaults = {{0, 0, 0.25, 0.25}, {1, 1, 0.25, 0.25}};
    const struct {
        const char* what;
        std::vector<double> stored;
        std::vector<Anchor> points;
    } toPoints[] = {
        {"empty: linear", {}, defaults},
        {"three values", {0.1, 0.2, 0.3}, defaults},
        {"six values", {0, 0, 0.1, 0.2, 1, 1}, defaults},
        {"four values: the end points' handles", {0.1, 0.7, 0.4, 0.05}, {{0, 0, 0.1, 0.7}, {1, 1, 0.4, 0.05}}},
        {"eight values: taken as stored", {0.2, 0.1, 0.3, 0.4, 0.9, 0.8, 0.05, -0.1},
         {{0.2, 0.1, 0.3, 0.4}, {0.9, 0.8, 0.05, -0.1}}},
    };
    for (const auto& row : toPoints)
        EXPECT_EQ(Editor::pointsOfParams(row.stored), row.points) << row.what;

    const struct {
        const char* what;
        std::vector<Anchor> points;
        std::vector<double> stored;
    } toParams[] = {
        {"no point", {}, {}},
        {"one point", {{0.5, 0.5, 0.1, 0.1}}, {}},
        {"the default points", defaults, {}},
        {"diagonal handles of other lengths", {{0, 0, 0.1, 0.1}, {1, 1, 0.6, 0.6}}, {}},
        {"one handle off the diagonal", {{0, 0, 0.1, 0.1}, {1, 1, 0.6, 0.5}}, {0.1, 0.1, 0.6, 0.5}},
        {"end points elsewhere", {{0, 0.2, 0.1, 0.1}, {1, 1, 0.25, 0.25}}, {0, 0.2, 0.1, 0.1, 1, 1, 0.25, 0.25}},
        {"three points", {{0, 0, 0.25, 0.25}, {0.4, 0.6, 0.2, 0}, {1, 1, 0.25, 0.25}},
         {0, 0, 0.25, 0.25, 0.4, 0.6, 0.2, 0, 1, 1, 0.25, 0.25}},
    };
    for (const auto& row : toParams)
        EXPECT_EQ(Editor::paramsOfPoints(row.points), row.stored) << row.what;
    // A NaN never compares equal: such a pair is stored as points, not as the linear curve.
    const double nan = std::nan("");
    EXPECT_EQ(Editor::paramsOfPoints({{0, 0, nan, nan}, {1, 1, 0.25, 0.25}}).size(), 4u);
}

TEST(TimeCurve, APointAddedAndDraggedOnALinkedGroupIsOneVectorInAllThreeItems) {
    runInProgram([] {
        const Xyz xyz = boundThroughY();
        auto& e = editor();
        ASSERT_EQ(e.item, xyz.y);
        ASSERT_FALSE(window().isHidden());
        ASSERT_GT(e.plotWidth, 120);
        ASSERT_GT(e.plotHeight, 120);
        const size_t before = SettingTest::undoSteps();

        const QPoint at = plotPoint(0.4, 0.3);
        chooseEditorMenu(at, L"制御点を追加");
        const Anchor added = menuPointAt(at);
        ASSERT_EQ(e.points.size(), 3u);
        // The new point's handle is 1 / (points before + 3), flat.
        const std::vector<Anchor> afterAdd = {{0, 0, 0.25, 0.25}, {added.x, added.y, 0.2, 0}, {1, 1, 0.25, 0.25}};
        EXPECT_EQ(e.points, afterAdd);
        expectAllThreeHold(xyz, flat(afterAdd));
        EXPECT_EQ(xyz.x->curve().size(), 12u);
        EXPECT_EQ(SettingTest::undoSteps(), before + 1);

        // Off every snap: the pointer moves 37 right and 23 up.
        const QPoint from = plotPoint(added.x, added.y);
        dragFrom(from, from + QPoint(37, -23));
        std::vector<Anchor> afterDrag = afterAdd;
        afterDrag[1].x = added.x + 37 / static_cast<double>(e.plotWidth);
        afterDrag[1].y = added.y + 23 / static_cast<double>(e.plotHeight);
        EXPECT_EQ(e.dragKind, Editor::PartNone);
        EXPECT_EQ(e.points, afterDrag);
        expectAllThreeHold(xyz, flat(afterDrag));
        EXPECT_EQ(SettingTest::undoSteps(), before + 2) << "the whole drag is one step";

        // Ctrl+Z takes the drag back, in the items and in the editor.
        SettingTest::undoKey();
        expectAllThreeHold(xyz, flat(afterAdd));
        EXPECT_EQ(e.points, afterAdd);
    });
}

TEST(TimeCurve, PointsStopOneTenMillionthBeforeTheirNeighbours) {
    runInProgram([] {
        const Xyz xyz = boundThroughY();
        auto& e = editor();
        // Twice at one pixel: the second point steps 1e-7 to the right of the first.
        const QPoint twice = plotPoint(0.8, 0.5);
        chooseEditorMenu(twice, L"制御点を追加");
        chooseEditorMenu(twice, L"制御点を追加");
        ASSERT_EQ(e.points.size(), 4u);
        EXPECT_EQ(e.points[2].x, e.points[1].x + 1e-7);
        expectAllThreeHold(xyz, flat(e.points));

        chooseEditorMenu(plotPoint(0.3, 0.7), L"制御点を追加");
        ASSERT_EQ(e.points.size(), 5u);
        const Anchor inner = e.points[1];
        // Dragged far right, the point stops 1e-7 before the next one; far left, 1e-7 after the first.
        const QPoint from = plotPoint(inner.x, inner.y);
        dragFrom(from, from + QPoint(e.plotWidth, 0));
        EXPECT_EQ(e.points[1].x, e.points[2].x - 1e-7);
        EXPECT_EQ(e.points[1].y, inner.y);
        const QPoint again = plotPoint(e.points[1].x, e.points[1].y);
        dragFrom(again, again - QPoint(e.plotWidth, 0));
        EXPECT_EQ(e.points[1].x, 1e-7);
        EXPECT_EQ(e.points[0].x, 0.0);
        expectAllThreeHold(xyz, flat(e.points));

        // An end point keeps its x whatever the drag.
        const QPoint last = plotPoint(1, 1);
        dragFrom(last, last + QPoint(-40, 30));
        EXPECT_EQ(e.points.back().x, 1.0);
        EXPECT_EQ(e.points.back().y, 1 - 30 / static_cast<double>(e.plotHeight));
    });
}

TEST(TimeCurve, ADraggedPointSnapsOnlyWithinEightPixels) {
    runInProgram([] {
        const Xyz xyz = boundThroughY();
        auto& e = editor();
        chooseEditorMenu(plotPoint(0.3, 0.7), L"制御点を追加");
        chooseEditorMenu(plotPoint(0.6, 0.3), L"制御点を追加");
        ASSERT_EQ(e.points.size(), 4u);
        const double W = e.plotWidth, H = e.plotHeight;

        // The value: toward the other inner point's y.
        for (const int off : {9, 7, -9, -6}) {
            const Anchor a = e.points[1], b = e.points[2];
            const int dy = static_cast<int>(std::lround((b.y - a.y) * H)) + off;
            const double free = b.y - dy / H;
            const QPoint from = plotPoint(b.x, b.y);
            dragFrom(from, from + QPoint(0, dy));
            const bool snaps = H * std::fabs(free - a.y) < 8;
            EXPECT_EQ(snaps, std::abs(off) < 8) << off;
            EXPECT_EQ(e.points[2].y, snaps ? a.y : free) << off;
            EXPECT_EQ(e.points[2].x, b.x) << off;
            // Back to where it was, so that every row moves the pointer well past the drag threshold.
            SettingTest::undoKey();
            ASSERT_EQ(e.points[2], b);
        }

        // The time: toward the cursor's fraction of the object.
        edit().setCurrentFrame(40);
        pump();
        const double cursor = static_cast<float>(40) / static_cast<float>(99);
        EXPECT_EQ(e.timeCursor, static_cast<float>(cursor));
        for (const int off : {10, 5}) {
            const Anchor b = e.points[2];
            const int dx = static_cast<int>(std::lround((cursor - b.x) * W)) + off;
            const double free = b.x + dx / W;
            const QPoint from = plotPoint(b.x, b.y);
            dragFrom(from, from + QPoint(dx, 0));
            const bool snaps = W * std::fabs(free - cursor) < 8;
            EXPECT_EQ(snaps, off < 8) << off;
            EXPECT_EQ(e.points[2].x, snaps ? cursor : free) << off;
            SettingTest::undoKey();
            ASSERT_EQ(e.points[2], b);
        }
        expectAllThreeHold(xyz, flat(e.points));
    });
}

TEST(TimeCurve, TheDrawnPolylineIsTheItemsCurve) {
    runInProgram([] {
        const Xyz xyz = boundThroughY();
        auto& e = editor();
        chooseEditorMenu(plotPoint(0.35, 0.75), L"制御点を追加");
        const QPoint handle = plotPoint(e.points[1].x + e.points[1].hx, e.points[1].y + e.points[1].hy);
        dragFrom(handle, handle + QPoint(10, 25));
        ASSERT_NE(e.points[1].hy, 0.0) << "the out handle was dragged";
        const std::vector<float> samples = e.curveSamples();
        const int k = e.plotWidth / 3;
        ASSERT_EQ(samples.size(), static_cast<size_t>(k + 1) * 2);
        const float W = static_cast<float>(e.plotWidth), H = static_cast<float>(e.plotHeight);
        for (int j = 0; j <= k; ++j) {
            const double X = static_cast<double>(j) / k;
            const float y = static_cast<float>(xyz.z->evaluateCurve(X));
            EXPECT_FLOAT_EQ(samples[static_cast<size_t>(j) * 2], W * static_cast<float>(X) + 10) << j;
            EXPECT_FLOAT_EQ(samples[static_cast<size_t>(j) * 2 + 1], (1 - y) * H + 10) << j;
        }
        // Not the identity: the curve bends through the added point.
        EXPECT_NEAR(xyz.z->evaluateCurve(e.points[1].x), e.points[1].y, 1e-5);
        EXPECT_GT(std::fabs(e.points[1].y - e.points[1].x), 0.2);
    });
}

TEST(TimeCurve, AnEditorOfTwentyPixelsTakesNoDrag) {
    runInProgram([] {
        const Xyz xyz = boundThroughY();
        auto& e = editor();
        chooseEditorMenu(plotPoint(0.5, 0.2), L"制御点を追加");
        const std::vector<double> stored = xyz.x->curve();
        const size_t steps = SettingTest::undoSteps();
        const int top = e.Window::WindowControl::y;
        e.setPlacement(0, top, 20, 20);
        e.procMove();
        ASSERT_EQ(e.plotWidth, 0);
        ASSERT_EQ(e.plotHeight, 0);
        // Every part lies on the plot's one pixel: presses and drags there and beside it.
        const QPoint corner(e.fullRect.x + 10, e.fullRect.y + 10);
        for (const QPoint move : {QPoint(25, 25), QPoint(30, 0), QPoint(0, -30), QPoint(-20, 10)})
            dragFrom(corner, corner + move);
        dragFrom(corner + QPoint(3, 3), corner + QPoint(40, 40));
        expectAllThreeHold(xyz, stored);
        EXPECT_EQ(SettingTest::undoSteps(), steps);
        for (double v : xyz.y->curve())
            EXPECT_TRUE(std::isfinite(v));
        e.setPlacement(0, top, 0, 0);
        e.procMove();
    });
}

bool menuItemEnabled(QPoint at, const wchar_t* caption) {
    bool enabled = false;
    const std::wstring text = caption;
    contextMenu(at, [&](Platform::MenuHandle menu) {
        const int id = findItemId(menu, text);
        EXPECT_GT(id, 0);
        enabled = id > 0 && Platform::isMenuItemEnabled(menu, id);
        return 0;
    });
    return enabled;
}

TEST(TimeCurve, OnlyInnerPointsAreDeletedAndACopiedCurvePastesOntoAnotherObject) {
    runInProgram([] {
        const Xyz first = boundThroughY();
        auto& e = editor();
        chooseEditorMenu(plotPoint(0.4, 0.7), L"制御点を追加");
        chooseEditorMenu(plotPoint(0.7, 0.2), L"制御点を追加");
        ASSERT_EQ(e.points.size(), 4u);
        EXPECT_FALSE(menuItemEnabled(plotPoint(0, 0), L"制御点を削除")) << "the first point stays";
        EXPECT_FALSE(menuItemEnabled(plotPoint(1, 1), L"制御点を削除")) << "the last point stays";
        const std::vector<double> four = first.x->curve();
        const size_t steps = SettingTest::undoSteps();
        chooseEditorMenu(plotPoint(e.points[2].x, e.points[2].y), L"制御点を削除");
        ASSERT_EQ(e.points.size(), 3u);
        EXPECT_EQ(first.z->curve().size(), 12u);
        EXPECT_EQ(SettingTest::undoSteps(), steps + 1);
        SettingTest::undoKey();
        EXPECT_EQ(first.x->curve(), four);
        EXPECT_EQ(e.points.size(), 4u);

        // Copied here, pasted onto another figure's linked group: one step, all three items.
        chooseEditorMenu(plotPoint(0.9, 0.1), L"コピー");
        const Xyz second = linkedTimeControlled();
        clickTimeIcon(second.object, *second.x);
        ASSERT_EQ(e.item, second.x);
        EXPECT_TRUE(second.x->curve().empty());
        const size_t before = SettingTest::undoSteps();
        chooseEditorMenu(plotPoint(0.9, 0.1), L"貼り付け");
        EXPECT_EQ(SettingTest::undoSteps(), before + 1);
        EXPECT_EQ(second.x->curve(), four);
        EXPECT_EQ(second.y->curve(), four);
        EXPECT_EQ(second.z->curve(), four);
        EXPECT_EQ(first.y->curve(), four) << "the first figure keeps its curve";
    });
}

TEST(TimeCurve, MidPointTimesAndPositionsSnapOnlyWhileTheWindowShowsThem) {
    runInProgram([] {
        const Xyz xyz = linkedTimeControlled();
        Edit::EditCommand::createSection(edit(), xyz.object, 30);
        {
            // X runs 0 -> 30 -> 100: the mid-point is passed at 30 % of the way.
            Edit::UpdateSection section(edit());
            section.objectEvent = true;
            section.settingRebuild = true;
            section.targetObject = xyz.object;
            xyz.x->setValue(30, 1);
            xyz.x->setValue(100, 2);
        }
        pump();
        ASSERT_EQ(xyz.object->boundaries, std::vector<int32_t>{30});
        clickTimeIcon(xyz.object, *xyz.x);
        auto& e = editor();
        ASSERT_EQ(e.item, xyz.x);
        EXPECT_EQ(window().midPointPositions(), std::vector<double>{0.3});
        chooseEditorMenu(plotPoint(0.7, 0.7), L"制御点を追加");
        const double W = e.plotWidth, H = e.plotHeight;
        const double time = 30 / 99.0, position = 0.3;

        const struct {
            const wchar_t* toggle; // the window menu item switched before the row (null: none)
            bool alongX;
            bool snaps;
        } rows[] = {
            {nullptr, true, true},
            {L"中間点の時間を表示", true, false},
            {nullptr, false, true},
            {L"中間点の位置を表示", false, false},
        };
        for (const auto& row : rows) {
            if (row.toggle)
                chooseEditorMenu(plotPoint(0.95, 0.05), row.toggle);
            const Anchor b = e.points[1];
            const int dx = row.alongX ? static_cast<int>(std::lround((time - b.x) * W)) + 5 : 0;
            const int dy = row.alongX ? 0 : static_cast<int>(std::lround((b.y - position) * H)) - 5;
            const QPoint from = plotPoint(b.x, b.y);
            dragFrom(from, from + QPoint(dx, dy));
            if (row.alongX)
                EXPECT_EQ(e.points[1].x, row.snaps ? time : b.x + dx / W);
            else
                EXPECT_EQ(e.points[1].y, row.snaps ? position : b.y - dy / H);
            SettingTest::undoKey();
            ASSERT_EQ(e.points[1], b);
        }
        EXPECT_EQ(window().displaySectionTime, 0);
        EXPECT_EQ(window().displaySectionPosition, 0);
    });
}

} // namespace
