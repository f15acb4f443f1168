// The camera control and its render path: the camera matrix and focal length, depth between
// objects, the transparency layer, shadows, depth blur, guide lines, the lights and bloom values,
// the orbit drag and the scene's free camera record.

#include "effects/object/basic_output.h"
#include "effects/object/camera_control.h"
#include "effects/object/camera_lights.h"
#include "tests/effects/effects_fixture.h"

#include <cmath>

namespace {

using namespace EffectsTest;
using Effect::CameraControl;
using Effect::Float3;

// Builds a w × h picture filled with one colour; the size_t cast keeps w * h from overflowing 32
// bits.
Pixels solid(uint32_t w, uint32_t h, Rgba c) { return Pixels{w, h, std::vector<Rgba>(size_t(w) * h, c)}; }

// A scene with a camera control on layer 0 and objects on the following layers.
struct CameraStage {
    // The stage's object carries a VideoOutput, and the frame starts as opaque black, so any pixel
    // a test finds lit was drawn by the object or the camera.
    explicit CameraStage(uint32_t w = 32, uint32_t h = 24) : stage(w, h, std::make_shared<Effect::VideoOutput>()) {
        frame = makeFrame(w, h, {0, 0, 0, 1});
        camera = std::make_shared<CameraControl>();
        // The camera object holds nothing but the camera control, so controlVideo is the only
        // thing it contributes to a render.
        cameraObject = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
        cameraObject->effects = {camera};
        // The stage's own object moves to layer 1; the camera takes layer 0.
        stage.scene.removeObject(*stage.object);
        stage.object->layer = 1;
        stage.scene.insertObject(stage.object, 1);
        stage.scene.insertObject(cameraObject, 0);
        stage.scene.updateLayers();
    }
    // A context for the camera's own layer with no chain, as the control is run directly and not
    // through an object's effect list.
    Render::RenderingObject cameraContext() {
        auto c = stage.context(*frame);
        c.layer = 0;
        c.setObject(cameraObject);
        c.chain.reset();
        return c;
    }
    // Two calls bracket every camera render: setup before any object is drawn, finish after the
    // last one; the tests show translucent objects, depth blur and guide lines only take effect at
    // the finish.
    void setup() {
        auto c = cameraContext();
        camera->controlVideo(c);
    }
    // The second call differs from setup by naming the camera object in the output view; a
    // non-null anchors list marks a preview render, and only then are guide lines drawn.
    void finish(Anchor::AnchorList* anchors = nullptr) {
        auto c = cameraContext();
        c.outputView.cameraObject = cameraObject;
        c.anchors = anchors;
        camera->controlVideo(c);
    }
    // Draws an object of the picture through its output, under the camera when withCamera.
    void draw(const std::shared_ptr<Edit::Object>& o, const Pixels& picture, bool withCamera, int blend = 0) {
        auto c = stage.context(*frame);
        c.layer = o->layer;
        c.setObject(o);
        c.chain = std::make_shared<Render::RenderingObject::Chain>(Render::RenderingObject::Chain{o});
        if (withCamera)
            c.outputView.cameraObject = cameraObject;
        c.outputView.blend = blend;
        o->effects[1]->outputVideo(c, *frame, makeImage(picture));
    }

