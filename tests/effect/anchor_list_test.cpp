// The anchor list's add operations: what lies behind the camera is dropped (and the operation says
// so with null), points are stored projected, outlines are cut at the near plane, polylines split at
// hidden points, and the move vector that turns a drag in pixels into a world move.

#include "effect/anchor_effect.h"
#include "effect/anchor_list.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Anchor::AnchorList;
using Anchor::Float4;
using Effect::Float3;
using Effect::Matrix;

// Scales x and y and puts w' = 2: a point at z lands at (x', y', z, 2), in front when 2 / z > 1.
Matrix depthMatrix() {
    Matrix m = Matrix::identity();
    m.m[0][0] = 3;
    m.m[1][1] = 5;
    m.m[3][3] = 2;
    return m;
}

TEST(AnchorList, SinglePointsAreProjectedOrDroppedAtTheCameraPlane) {
    struct Row {
        float z;
        bool added;
    } rows[] = {{1.0f, true}, {2.0f, false} /* w'/z' = 1 exactly */, {3.0f, false}, {-1.0f, false}};
    for (const Row& row : rows) {
        AnchorList list;
        auto* item = list.addPoint(nullptr, nullptr, 7, {0.25f, -0.5f, row.z}, depthMatrix(), 0x10);
        EXPECT_EQ(item != nullptr, row.added) << row.z;
        EXPECT_EQ(list.size(), row.added ? 1u : 0u) << row.z;
        if (!item)
            continue;
        EXPECT_EQ(item->kind, Anchor::KindPoint);
        EXPECT_EQ(item->flags, 0x10u | Anchor::FlagProjected);
        EXPECT_EQ(item->section, 7);
        ASSERT_EQ(item->points.size(), 1u);
        EXPECT_FLOAT_EQ(item->points[0].x, 0.25f * 3 / 2);
        EXPECT_FLOAT_EQ(item->points[0].y, -0.5f * 5 / 2);
        EXPECT_EQ(item->matrix, depthMatrix());
        EXPECT_FLOAT_EQ(item->position.z, row.z);
    }
    // The three point kinds differ only in kind.
    AnchorList list;
    const Float3 p{0, 0, 0.5f};
    EXPECT_EQ(list.addControlPoint(nullptr, nullptr, 0, p, Matrix::identity(), 0)->kind, Anchor::KindControlPoint);
    EXPECT_EQ(list.addClipPoint(nullptr, nullptr, 0, p, Matrix::identity(), 0)->kind, Anchor::KindClipPoint);
}

TEST(AnchorList, SegmentsNeedBothEndsInFrontAndApart) {
    const Float4 a{0.2f, 0.4f, 0.5f, 2}, b{0.6f, -0.4f, 0.5f, 2}, behind{0.6f, 0, 4, 2}, sameXY{0.2f, 0.4f, 0.25f, 1};
    struct Row {
        const char* name;
        Float4 second;
        bool added;
    } rows[] = {{"apart", b, true}, {"second behind", behind, false}, {"same x' and y'", sameXY, false}};
    for (const Row& row : rows) {
        AnchorList list;
        auto* item = list.addSegment(a, row.second, nullptr, nullptr, 3, {1, 2, 3}, depthMatrix(), 0x8);
        ASSERT_EQ(item != nullptr, row.added) << row.name;
        if (!item)
            continue;
        EXPECT_EQ(item->flags, 0x8u); // no projected flag on segments
        ASSERT_EQ(item->points.size(), 3u);
        EXPECT_EQ(item->points[0], (Anchor::Point2{0.1f, 0.2f}));
        EXPECT_EQ(item->points[1], (Anchor::Point2{0.3f, -0.2f}));
        EXPECT_EQ(item->points[2], (Anchor::Point2{0.6f, 0.2f})); // (x' + 1) / w'
        EXPECT_FLOAT_EQ(item->basePosition.z, 3);
    }
}

