// The handles of "標準描画" as the preview gets them: the outline, the size corners, the flags of
// flat placement, snapping and the axis handles under a camera. Each drag is made the way the
// preview makes it (Anchor::AnchorControl::makeEvent) for a picture drawn 640 x 360 at (0, 0), where
// a pixel is one unit of the scene at depth 0.

#include "effect/anchor_list.h"
#include "effect/effect_host.h"
#include "effect/movement.h"
#include "effects/object/basic_output.h"
#include "effects/object/camera_control.h"
#include "effects/object/group_control.h"
#include "render/anchor_access.h"
#include "tests/effects/effects_fixture.h"
#include "ui/preview/anchor_control.h"

#include <cmath>
#include <cstring>

namespace {

using namespace EffectsTest;
using Effect::Float3;

constexpr float Pi = 3.14159265f;

// An input with a "サイズ" item, as figures and texts have.
class SizedInput : public Effect::EffectBase {
public:
    SizedInput() : EffectBase(L"テスト大きさ", Effect::KindInput, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<SizedInput>(); }
    Effect::EffectItemNumber size{items, L"サイズ", 100, 0, 4000, 1};
};

class MoveAnchors : public ::testing::Test {
protected:
    void SetUp() override {
        Render::installAnchorRenderAccess();
        Effect::hostHooks().getEffectChain = [](const Edit::Object& object) { return object.effects; };
        savedEdit = Effect::anchorEditAccess();
        Effect::anchorEditAccess().editSetting = [this](const char* key) {
            if (std::strcmp(key, "AnchorObjectMoveSnap") == 0)
                return snap;
            if (std::strcmp(key, "DisplayObjectCenterAnchor") == 0)
                return showCenter;
            return 1;
        };
        view.imageRect = {0, 0, 640, 360};
    }
    void TearDown() override {
        Render::removeAnchorRenderAccess();
        Effect::hostHooks().getEffectChain = nullptr;
        Effect::anchorEditAccess() = savedEdit;
    }

    // The anchors of stage's object at frame 0, focused or not, its filters having moved it by ox.
    void collect(Stage& stage, Effect::VideoOutput& output, bool focus, float ox = 0, bool fixedSize = false,
                 bool pieces = false) {
        anchors.clear();
        stage.scene.focusObject = focus ? stage.object : nullptr;
        context = Render::RenderingObject();
        context.scene = &stage.scene;
        context.setObject(stage.object);
        context.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{stage.object});
        context.outputView.targetWidth = 640;
        context.outputView.targetHeight = 360;
        context.outputView.groupObject = group;
        context.outputView.cameraObject = camera;
        context.anchors = &anchors;
        context.ox() = ox;
        context.fixedSize = fixedSize;
        context.drawnInPieces = pieces;
        output.collectAnchors(context, 64, 48);
    }
    std::vector<Anchor::AnchorItem*> ofKind(int kind) {
        std::vector<Anchor::AnchorItem*> found;
        for (auto& item : anchors.items)
            if (item->kind == kind)
                found.push_back(item.get());
        return found;
    }
    Anchor::AnchorItem* corner(uint32_t bits) {
        for (Anchor::AnchorItem* item : ofKind(Anchor::KindCorner))
            if ((item->flags & 0x1e0) == bits)
                return item;
        return nullptr;
    }
    // The preview's drag event for item, moved by (dx, dy) pixels.
    Anchor::AnchorEvent drag(const Anchor::AnchorItem& item, float dx, float dy) {
        Anchor::AnchorEvent event = view.makeEvent(item, Anchor::AnchorEvent::Drag);
        event.moveX = dx;
        event.moveY = dy;
        return event;
    }
    static std::pair<float, float> pixel(const Anchor::Point2& p) { return {(p.x + 1) * 320, (1 - p.y) * 180}; }

    Effect::AnchorEditAccess savedEdit;
    int snap = 1;
    int showCenter = 0;
    Anchor::AnchorList anchors;
    Anchor::AnchorControl view;
    Render::RenderingObject context;
    std::shared_ptr<Edit::Object> group;
    std::shared_ptr<Edit::Object> camera;
};