    Stage stage;
    std::unique_ptr<Media::RenderBuffer> frame;
    std::shared_ptr<CameraControl> camera;
    std::shared_ptr<Edit::Object> cameraObject;
};

// The static_cast assumes effects[1] is a VideoOutput, which holds for the stage's object and for
// every object a test adds with one.
Effect::VideoOutput& outputOf(const std::shared_ptr<Edit::Object>& o) {
    return static_cast<Effect::VideoOutput&>(*o->effects[1]);
}

// Focal length from view angle and frame height: angle 0 falls back to 1024, and 90 degrees gives
// 540, half of 1080, since tan 45° = 1.
TEST(Camera, FocalLengthAndTheDefaultMatrixReproduceThePlainPlacement) {
    EXPECT_FLOAT_EQ(CameraControl::focalLength(0, 1080), 1024);
    EXPECT_NEAR(CameraControl::focalLength(90, 1080), 540, 1e-3);
    const Effect::CameraView defaults;
    // A default camera's matrix must place every point as the plain projection does, including one
    // lifted off the picture plane to z 500.
    const auto matrix = CameraControl::cameraMatrixOf(defaults, 1920, 1080);
    const auto plain = Effect::OutputView::getProjectionMatrix(0, 0, 1920, 1080);
    for (const Float3 p : {Float3{0, 0, 0}, Float3{960, 0, 0}, Float3{-300, 540, 0}, Float3{100, 50, 500}}) {
        const auto a = matrix.transform(p), b = plain.transform(p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i] / a[3], b[i] / b[3], 1e-5) << p.x << "," << p.y << "," << p.z;
    }
    // A target equal to the eye looks along +z.
    Effect::CameraView same;
    // The eye and target coincide, so no direction can be derived from them; a positive w for the
    // origin shows the camera still looks along +z.
    same.target = same.eye;
    const auto looking = CameraControl::cameraMatrixOf(same, 100, 100).transform({0, 0, 0});
    EXPECT_GT(looking[3], 0);
}

// An untouched view writes an empty text; six numbers come back with six decimals each.
TEST(Camera, FreeCameraTextTakesSixFiniteNumbers) {
    Effect::CameraView view;
    EXPECT_EQ(view.toString(), L"");
    view.fromString(L"1,2,3,4,5,6");
    EXPECT_EQ(view.toString(), L"1.000000,2.000000,3.000000,4.000000,5.000000,6.000000");
    // Only a text of exactly six parts is read, so eye[0] keeps the 1 from the line before.
    view.fromString(L"9,8,7");  // five or three parts: ignored
    EXPECT_EQ(view.eye[0], 1);
    // The parts before the first non-number are taken: eye[0] becomes 7, while eye[1] and
    // target[2] keep 2 and 6 from the earlier text.
    view.fromString(L"7,nan,9,9,9,9");  // the reading stops at the part that is no number
    EXPECT_EQ(view.eye[0], 7);
    EXPECT_EQ(view.eye[1], 2);
    EXPECT_EQ(view.target[2], 6);
    // Infinity counts as no number, so the first part already stops the reading and eye[0] stays
    // 7.
    view.fromString(L"inf,1,1,1,1,1");
    EXPECT_EQ(view.eye[0], 7);
}

TEST(Camera, LightRecordsAndBloomRadii) {
    Render::RenderingObject context;
    struct Row {
        double latitude, longitude, tilt;
        Float3 direction;
    } rows[] = {{0, 0, 0, {0, 0, -1}}, {90, 0, 0, {0, -1, 0}}, {0, 90, 0, {1, 0, 0}}, {0, 0, 45, {0, 0, -1}}};
    for (const auto& row : rows) {
        const Float3 d = Effect::CameraLight::direction(row.latitude, row.longitude, row.tilt);
        EXPECT_NEAR(d.x, row.direction.x, 1e-6) << row.latitude << "," << row.longitude;
        EXPECT_NEAR(d.y, row.direction.y, 1e-6) << row.latitude << "," << row.longitude;
        EXPECT_NEAR(d.z, row.direction.z, 1e-6) << row.latitude << "," << row.longitude;
    }
    Effect::CameraLight light;
    // Brightness 150 gives colour 1.5; with the default shadow setting the record is type 2,
    // col[3] is 0 and the range is 20000.
    light.brightness.setValue(150, 0);
    auto record = light.lightRecord(context);
    EXPECT_EQ(record.type, 2);
    EXPECT_FLOAT_EQ(record.col[0], 1.5f);
    EXPECT_FLOAT_EQ(record.col[3], 0);
    EXPECT_FLOAT_EQ(record.range, 20000);
    // Brightness 30 with the shadow turned off gives a type 1 record with col[3] 0.7, and
    // updateItemState then hides the shadow range control.
    light.brightness.setValue(30, 0);
    light.shadow.value = 0;
    record = light.lightRecord(context);
    EXPECT_EQ(record.type, 1);
    EXPECT_FLOAT_EQ(record.col[3], 0.7f);
    light.updateItemState();
    EXPECT_EQ(light.shadowRange.showControl, 0);

    // The ambient light writes a type 0 record whose default green is 0.5.
    Effect::CameraLightAmbient ambient;
    EXPECT_EQ(ambient.lightRecord(context).type, 0);
    EXPECT_FLOAT_EQ(ambient.lightRecord(context).col[1], 0.5f);

    // Five bloom radii for strength 10, growing from 0 to 5.
    EXPECT_EQ(Effect::CameraLightBloom::radii(10), (std::array<int32_t, 5>{0, 0, 1, 2, 5}));
}

