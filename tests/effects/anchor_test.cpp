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
#include "effects/filter/clip_filter.h"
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
        Render::installAnchorRenderAccess();
        Effect::hostHooks().getEffectChain = [](const Edit::Object& object) { return object.effects; };
    }
    void TearDown() override {
        Render::removeAnchorRenderAccess();
        Effect::hostHooks().getEffectChain = nullptr;
    }
    // Pixel position of a clip-space point in a w × h frame.
    static std::pair<float, float> pixel(const std::array<float, 4>& p, float w, float h) {
        return {(p[0] / p[3] + 1) * w / 2, (1 - p[1] / p[3]) * h / 2};
    }

    // A render context of stage's object at frame 0, drawing a 640 x 360 frame, reporting into list.
    Render::RenderingObject contextOf(Stage& stage) {
        Render::RenderingObject context;
        context.scene = &stage.scene;
        context.setObject(stage.object);
        context.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{stage.object});
        context.outputView.targetWidth = 640;
        context.outputView.targetHeight = 360;
        context.anchors = list;
        return context;
    }

    // What the list holds now: the points (kinds 8 and 6, the projected point as (x, y, 0, 1); an
    // outline, kind 9, by the middle of its corners) and the motion path (kind 11).
    void read() {
        reported.clear();
        path.clear();
        dots = 0;
        for (const auto& item : anchorList.items) {
            if (item->kind == Anchor::KindPoint || item->kind == Anchor::KindControlPoint ||
                item->kind == Anchor::KindOutline) {
                EXPECT_NE(item->flags & Anchor::FlagProjected, 0u);
                float x = 0, y = 0;
                for (const auto& p : item->points) {
                    x += p.x / float(item->points.size());
                    y += p.y / float(item->points.size());
                }
                reported.push_back({item->section, item->flags & ~Anchor::FlagProjected, {x, y, 0, 1}});
            } else if (item->kind == Anchor::KindPolyline) {
                for (const auto& p : item->points)
                    path.push_back({p.x, p.y, 0, 1});
            } else if (item->kind == Anchor::KindDot) {
                ++dots;
            }
        }
    }

    std::vector<Reported> reported;
    std::vector<std::array<float, 4>> path;
    int dots = 0;
    Anchor::AnchorList anchorList;
    Anchor::AnchorList* list = &anchorList;
};

TEST_F(AnchorTest, OutputAnchorSitsAtTheObjectsProjectedPosition) {
    auto output = std::make_shared<Effect::VideoOutput>();
    output->x.setValue(100, 0);
    output->y.setValue(-50, 0);
    Stage stage(640, 360, output);
    auto frame = std::unique_ptr<Media::RenderBuffer>();
    Render::RenderingObject context = contextOf(stage);
    context.ox() = 20;  // a filter moved it before
    output->collectAnchors(context, 64, 48);
    read();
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
        anchorList.clear();
        group->flat = c.groupFlat;
        Render::RenderingObject context = contextOf(stage);
        context.outputView.groupObject = c.inGroup ? groupObject : nullptr;
        context.outputView.cameraObject = c.camera ? cameraObject : nullptr;
        output->collectAnchors(context, 64, 48);
        read();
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
    Render::RenderingObject context = contextOf(stage);

    // One value: the current anchor only, drawn.
    move->x.setValue(10, 0);
    move->filterVideo(context, nullptr);
    move->collectAnchors(context, 64, 48);
    read();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].flags & Effect::AnchorHidden, 0u);
    EXPECT_NEAR(pixel(reported[0].point, 640, 360).first, 330, 1e-3);

    // A value per point with the linear movement: a hidden current anchor, one per point, a path.
    anchorList.clear();
    move->x.setMovement(Effect::findBuiltInMovement(L"直線移動"));
    move->x.resizeValues(3);
    move->x.setValue(0, 0);
    move->x.setValue(100, 1);
    move->x.setValue(-100, 2);
    context.ox() = 0;
    move->filterVideo(context, nullptr);
    move->collectAnchors(context, 64, 48);
    read();
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_NE(reported[0].flags & Effect::AnchorHidden, 0u);
    const float expected[] = {320, 420, 220};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reported[size_t(i) + 1].section, i);
        EXPECT_NE(reported[size_t(i) + 1].flags & Effect::AnchorSectionPoint, 0u);
        EXPECT_NEAR(pixel(reported[size_t(i) + 1].point, 640, 360).first, expected[i], 1e-2) << "point " << i;
    }
    // Two sections of 32 steps over frames 0..99: 65 samples, and the boundary at frame 30 between
    // samples 19 (29.4) and 20 (30.9); a dot at every fourth sample.
    ASSERT_EQ(path.size(), 66u);
    EXPECT_NEAR(pixel(path[0], 640, 360).first, 320, 1e-2);
    EXPECT_NEAR(pixel(path[20], 640, 360).first, 420, 1e-2);
    EXPECT_NEAR(pixel(path[65], 640, 360).first, 220, 1e-2);
    EXPECT_EQ(dots, 17);
    // A time-controlled movement reaches its points at times of its own: no path.
    anchorList.clear();
    move->x.setMovement(Effect::findBuiltInMovement(Effect::LinearSpeed::Name));
    move->collectAnchors(context, 64, 48);
    read();
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(dots, 0);
}