// Whatever the object's zoom, turn and centre, a drag of its outline moves X and Y by the pixels.
TEST_F(MoveAnchors, DraggingTheObjectMovesItsPositionByWhatTheMouseShows) {
    struct Row {
        const char* name;
        double zoom, turn, centreX;
    } rows[] = {{"plain", 100, 0, 0}, {"zoomed", 250, 0, 0}, {"turned", 100, 30, 0}, {"all three", 50, -120, 8}};
    for (const Row& row : rows) {
        auto output = std::make_shared<Effect::VideoOutput>();
        output->x.setValue(30, 0);
        output->y.setValue(-20, 0);
        output->zoomItem.setValue(row.zoom, 0);
        output->rotationZ.setValue(row.turn, 0);
        output->centreX.setValue(row.centreX, 0);
        Stage stage(640, 360, output);
        collect(stage, *output, true, 12);
        Anchor::AnchorItem* whole = nullptr;
        for (auto& item : anchors.items)
            if (item->section == Effect::AnchorAllPoints && item->effect == output &&
                (item->kind == Anchor::KindPoint || item->kind == Anchor::KindOutline))
                whole = item.get();
        ASSERT_NE(whole, nullptr) << row.name;
        Anchor::AnchorEvent event = drag(*whole, 10, 6);
        EXPECT_TRUE(output->anchorEvent(event));
        EXPECT_NEAR(output->x.getUnitValue(0), 40, 0.011) << row.name;
        EXPECT_NEAR(output->y.getUnitValue(0), -14, 0.011) << row.name;
    }
}

// Dragging a corner to twice its distance from the opposite one doubles the size; the opposite corner
// stays where it was on the picture. The size is the zoom, or the input's "サイズ" while it stays still.
TEST_F(MoveAnchors, ASizeCornerDoublesTheSizeWithTheOppositeCornerInPlace) {
    struct Row {
        const char* name;
        uint32_t dragged, opposite;
        bool sizedInput;
    } rows[] = {{"corner (w/2, h/2), zoom", 0x120, 0xa0, false},
                {"corner (-w/2, -h/2), zoom", 0xa0, 0x120, false},
                {"corner (w/2, -h/2), zoom", 0xc0, 0x140, false},
                {"corner (-w/2, h/2), input size", 0x140, 0xc0, true}};
    for (const Row& row : rows) {
        auto output = std::make_shared<Effect::VideoOutput>();
        output->x.setValue(30, 0);
        output->y.setValue(-20, 0);
        output->rotationZ.setValue(30, 0);
        output->centreX.setValue(8, 0);
        output->centreY.setValue(-4, 0);
        Stage stage(640, 360, output);
        auto sized = std::make_shared<SizedInput>();
        if (row.sizedInput)
            stage.object->effects.insert(stage.object->effects.begin(), sized);
        collect(stage, *output, true, 12);
        ASSERT_EQ(ofKind(Anchor::KindCorner).size(), 4u) << row.name;
        for (Anchor::AnchorItem* item : ofKind(Anchor::KindCorner)) {
            EXPECT_EQ(item->flags & 0x6210000u, 0x6210000u) << row.name;
            EXPECT_EQ((item->flags & Effect::AnchorSizeOfInput) != 0, row.sizedInput) << row.name;
            EXPECT_EQ(item->section, Effect::AnchorAllPoints) << row.name;
        }
        Anchor::AnchorItem* a = corner(row.dragged);
        Anchor::AnchorItem* c = corner(row.opposite);
        ASSERT_TRUE(a && c) << row.name;
        const auto [ax, ay] = pixel(a->points[0]);
        const auto [cx, cy] = pixel(c->points[0]);
        Anchor::AnchorEvent event = drag(*a, (ax - cx) / 2, (ay - cy) / 2);
        output->anchorEvent(event);
        event.moveX = (ax - cx) / 2;
        event.moveY = (ay - cy) / 2;
        output->anchorEvent(event);
        if (row.sizedInput) {
            EXPECT_NEAR(sized->size.getUnitValue(0), 200, 1) << row.name;
            EXPECT_DOUBLE_EQ(output->zoomItem.getUnitValue(0), 100) << row.name;
        } else {
            EXPECT_NEAR(output->zoomItem.getUnitValue(0), 200, 0.01) << row.name;
        }
        if (row.sizedInput)
            continue; // the test's input draws nothing of its own size: its corners do not follow
        collect(stage, *output, true, 12);
        a = corner(row.dragged);
        c = corner(row.opposite);
        ASSERT_TRUE(a && c) << row.name;
        const auto [cx2, cy2] = pixel(c->points[0]);
        const auto [ax2, ay2] = pixel(a->points[0]);
        EXPECT_NEAR(cx2, cx, 0.02) << row.name;
        EXPECT_NEAR(cy2, cy, 0.02) << row.name;
        EXPECT_NEAR(ax2, cx + 2 * (ax - cx), 0.05) << row.name;
        EXPECT_NEAR(ay2, cy + 2 * (ay - cy), 0.05) << row.name;
    }
}