// Starts from target 0, polar angle 1 and distance 1024, then pushes the polar angle far past
// either pole.
TEST(Camera, OrbitDragKeepsThePolarAngleOpenAndTheDistanceAtLeastFour) {
    CameraControl camera;
    Anchor::AnchorEvent event;
    event.type = Anchor::AnchorEvent::OrbitDrag;
    event.section = Effect::AnchorAllPoints;
    event.orbit.target = {0, 0, 0};
    event.orbit.polar = 1.0f;
    event.orbit.distance = 1024;
    // A huge downward drag stops just short of π: y ends at cos(π - 0.001) × 1024, so the polar
    // angle is held 0.001 from the pole.
    event.moveY = 100000;
    camera.anchorEvent(event);
    EXPECT_GT(event.orbit.polar, 0);
    EXPECT_LT(event.orbit.polar, 3.14159265f);
    EXPECT_NEAR(camera.y.getUnitValue(0), std::cos(3.1405928) * 1024, 0.02);
    // The same drag upwards stops 0.001 from the other pole.
    event.moveY = -100000;
    camera.anchorEvent(event);
    EXPECT_GE(event.orbit.polar, 0.001f);
    // With control held the vertical drag changes the distance instead, and it cannot fall below
    // 4; the eye written to x, y and z lies 4 from the target at the origin.
    event.control = true;
    camera.anchorEvent(event);
    EXPECT_FLOAT_EQ(event.orbit.distance, 4);
    const double x = camera.x.getUnitValue(0), y = camera.y.getUnitValue(0), z = camera.z.getUnitValue(0);
    EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), 4, 0.02);
    // Several values on the eye: the gate refuses and nothing is written.
    int refused = 0;
    Effect::anchorEditAccess().refuseDrag = [&] { ++refused; };
    camera.x.values = {0, 100};
    event.control = false;
    event.moveX = 50;
    camera.anchorEvent(event);
    // The hook is cleared before the checks, since it holds a reference to the local counter.
    Effect::anchorEditAccess().refuseDrag = nullptr;
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(camera.x.values, (std::vector<int32_t>{0, 100}));
}

class CameraGpu : public GpuSuite {};

// An 8 × 6 picture with premultiplied colour, every third pixel at half alpha, so the comparison
// also covers translucent pixels.
TEST_F(CameraGpu, DefaultCameraDrawsLikeNoCamera) {
    Pixels picture{8, 6, {}};
    for (int i = 0; i < 48; ++i) {
        const float a = i % 3 == 0 ? 0.5f : 1.0f;
        picture.data.push_back({a * float(i % 8) / 8, a * float(i / 8) / 6, a * 0.5f, a});
    }
    CameraStage plain;
    // One frame is drawn with no camera at all, the other through a default camera with setup and
    // finish around the draw; they must match to within 2e-3.
    plain.draw(plain.stage.object, picture, false);
    CameraStage through;
    through.setup();
    through.draw(through.stage.object, picture, true);
    through.finish();
    const Pixels a = readFrame(*plain.frame), b = readFrame(*through.frame);
    dumpFrame(b, "camera_default");
    EXPECT_TRUE(framesNear(b, a, 2e-3f));
}