// The centre of "斜めクリッピング" moving over three section points, on an object moved, turned and
// zoomed: the section points and the path stand on the object, through its world matrix (worked out
// here from the output's values).
TEST_F(AnchorTest, AMovingFilterPointShowsItsSectionPointsAndPathOnTheObject) {
    auto output = std::make_shared<Effect::VideoOutput>();
    output->x.setValue(100, 0);
    output->y.setValue(-50, 0);
    output->rotationZ.setValue(30, 0);
    output->zoomItem.setValue(150, 0);
    Stage stage(640, 360, output);
    auto clip = std::make_shared<Effect::LineClipFilter>();
    stage.object->effects.push_back(clip);
    stage.object->boundaries = {30};
    stage.scene.focusObject = stage.object;
    clip->x.setMovement(Effect::findBuiltInMovement(L"直線移動"));
    clip->x.resizeValues(3);
    clip->x.setValue(0, 0);
    clip->x.setValue(40, 1);
    clip->x.setValue(-40, 2);
    clip->y.setValue(20, 0);
    Render::RenderingObject context = contextOf(stage);
    clip->collectAnchors(context, 64, 48);
    read();

    Effect::OutputView view;
    view.targetWidth = 640;
    view.targetHeight = 360;
    view.position = {100, -50, 0};
    view.rotation = {0, 0, 30};
    view.scale = {1.5f, 1.5f, 1.5f};
    const Effect::Matrix world = Effect::OutputView::getWorldMatrix(view);
    auto at = [&](float x) { return pixel(world.transform({x, 20, 0}), 640, 360); };
    auto near = [](std::pair<float, float> a, std::pair<float, float> b) {
        return std::fabs(a.first - b.first) < 1e-2f && std::fabs(a.second - b.second) < 1e-2f;
    };
    ASSERT_EQ(reported.size(), 4u);
    EXPECT_NE(reported[0].flags & Effect::AnchorHidden, 0u);
    const float points[] = {0, 40, -40};
    for (int i = 0; i < 3; ++i) {
        const auto shown = pixel(reported[size_t(i) + 1].point, 640, 360);
        EXPECT_EQ(reported[size_t(i) + 1].section, i);
        EXPECT_TRUE(near(shown, at(points[i]))) << "point " << i << ": " << shown.first << ", " << shown.second;
    }
    // 65 samples and the boundary: the start, the boundary at frame 30, the end.
    ASSERT_EQ(path.size(), 66u);
    EXPECT_TRUE(near(pixel(path[0], 640, 360), at(0)));
    EXPECT_TRUE(near(pixel(path[20], 640, 360), at(40)));
    EXPECT_TRUE(near(pixel(path[65], 640, 360), at(-40)));
}

TEST_F(AnchorTest, DraggingTheCoordinateAnchorChangesItsOwnItems) {
    auto output = std::make_shared<Effect::VideoOutput>();
    Effect::BasicMove move;
    move.x.setValue(5, 0);
    Anchor::AnchorEvent event;
    event.type = Anchor::AnchorEvent::Drag;
    event.section = Effect::AnchorAllPoints;
    // A picture two pixels wide seen through the identity: one pixel is one unit, y up.
    event.matrix = Effect::Matrix::identity();
    event.imageRect = {0, 0, 2, 2};
    event.moveX = 12;
    event.moveY = 3;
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
