// Preview anchors of the point-placed effects ("座標", the outputs) through a fake anchor list, the
// target layer of the camera, and the camera grid values read from a project.

#include "core/ini_file.h"
#include "effect/anchor_list.h"
#include "effect/effect_host.h"
#include "effect/movement.h"
#include "effects/object/basic_output.h"
#include "effects/object/basic_transforms.h"
#include "effects/object/camera_control.h"
#include "effects/object/group_control.h"
#include "render/anchor_access.h"
#include "tests/effects/effects_fixture.h"

namespace {

using namespace EffectsTest;
using Effect::Float3;

// The anchors a render reports: section index, flags and the projected point.
struct Reported {
    int32_t section;
    uint32_t flags;
    std::array<float, 4> point;
};

class AnchorTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Effect::AnchorEffectBase::listOperations();
        Render::installAnchorRenderAccess();
        Effect::hostHooks().getEffectChain = [](const Edit::Object& object) { return object.effects; };
        auto add = [this](Anchor::AnchorList&, Edit::Object&, const std::shared_ptr<Effect::EffectBase>&, int32_t section,
                          const Float3& point, const Effect::Matrix& matrix, uint32_t flags) {
            reported.push_back({section, flags, matrix.transform(point)});
            return reinterpret_cast<Anchor::AnchorItem*>(&reported);
        };
        auto& operations = Effect::AnchorEffectBase::listOperations();
        operations.addPoint = add;
        operations.addControlPoint = add;
        operations.addPolyline = [this](Anchor::AnchorList&, const std::shared_ptr<Effect::EffectBase>&,
                                        const std::vector<std::array<float, 4>>& points, uint32_t) { path = points; };
    }
    void TearDown() override {
        Effect::AnchorEffectBase::listOperations() = saved_;
        Render::removeAnchorRenderAccess();
        Effect::hostHooks().getEffectChain = nullptr;
    }
    // Pixel position of a clip-space point in a w × h frame.
    static std::pair<float, float> pixel(const std::array<float, 4>& p, float w, float h) {
        return {(p[0] / p[3] + 1) * w / 2, (1 - p[1] / p[3]) * h / 2};
    }

    std::vector<Reported> reported;
    std::vector<std::array<float, 4>> path;
    Anchor::AnchorList anchorList;
    Anchor::AnchorList* list = &anchorList;

private:
    Effect::AnchorEffectBase::ListOperations saved_;
};

TEST_F(AnchorTest, OutputAnchorSitsAtTheObjectsProjectedPosition) {
    auto output = std::make_shared<Effect::VideoOutput>();
    output->x.setValue(100, 0);
    output->y.setValue(-50, 0);
    Stage stage(640, 360, output);
    auto frame = std::unique_ptr<Media::RenderBuffer>();
    Render::RenderingObject context;
    context.scene = &stage.scene;
    context.setObject(stage.object);
    context.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{stage.object});
    context.outputView.targetWidth = 640;
    context.outputView.targetHeight = 360;
    context.anchors = list;
    context.ox() = 20;  // a filter moved it before
    output->collectAnchors(context, 64, 48);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].section, Effect::AnchorAllPoints);
    const auto [px, py] = pixel(reported[0].point, 640, 360);
    EXPECT_NEAR(px, 320 + 120, 1e-3);
    EXPECT_NEAR(py, 180 - 50, 1e-3);
    EXPECT_FLOAT_EQ(context.ox(), 20);  // the context is as it was
}

TEST_F(AnchorTest, AnAnchorStaysInTheScreenPlaneWithoutACameraAndInsideFlatGroupsOnly) {
    auto output = std::make_shared<Effect::VideoOutput>();
    Stage stage(640, 360, output);
    auto group = std::make_shared<Effect::GroupControl>();
    auto groupObject = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    groupObject->effects = {group};
    auto cameraObject = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
    cameraObject->effects = {std::make_shared<Effect::CameraControl>()};
    struct Case {
        bool inGroup, groupFlat, camera, planar;
    } cases[] = {{false, false, false, true}, {true, true, false, true}, {true, false, false, false},
                 {false, false, true, false}, {true, true, true, false}};
    for (const Case& c : cases) {
        reported.clear();
        group->flat = c.groupFlat;
        Render::RenderingObject context;
        context.scene = &stage.scene;
        context.setObject(stage.object);
        context.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{stage.object});
        context.outputView.targetWidth = 640;
        context.outputView.targetHeight = 360;
        context.outputView.groupObject = c.inGroup ? groupObject : nullptr;
        context.outputView.cameraObject = c.camera ? cameraObject : nullptr;
        context.anchors = list;
        output->collectAnchors(context, 64, 48);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ((reported[0].flags & Effect::AnchorFlat) != 0, c.planar)
            << c.inGroup << c.groupFlat << c.camera;
    }
}