TEST_F(CameraGpu, DepthSortsOpaqueObjectsAndTheLayerWaitsForTheFinish) {
    CameraStage s;
    // The second object sits 4 pixels right of the first; both are 8 × 8 at the frame's centre
    // (16, 12), so columns 12 to 15 show only red, 16 to 19 both, and 20 to 23 only green.
    auto second = s.stage.add(2, std::make_shared<Effect::VideoOutput>());
    outputOf(second).x.setValue(4, 0);
    s.setup();
    s.draw(s.stage.object, solid(8, 8, {1, 0, 0, 1}), true);
    s.draw(second, solid(8, 8, {0, 1, 0, 1}), true);
    Pixels drawn = readFrame(*s.frame);
    // Same distance: the later object is drawn at half strength where they overlap.
    EXPECT_TRUE(GpuTest::nearHalf(Rgba{0.5f, 0.5f, 0, 1}, drawn.at(16, 12))) << drawn.at(16, 12);
    EXPECT_TRUE(GpuTest::nearHalf(Rgba{1, 0, 0, 1}, drawn.at(13, 12))) << drawn.at(13, 12);
    EXPECT_TRUE(GpuTest::nearHalf(Rgba{0, 1, 0, 1}, drawn.at(21, 12))) << drawn.at(21, 12);

    // A translucent object in front goes into the transparency layer: seen only after the finish.
    auto front = s.stage.add(3, std::make_shared<Effect::VideoOutput>());
    outputOf(front).z.setValue(-100, 0);
    const Pixels before = readFrame(*s.frame);
    s.draw(front, solid(8, 8, {0, 0, 0.5f, 0.5f}), true);
    EXPECT_TRUE(framesNear(readFrame(*s.frame), before));
    s.finish();
    drawn = readFrame(*s.frame);
    dumpFrame(drawn, "camera_depth");
    // Premultiplied blue (0, 0, 0.5, 0.5) over the overlap (0.5, 0.5, 0, 1): 0.5 + 0.5 × 0.5
    // halves red and green to 0.25, blue is 0.5 and alpha stays 1.
    EXPECT_TRUE(GpuTest::nearHalf(Rgba{0.25f, 0.25f, 0.5f, 1}, drawn.at(16, 12), 5e-3f)) << drawn.at(16, 12);
}

TEST_F(CameraGpu, ATranslucentObjectBehindAnOpaqueOneIsDropped) {
    CameraStage s;
    auto behind = s.stage.add(2, std::make_shared<Effect::VideoOutput>());
    // z 300 puts the translucent 16 × 16 object behind the opaque red one; at the centre the red
    // must show alone after the finish.
    outputOf(behind).z.setValue(300, 0);
    s.setup();
    s.draw(s.stage.object, solid(8, 8, {1, 0, 0, 1}), true);
    s.draw(behind, solid(16, 16, {0, 0, 0.5f, 0.5f}), true);
    s.finish();
    const Pixels drawn = readFrame(*s.frame);
    EXPECT_TRUE(GpuTest::nearHalf(Rgba{1, 0, 0, 1}, drawn.at(16, 12))) << drawn.at(16, 12);
    // Beside the opaque object the translucent one shows.
    EXPECT_GT(drawn.at(11, 12).b, 0.1f);
}