TEST(AnchorList, OutlinesAreCutAtTheNearPlane) {
    // Identity: w' = 1, so a corner at z 0.5 is inside (d = 1) and one at z 2 outside (d = -0.5).
    struct Row {
        const char* name;
        float z[4];
        size_t points;
    } rows[] = {{"all in front", {0.5f, 0.5f, 0.5f, 0.5f}, 4},
                {"one behind", {0.5f, 2, 0.5f, 0.5f}, 5},
                {"three behind", {2, 2, 0.5f, 2}, 3},
                {"all behind", {2, 2, 2, 2}, 0}};
    for (const Row& row : rows) {
        AnchorList list;
        const std::array<Float3, 4> corners{{{-1, -1, row.z[0]}, {1, -1, row.z[1]}, {1, 1, row.z[2]}, {-1, 1, row.z[3]}}};
        auto* item = list.addOutline(nullptr, nullptr, 0, corners, Matrix::identity(), 0);
        ASSERT_EQ(item ? item->points.size() : 0u, row.points) << row.name;
    }
    // Corner 1 behind: 0 kept, then the cut on 0 -> 1 at t = 1 / 1.5: x = -1 + 2 * 2 / 3.
    AnchorList list;
    auto* item = list.addOutline(nullptr, nullptr, 0, {{{-1, -1, 0.5f}, {1, -1, 2}, {1, 1, 0.5f}, {-1, 1, 0.5f}}},
                                 Matrix::identity(), 0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->kind, Anchor::KindOutline);
    EXPECT_EQ(item->flags, Anchor::FlagProjected);
    EXPECT_FLOAT_EQ(item->points[1].x, -1 + 4.0f / 3);
    EXPECT_FLOAT_EQ(item->points[1].y, -1);
    EXPECT_TRUE(item->planePoints.empty());
}

TEST(AnchorList, PlanePointsAreTheCornersAtTheOriginsDepth) {
    Matrix m = Matrix::identity();
    m.m[3][2] = 0.25f; // the origin lands at z' 0.25
    AnchorList list;
    auto* item = list.addOutline(nullptr, nullptr, 0, {{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0.125f}, {-1, 1, 0}}}, m,
                                 Anchor::FlagGrid);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->planePoints.size(), 3u);
    auto* centre = list.addGroupCenter(nullptr, nullptr, {0.5f, 0, 0}, m, Anchor::FlagPlane);
    ASSERT_NE(centre, nullptr);
    EXPECT_EQ(centre->planePoints, centre->points);
    EXPECT_EQ(centre->flags, Anchor::FlagPlane);
}

TEST(AnchorList, PolylinesSplitAtPointsBehind) {
    const Float4 front{0.5f, 0.5f, 0.5f, 1}, behind{0.5f, 0.5f, 2, 1};
    struct Row {
        const char* name;
        std::vector<Float4> points;
        std::vector<size_t> runs;
    } rows[] = {{"two runs", {front, front, behind, front, front, front}, {2, 3}},
                {"single points only", {front, behind, front}, {}},
                {"all in front", {front, front, front, front}, {4}}};
    const Float4 colour{1, 0, 0.5f, 1};
    for (const Row& row : rows) {
        AnchorList list;
        int owner = 0;
        EXPECT_EQ(list.addPolyline(&owner, row.points, nullptr), int(row.runs.size())) << row.name;
        ASSERT_EQ(list.size(), row.runs.size()) << row.name;
        for (size_t i = 0; i < row.runs.size(); ++i) {
            EXPECT_EQ(list.items[i]->kind, Anchor::KindPolyline);
            EXPECT_EQ(list.items[i]->points.size(), row.runs[i]) << row.name;
            EXPECT_EQ(list.items[i]->key, &owner);
        }
        list.clear();
        list.addPolyline(&owner, row.points, &colour);
        for (const auto& item : list.items) {
            EXPECT_EQ(item->kind, Anchor::KindPolylineColor);
            EXPECT_EQ(item->color, colour);
        }
    }
}