TEST_F(AnchorTest, CoordinateFilterShowsSectionPointsAndAPathWhenItMoves) {
    auto output = std::make_shared<Effect::VideoOutput>();
    Stage stage(640, 360, output);
    auto move = std::make_shared<Effect::BasicMove>();
    stage.object->effects.push_back(move);
    stage.object->boundaries = {30};  // two sections, three points
    stage.scene.focusObject = stage.object;
    Render::RenderingObject context;
    context.scene = &stage.scene;
    context.setObject(stage.object);
    context.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{stage.object});
    context.outputView.targetWidth = 640;
    context.outputView.targetHeight = 360;
    context.anchors = list;

    // One value: the current anchor only, drawn.
    move->x.setValue(10, 0);
    move->filterVideo(context, nullptr);
    move->collectAnchors(context, 64, 48);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].flags & Effect::AnchorHidden, 0u);
    EXPECT_NEAR(pixel(reported[0].point, 640, 360).first, 330, 1e-3);

    // A value per point with the linear movement: a hidden current anchor, one per point, a path.
    reported.clear();
    move->x.setMovement(Effect::findBuiltInMovement(L"直線移動"));
    move->x.resizeValues(3);
    move->x.setValue(0, 0);
    move->x.setValue(100, 1);
    move->x.setValue(-100, 2);
    context.ox() = 0;
    move->filterVideo(context, nullptr);
    move->collectAnchors(context, 64, 48);
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_NE(reported[0].flags & Effect::AnchorHidden, 0u);
    const float expected[] = {320, 420, 220};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reported[size_t(i) + 1].section, i);
        EXPECT_NE(reported[size_t(i) + 1].flags & Effect::AnchorSectionPoint, 0u);
        EXPECT_NEAR(pixel(reported[size_t(i) + 1].point, 640, 360).first, expected[i], 1e-2) << "point " << i;
    }
    ASSERT_EQ(path.size(), 100u);
    EXPECT_NEAR(pixel(path[30], 640, 360).first, 420, 1e-2);
}

TEST_F(AnchorTest, DraggingTheCoordinateAnchorChangesItsOwnItems) {
    auto output = std::make_shared<Effect::VideoOutput>();
    Effect::BasicMove move;
    move.x.setValue(5, 0);
    Anchor::AnchorEvent event;
    event.type = Anchor::AnchorEvent::Drag;
    event.section = Effect::AnchorAllPoints;
    event.startPoint = {0, 0, 0};
    event.currentPoint = {12, -3, 0};
    move.anchorEvent(event);
    EXPECT_DOUBLE_EQ(move.x.getUnitValue(0), 17);
    EXPECT_DOUBLE_EQ(move.y.getUnitValue(0), -3);
    EXPECT_DOUBLE_EQ(output->x.getUnitValue(0), 0);
}

TEST(CameraTarget, TheTargetLayerFollowsTheObjectThereOrFallsBack) {
    Effect::hostHooks().getEffectChain = [](const Edit::Object& object) { return object.effects; };
    auto output = std::make_shared<Effect::VideoOutput>();
    output->x.setValue(300, 0);
    output->z.setValue(-40, 0);
    Stage stage(640, 360, output);  // the object on layer 0
    auto camera = std::make_shared<Effect::CameraControl>();
    auto cameraObject = std::make_shared<Edit::Object>(nullptr, 1, 0, 99);
    cameraObject->effects = {camera};
    stage.scene.insertObject(cameraObject, 1);
    stage.scene.updateLayers();
    Render::RenderingObject context;
    context.scene = &stage.scene;
    context.setObject(cameraObject);
    camera->targetX.setValue(1, 0);

    camera->targetLayer.setValue(1, 0);  // layer 1 (0-based 0): the object
    Float3 t = camera->targetAt(context, {0, 0, -1024});
    EXPECT_FLOAT_EQ(t.x, 301);
    EXPECT_FLOAT_EQ(t.z, -40);
    camera->targetLayer.setValue(5, 0);  // nothing there: the plain offsets
    t = camera->targetAt(context, {0, 0, -1024});
    EXPECT_FLOAT_EQ(t.x, 1);
    camera->targetLayer.setValue(2, 0);  // its own layer: relative to the eye
    t = camera->targetAt(context, {7, 0, -1024});
    EXPECT_FLOAT_EQ(t.x, 8);
    EXPECT_FLOAT_EQ(t.z, -1024);
    Effect::hostHooks().getEffectChain = nullptr;
}

TEST(CameraGrid, GridValuesFromAFileStayWithinTheDialogsRange) {
    struct Row {
        const char* step;
        const char* range;
        float expectedStep, expectedRange;
    } rows[] = {{"0", "0", 1, 10}, {"-5", "1e9", 1, 100000}, {"nan", "500", -1, 500}, {"50", "-1", 50, 10},
                {"20000", "100000", 10000, 100000}};  // -1: the scene's default
    for (const auto& row : rows) {
        System::IniFile ini;
        const std::string text = std::string("[scene.0]\nvideo.width=64\nvideo.height=48\nvideo.rate=30\nvideo.scale=1\n"
                                             "display.grid.step=") +
                                 row.step + "\ndisplay.grid.range=" + row.range + "\n";
        ini.loadMemory(text.c_str(), text.size());
        Edit::Scene scene{0, 0};
        scene.loadIniSection(ini.getSection("scene.0"));
        const float step = row.expectedStep < 0 ? Edit::Scene{1, 1}.gridStep : row.expectedStep;
        EXPECT_FLOAT_EQ(scene.gridStep, step) << row.step;
        EXPECT_FLOAT_EQ(scene.gridRange, row.expectedRange) << row.range;
    }
}

} // namespace