TEST_F(CameraGpu, BlendedObjectsCastNoShadow) {
    // The same lit scene is drawn blended and then unblended: the blended object must leave the
    // shadow map slot empty, the plain one must fill it.
    for (int blend : {1, 0}) {
        CameraStage s;
        s.setup();
        Media::LightSource light{};
        // A type 2 light at z -1 with an empty shadow map slot pushed beside it, for the draw to
        // fill.
        light.type = 2;
        light.pos[2] = -1;
        light.col[0] = light.col[1] = light.col[2] = 0.5f;
        light.range = light.depth = 16;  // a box the 8-pixel object half fills
        s.frame->lights.push_back(light);
        s.frame->shadowMaps.emplace_back();
        s.draw(s.stage.object, solid(8, 8, {1, 1, 1, 1}), true, blend);
        if (blend != 0) {
            EXPECT_FALSE(s.frame->shadowMaps[0]) << "blend " << blend;
            continue;
        }
        ASSERT_TRUE(s.frame->shadowMaps[0]);
        const auto map = readHalves(*s.frame->shadowMaps[0]->texture);
        (void)map;
        std::vector<float> moments(size_t(s.frame->shadowMaps[0]->width) * s.frame->shadowMaps[0]->height * 2);
        // The map holds two floats per texel, so a row spans width × 8 bytes; a moment below 1
        // shows the object wrote depth into the map.
        Media::Direct3DService::Get().context()->readTexture(*s.frame->shadowMaps[0]->texture, moments.data(),
                                                             s.frame->shadowMaps[0]->width * 8);
        EXPECT_LT(*std::min_element(moments.begin(), moments.end()), 1.0f);
        s.finish();
        dumpFrame(readFrame(*s.frame), "camera_lit");
    }
}

TEST_F(CameraGpu, DepthBlurOfAnEmptyFrameChangesNothing) {
    CameraStage s;
    // A gradient background copied into the frame; depth blur 10 with no object drawn must leave
    // it within 2e-3.
    Pixels background{32, 24, {}};
    for (int i = 0; i < 32 * 24; ++i)
        background.data.push_back({float(i % 32) / 32, float(i / 32) / 24, 0.5f, 1});
    auto image = makeImage(background);
    Media::Direct3DService::Get().context()->copyResource(*s.frame->texture, *image->texture);
    s.camera->depthBlur.setValue(10, 0);
    s.setup();
    s.finish();
    EXPECT_TRUE(framesNear(readFrame(*s.frame), background, 2e-3f));
}

TEST_F(CameraGpu, GuideLinesOnlyInPreviewRenders) {
    // A render without anchors: even with the camera lifted to y -300 the frame stays plain black,
    // as guide lines belong only to previews.
    CameraStage s(64, 48);
    s.camera->y.setValue(-300, 0);
    s.setup();
    s.finish(nullptr);
    const Pixels render = readFrame(*s.frame);
    EXPECT_TRUE(framesNear(render, solid(64, 48, {0, 0, 0, 1})));

    // A wide view from above the ground: the grid's far lines meet at the horizon, its lines along z
    // start behind the eye and are cut at the near plane.
    CameraStage preview(64, 48);
    preview.camera->y.setValue(-300, 0);
    preview.camera->viewAngle.setValue(90, 0);
    preview.stage.scene.gridStep = 100;
    preview.stage.scene.gridRange = 2000;
    int marker = 0;
    auto* anchors = reinterpret_cast<Anchor::AnchorList*>(&marker);  // only its presence is read here
    preview.setup();
    preview.finish(anchors);
    const Pixels drawn = readFrame(*preview.frame);
    dumpFrame(drawn, "camera_guides");
    // The horizon lies at 24 - 24 tan(16.3°) = 17: the sky above it stays empty.
    int lit = 0, above = 0;
    // Rows 0 to 14 count as sky, two rows short of the horizon at 17, so pixels on the horizon
    // line itself don't count against the test.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            (y < 15 ? above : lit) += drawn.at(x, y).r > 0.01f ? 1 : 0;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(above, 0);
    // The bottom row is lit by the lines along z that start behind the eye and are cut at the near
    // plane.
    int bottom = 0;
    for (int x = 0; x < 64; ++x)
        bottom += drawn.at(x, 47).r > 0.01f ? 1 : 0;
    EXPECT_GT(bottom, 0);
}

} // namespace