// Size corners only for the focus object drawn as one plain rectangle with its centre hidden.
TEST_F(MoveAnchors, SizeCornersOnlyForAPlainFocusedObject) {
    auto output = std::make_shared<Effect::VideoOutput>();
    Stage stage(640, 360, output);
    collect(stage, *output, false);
    EXPECT_TRUE(ofKind(Anchor::KindCorner).empty());
    ASSERT_EQ(ofKind(Anchor::KindOutline).size(), 1u);
    EXPECT_NE(ofKind(Anchor::KindOutline)[0]->flags & Effect::AnchorHidden, 0u); // not the focus: hit, not drawn
    showCenter = 1;
    collect(stage, *output, true);
    EXPECT_TRUE(ofKind(Anchor::KindCorner).empty());
    showCenter = 0;
    collect(stage, *output, true);
    EXPECT_EQ(ofKind(Anchor::KindCorner).size(), 4u);
    EXPECT_EQ(ofKind(Anchor::KindOutline)[0]->flags & Effect::AnchorHidden, 0u);
    // The centre cross: the picture's middle, or the point it turns about when the centre is shown.
    output->centreX.setValue(16, 0);
    for (int shown : {0, 1}) {
        showCenter = shown;
        collect(stage, *output, true);
        ASSERT_EQ(ofKind(Anchor::KindGroupCenter).size(), 1u);
        EXPECT_NEAR(pixel(ofKind(Anchor::KindGroupCenter)[0]->points[0]).first, shown ? 320 : 320 - 16, 1e-3) << shown;
    }
    showCenter = 0;
    // An object that draws itself (no picture of its own size) has a point anchor.
    collect(stage, *output, true, 0, true);
    EXPECT_EQ(ofKind(Anchor::KindPoint).size(), 1u);
    EXPECT_TRUE(ofKind(Anchor::KindCorner).empty());
    // An object drawn in pieces: its rectangle around the position, without its turn, and no corners.
    output->centreX.setValue(0, 0);
    output->rotationZ.setValue(30, 0);
    output->x.setValue(-40, 0);
    collect(stage, *output, true, 0, false, true);
    EXPECT_TRUE(ofKind(Anchor::KindCorner).empty());
    ASSERT_EQ(ofKind(Anchor::KindOutline).size(), 1u);
    const auto& outline = ofKind(Anchor::KindOutline)[0]->points;
    ASSERT_EQ(outline.size(), 4u);
    const std::pair<float, float> expected[4] = {{248, 156}, {312, 156}, {312, 204}, {248, 204}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(pixel(outline[i]).first, expected[i].first, 1e-3) << i;
        EXPECT_NEAR(pixel(outline[i]).second, expected[i].second, 1e-3) << i;
    }
}