TEST(AnchorList, RectanglesGiveFourCornerHandlesWithTheirOppositeCorners) {
    Matrix projection = Matrix::scaling(0.01f, 0.02f, 1);
    projection.m[3][2] = 0.5f; // every corner at z' 0.5, w' 1: in front
    const Matrix placement = Matrix::translation(100, 50, 0);
    AnchorList list;
    EXPECT_EQ(list.addRectangle(nullptr, nullptr, 2, 40, 20, {1, 2, 3}, {7, 0, 0, 0}, placement, projection,
                                Matrix::identity(), 0x1),
              4);
    ASSERT_EQ(list.size(), 4u);
    const uint32_t flags[] = {0x2080a1, 0x2080c1, 0x208121, 0x208141};
    const float cx[] = {-20, 20, 20, -20}, cy[] = {-10, -10, 10, 10};
    const int opposite[] = {2, 3, 0, 1};
    for (size_t i = 0; i < 4; ++i) {
        const auto& item = *list.items[i];
        EXPECT_EQ(item.kind, Anchor::KindCorner);
        EXPECT_EQ(item.flags, flags[i]) << i;
        EXPECT_FLOAT_EQ(item.points[0].x, cx[i] * 0.01f) << i;
        EXPECT_FLOAT_EQ(item.points[0].y, cy[i] * 0.02f) << i;
        EXPECT_FLOAT_EQ(item.position.x, 100 + cx[i]) << i;
        EXPECT_FLOAT_EQ(item.oppositePosition[0], 100 + cx[opposite[i]]) << i;
        EXPECT_FLOAT_EQ(item.oppositePosition[1], 50 + cy[opposite[i]]) << i;
        EXPECT_FLOAT_EQ(item.reference[0], 7);
        EXPECT_FLOAT_EQ(item.origin.z, 3);
    }
    // A rectangle without height puts each corner on a neighbour: nothing.
    list.clear();
    EXPECT_EQ(list.addRectangle(nullptr, nullptr, 2, 40, 0, {}, {}, placement, projection, Matrix::identity(), 0), 0);
    EXPECT_TRUE(list.empty());
}

TEST(AnchorList, ObjectButtonsAlwaysAddCentresAndDotsOnlyInFront) {
    AnchorList list;
    auto* button = list.addObject(nullptr, nullptr, 200000001, 2);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->flags, 0x68000u);
    EXPECT_EQ(button->points, (std::vector<Anchor::Point2>{{0, 0}, {32, 32}}));
    EXPECT_EQ(button->image, 2);
    int owner = 0;
    const Float4 colour{0, 1, 0, 1};
    EXPECT_EQ(list.addObjectCenter(&owner, {0, 0, 0.5f, 1}, &colour)->kind, Anchor::KindCenterColor);
    EXPECT_EQ(list.addObjectCenter(&owner, {0, 0, 0.5f, 1}, nullptr)->kind, Anchor::KindGroupCenter);
    EXPECT_EQ(list.addDot(&owner, {0.5f, 0.25f, 0.25f, 0.5f})->points[0], (Anchor::Point2{1, 0.5f}));
    EXPECT_EQ(list.addDot(&owner, {0, 0, 1, 1}), nullptr);
    EXPECT_EQ(list.addObjectCenter(&owner, {0, 0, 1, 1}, nullptr), nullptr);
    EXPECT_EQ(list.size(), 4u);
}