// Flat placement: no camera and no group, or only flat groups. Such handles may snap.
TEST_F(MoveAnchors, FlatObjectsSnapOntoOtherPointsWithinEightPixels) {
    auto output = std::make_shared<Effect::VideoOutput>();
    output->x.setValue(30, 0);
    Stage stage(640, 360, output);
    auto groupControl = std::make_shared<Effect::GroupControl>();
    auto groupObject = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    groupObject->effects = {groupControl};
    struct Case {
        bool inGroup, flat;
        uint32_t flags;
    } cases[] = {{false, false, 0x6010000}, {true, true, 0x6010000}, {true, false, 0x10000}};
    for (const Case& c : cases) {
        group = c.inGroup ? groupObject : nullptr;
        groupControl->flat = c.flat;
        collect(stage, *output, true);
        ASSERT_EQ(ofKind(Anchor::KindOutline).size(), 1u);
        EXPECT_EQ(ofKind(Anchor::KindOutline)[0]->flags & 0x6090000u, c.flags) << c.inGroup << c.flat;
    }
    group = nullptr;

    // X 30 shows at 350; a point of another object at 360 pulls a move to 355 over, not one to 370.
    // y: nothing within reach. The object's own points do not pull.
    const Edit::Object other(nullptr, 1, 0, 9);
    view.snapTargets = {{&other, 40.0f / 320, 0.9f}, {stage.object.get(), 36.0f / 320, 0}};
    struct Step {
        int snapSetting;
        float dx;
        double x;
    } steps[] = {{1, 5, 40}, {1, 20, 50}, {0, 5, 35}};
    for (const Step& step : steps) {
        output->x.setValue(30, 0);
        snap = step.snapSetting;
        collect(stage, *output, true);
        Anchor::AnchorEvent event = drag(*ofKind(Anchor::KindOutline)[0], 5, 0);
        output->anchorEvent(event);
        if (step.dx > 5) {
            event.moveX = step.dx - 5;
            output->anchorEvent(event);
        }
        EXPECT_NEAR(output->x.getUnitValue(0), step.x, 0.011) << step.snapSetting << " " << step.dx;
        EXPECT_NEAR(output->y.getUnitValue(0), 0, 0.011);
    }
    snap = 1;
}

// Under a camera the shown section gets three axis handles; dragging one moves its own axis by the
// part of the mouse's move along the handle on the picture.
TEST_F(MoveAnchors, AxisHandlesUnderACameraMoveOneAxis) {
    auto output = std::make_shared<Effect::VideoOutput>();
    output->x.setValue(30, 0);
    output->y.setValue(-20, 0);
    Stage stage(640, 360, output);
    auto cameraControl = std::make_shared<Effect::CameraControl>();
    cameraControl->cameraMatrix = Effect::Matrix::rotationY(0.4f) * Effect::Matrix::rotationX(0.3f) *
                                  Effect::Matrix::translation(0, 0, 500) *
                                  Effect::Matrix::scaling(2.0f / 640, -2.0f / 360, 0.001f);
    camera = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    camera->effects = {cameraControl};
    collect(stage, *output, true);
    camera = nullptr;
    const auto segments = ofKind(Anchor::KindSegment);
    ASSERT_EQ(segments.size(), 3u);
    const uint32_t flags[3] = {0x100004, 0x100008, 0x100010};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(segments[size_t(axis)]->flags, flags[axis]);
        EXPECT_EQ(ofKind(Anchor::KindOutline)[0]->flags & 0x6000000u, 0u); // not flat
        // Along the handle by its own length on the picture: 40 units back.
        const auto [sx, sy] = pixel(segments[size_t(axis)]->points[0]);
        const Float3 p = segments[size_t(axis)]->position;
        Float3 back = p;
        float* fields[3] = {&back.x, &back.y, &back.z};
        *fields[axis] -= 40;
        const auto end = segments[size_t(axis)]->matrix.transform(back);
        const auto [ex, ey] = pixel({end[0] / end[3], end[1] / end[3]});
        const double x0 = output->x.getUnitValue(0), y0 = output->y.getUnitValue(0), z0 = output->z.getUnitValue(0);
        Anchor::AnchorEvent event = drag(*segments[size_t(axis)], (ex - sx) / 4, (ey - sy) / 4);
        output->anchorEvent(event);
        const double moved[3] = {output->x.getUnitValue(0) - x0, output->y.getUnitValue(0) - y0,
                                 output->z.getUnitValue(0) - z0};
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(moved[k], k == axis ? -10 : 0, 0.011) << axis << " " << k;
        // Across the handle: nothing.
        event.moveX = -(ey - sy);
        event.moveY = ex - sx;
        output->anchorEvent(event);
        EXPECT_NEAR(output->x.getUnitValue(0) + output->y.getUnitValue(0) + output->z.getUnitValue(0),
                    x0 + y0 + z0 - 10, 0.02) << axis;
    }
}

} // namespace