// getMoveVector: 50 pixels right in a picture drawn 400 pixels wide is a quarter of the clip
// width; what that is in the world depends on the matrix.
TEST(AnchorMoveVector, PixelsBecomeAWorldMoveAtThePointsDepth) {
    // Identity: clip space is the world; y grows upwards on the screen.
    Float4 q = Anchor::moveVector({0.1f, 0.2f, 0.3f, 1}, Matrix::identity(), 50, 20, 400, 200);
    EXPECT_FLOAT_EQ(q[0], 0.1f + 0.25f);
    EXPECT_FLOAT_EQ(q[1], 0.2f - 0.2f);
    EXPECT_FLOAT_EQ(q[2], 0.3f);
    // A 640-wide scene projected by scaling 2 / 640: 50 pixels of a 400-pixel picture are 80 units.
    Matrix scene = Matrix::scaling(2.0f / 640, -2.0f / 360, 1);
    q = Anchor::moveVector({10, 5, 0, 1}, scene, 50, 0, 400, 225);
    EXPECT_NEAR(q[0], 10 + 80, 1e-4);
    EXPECT_NEAR(q[1], 5, 1e-4);
    // Perspective (w' = z / 2 + 1 at depth z): a point at z 6 has w' 4, so the same pixels move it four times as far.
    Matrix perspective = Matrix::identity();
    perspective.m[2][3] = 0.5f;
    q = Anchor::moveVector({0, 0, 6, 1}, perspective, 50, 0, 400, 225);
    EXPECT_NEAR(q[0] / q[3], 0.25f * 4, 1e-5);
    EXPECT_NEAR(q[2] / q[3], 6, 1e-5);
    // A singular matrix (an object scaled to 0) gives no finite move.
    q = Anchor::moveVector({0, 0, 0, 1}, Matrix::scaling(0, 1, 1), 50, 0, 400, 225);
    EXPECT_FALSE(std::isfinite(q[0]));
}

struct Mover : Effect::MoveEffect {
    Mover() : MoveEffect(L"テスト移動", Effect::KindOutput, Effect::MediaVideo) { position = &xyz; }
    Effect::EffectItemNumber x{items, L"X", 0, -10000, 10000, 0.01};
    Effect::EffectItemNumber y{items, L"Y", 0, -10000, 10000, 0.01};
    Effect::EffectItemNumber z{items, L"Z", 0, -10000, 10000, 0.01};
    Effect::EffectItemNumberGroup xyz{items, L"座標", {&x, &y, &z}};
    std::shared_ptr<EffectBase> create() override { return std::make_shared<Mover>(); }
    void drawAnchors(Render::RenderingObject&, const std::shared_ptr<EffectBase>&, int, int) override {}
    std::array<float, 4> getAnchorPosition(Render::RenderingObject&, double) override { return {0, 0, 0, 1}; }
};

// A drag from a view moves by the world distance of the step's pixels; a drag through a matrix that
// cannot be inverted, or a move that is not a number, leaves every value as it was.
TEST(AnchorMoveVector, DragsFromAViewMoveByTheStepAndBadMatricesChangeNothing) {
    struct Row {
        const char* name;
        Matrix matrix;
        double x, y;
    } rows[] = {{"scene scale", Matrix::scaling(2.0f / 640, 2.0f / 360, 1), 12.5 + 80, -3 - 32},
                {"object scaled to 0", Matrix::scaling(0, 0, 1), 12.5, -3},
                {"not a number", Matrix::scaling(std::numeric_limits<float>::quiet_NaN(), 1, 1), 12.5, -3}};
    for (const Row& row : rows) {
        Mover mover;
        mover.x.setValue(12.5, 0);
        mover.y.setValue(-3, 0);
        Anchor::AnchorEvent event;
        event.type = Anchor::AnchorEvent::Drag;
        event.section = Effect::AnchorAllPoints;
        event.matrix = row.matrix;
        event.imageRect = {10, 20, 410, 245}; // 400 x 225
        event.moveX = 50;
        event.moveY = 20;
        EXPECT_TRUE(mover.anchorEvent(event));
        EXPECT_NEAR(mover.x.getUnitValue(0), row.x, 0.011) << row.name;
        EXPECT_NEAR(mover.y.getUnitValue(0), row.y, 0.011) << row.name;
        EXPECT_DOUBLE_EQ(mover.z.getUnitValue(0), 0) << row.name;
    }
}

TEST(AnchorMoveVector, NumberItemsIgnoreValuesThatAreNotFinite) {
    std::vector<Effect::EffectItem*> items;
    Effect::EffectItemNumber x{items, L"X", 5, -100, 100, 0.01};
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(x.addValue(bad, 0)) << bad;
        x.setValue(bad, 0);
        EXPECT_DOUBLE_EQ(x.getUnitValue(0), 5) << bad;
    }
}

} // namespace
