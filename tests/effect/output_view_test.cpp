// Output view matrices against matrices worked out by hand, with fake group and camera controls.

#include "effect/effect_base.h"
#include "effect/effect_host.h"
#include "effect/output_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace {

using namespace Effect;

// Compares all sixteen elements one by one rather than the whole matrix, so a failure names the
// exact row and column; the default tolerance of 1e-4 absorbs rounding from composed sines and
// cosines.
void expectNear(const Matrix& actual, const Matrix& expected, float tolerance = 1e-4f) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << "row " << i << " column " << j;
    }
}

// Builds a matrix from four rows in the order written, so expectations read like the hand-worked
// matrices; in these tests the translation sits in the fourth row, as in {1, 2, 3, 1} below.
Matrix rows(std::array<float, 4> a, std::array<float, 4> b, std::array<float, 4> c, std::array<float, 4> d) {
    Matrix m;
    m.m = {a, b, c, d};
    return m;
}

// A group control whose translation (5, 6, 7) and scaling (2, 3, 4) give recognisable products,
// e.g. an object at (1, 2, 3) under it ends at translation (6, 8, 10).
struct FakeGroup : EffectBase, GroupControlMatrices {
    FakeGroup() : EffectBase(L"グループ制御", KindControl, MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FakeGroup>(); }
    const Matrix& getGroupTransformMatrix() const override { return transform; }
    const Matrix& getGroupProjectionMatrix() const override { return projection; }
    Matrix transform = Matrix::translation(5, 6, 7);
    Matrix projection = Matrix::scaling(2, 3, 4);
};

// A camera control whose view projection is a plain scaling, so it cannot be mistaken for the
// computed projection; the light test moves its target point between checks.
struct FakeCamera : EffectBase, CameraControlMatrices {
    FakeCamera() : EffectBase(L"カメラ制御", KindControl, MediaVideo) {}
    std::shared_ptr<EffectBase> create() override { return std::make_shared<FakeCamera>(); }
    const Matrix& getCameraViewProjectionMatrix() const override { return viewProjection; }
    Float3 getCameraTargetPoint() const override { return target; }
    Matrix viewProjection = Matrix::scaling(0.5f, 0.25f, 1);
    Float3 target{0, 0, 0};
};

// Objects are only told apart by address here; their effect chains come from the hook.
class OutputViewTest : public testing::Test {
protected:
    // Routes the effect-chain lookup to the map below; an object never registered through object()
    // gets an empty chain.
    void SetUp() override {
        hostHooks().getEffectChain = [this](const Edit::Object& object) {
            const auto it = chains.find(&object);
            return it == chains.end() ? std::vector<std::shared_ptr<EffectBase>>{} : it->second;
        };
    }
    // The hook's lambda captures this fixture, so it is cleared before the fixture is destroyed
    // and cannot be called by a later test.
    void TearDown() override { hostHooks().getEffectChain = nullptr; }
    // Makes a distinct object identity: a fresh heap byte gives a unique address, and that address
    // is the only thing the hook looks at.
    std::shared_ptr<Edit::Object> object(std::shared_ptr<EffectBase> top) {
        tokens.push_back(std::make_unique<char>());
        // The byte stays owned by tokens, so the shared pointer gets a deleter that does nothing
        // and never frees it twice.
        std::shared_ptr<Edit::Object> result(reinterpret_cast<Edit::Object*>(tokens.back().get()), [](Edit::Object*) {});
        // The chain has exactly one effect, which therefore is its top effect.
        chains[result.get()] = {std::move(top)};
        return result;
    }

    // Keeps every byte alive for the whole test, so no two objects made by object() can share an
    // address or map key.
    std::vector<std::unique_ptr<char>> tokens;
    std::map<const Edit::Object*, std::vector<std::shared_ptr<EffectBase>>> chains;
    std::shared_ptr<FakeGroup> group = std::make_shared<FakeGroup>();
    std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>();
};

TEST_F(OutputViewTest, PositionAloneIsATranslation) {
    OutputView view;
    view.position = {100, 50, 0};
    // With only a position set, scale and rotation contribute identity factors and the object
    // matrix is the bare translation.
    expectNear(OutputView::getObjectMatrix(view), Matrix::translation(100, 50, 0));
    // Without a group the transform is the object matrix.
    expectNear(OutputView::getTransformMatrix(view), OutputView::getObjectMatrix(view));
}

TEST_F(OutputViewTest, RotationTurnsAboutTheCentrePoint) {
    OutputView view;
    view.position = {100, 50, 0};
    view.centre = {10, 0, 0};
    view.rotation = {0, 0, 90};
    // The rotation is checked through two transformed points rather than a whole matrix, which
    // pins down where the centre point and the image middle land.
    const Matrix m = OutputView::getObjectMatrix(view);
    // The centre point lands on the position; the image middle, 10 pixels left of the centre point,
    // ends 10 pixels above the position (Rz(90) takes (-10, 0) to (0, -10), y pointing down).
    const auto c = m.transform({10, 0, 0});
    EXPECT_NEAR(c[0], 100, 1e-4);
    EXPECT_NEAR(c[1], 50, 1e-4);
    const auto o = m.transform({0, 0, 0});
    EXPECT_NEAR(o[0], 100, 1e-4);
    EXPECT_NEAR(o[1], 40, 1e-4);
}

TEST_F(OutputViewTest, ObjectMatrixComposesScaleAndRotationsInOrder) {
    OutputView view;
    view.scale = {2, 3, 1};
    view.rotation = {90, 0, 0};
    view.position = {1, 2, 3};
    // S(2, 3, 1) x Rx(90): rows (2, 0, 0), (0, 0, 3), (0, -1, 0); then the translation row.
    expectNear(OutputView::getObjectMatrix(view), rows({2, 0, 0, 0}, {0, 0, 3, 0}, {0, -1, 0, 0}, {1, 2, 3, 1}));
    // The local matrix holds the same scale and rotation rows as the object matrix but leaves the
    // position out of the fourth row.
    expectNear(OutputView::getLocalMatrix(view), rows({2, 0, 0, 0}, {0, 0, 3, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}));
    // Ry(90) then: x goes to -z.
    view = OutputView();
    view.rotation = {0, 90, 0};
    const auto p = OutputView::getObjectMatrix(view).transform({1, 0, 0});
    EXPECT_NEAR(p[2], -1, 1e-6);
}

TEST_F(OutputViewTest, PlainProjectionByHand) {
    // T(-px, -py, 1024) x P x T(2px / w, -2py / h, 0): the translations cancel in the last row.
    const float px = 100, py = -40, w = 1920, h = 1080;
    const float a = 2 * px / w, b = -2 * py / h;
    expectNear(OutputView::getProjectionMatrix(px, py, 1920, 1080),
               rows({2048 / w, 0, 0, 0}, {0, -2048 / h, 0, 0}, {a, b, 0, 1}, {0, 0, 51.2f, 1024}));

    // Centred, the fourth component of a point at z = 0 is 1024: x = 960 gives 960 · 2048 / 1920 =
    // 1024 and so 1 after division; y = 540 gives -1024 and so -1; depth 51.2 / 1024 gives 0.05.
    const Matrix p = OutputView::getProjectionMatrix(0, 0, 1920, 1080);
    const auto right = p.transform({960, 0, 0});
    EXPECT_NEAR(right[0] / right[3], 1.0, 1e-6);
    const auto bottom = p.transform({0, 540, 0});
    EXPECT_NEAR(bottom[1] / bottom[3], -1.0, 1e-6);
    EXPECT_NEAR(bottom[2] / bottom[3], 0.05, 1e-7);
}

TEST_F(OutputViewTest, CameraMatrixWithoutControls) {
    OutputView view;
    view.position = {100, -40, 0};
    view.targetWidth = 1920;
    view.targetHeight = 1080;
    // Without controls the camera matrix is the plain projection at the view's own position and
    // target size.
    expectNear(OutputView::getCameraMatrix(view), OutputView::getProjectionMatrix(100, -40, 1920, 1080));
    // The expected numbers fit 2 · 96 / 1920 = 0.1 and -2 · 54 / 1080 = -0.1; the layer
    // translation is applied after the projection.
    view.layerMatrix = Media::LayerMatrix::create(96, 54, 1920, 1080);
    expectNear(view.layerMatrix->matrix, Matrix::translation(0.1f, -0.1f, 0));
    expectNear(OutputView::getCameraMatrix(view),
               OutputView::getProjectionMatrix(100, -40, 1920, 1080) * Matrix::translation(0.1f, -0.1f, 0));
    // Anchors: T(0, 0, -z) first.
    view.position.z = 30;
    expectNear(OutputView::getViewProjectionMatrix(view),
               Matrix::translation(0, 0, -30) * OutputView::getCameraMatrix(view));
    // The world matrix is the object transform followed by the camera matrix, whatever z is.
    expectNear(OutputView::getWorldMatrix(view),
               OutputView::getTransformMatrix(view) * OutputView::getCameraMatrix(view));
}

TEST_F(OutputViewTest, GroupControlAddsItsTransformAndProjection) {
    OutputView view;
    view.position = {1, 2, 3};
    view.groupObject = object(group);
    view.layerMatrix = Media::LayerMatrix::create(96, 0, 1920, 1080);
    // Object translation (1, 2, 3) followed by the group's (5, 6, 7) gives (6, 8, 10).
    expectNear(OutputView::getTransformMatrix(view), Matrix::translation(6, 8, 10));
    // The group projection takes the place of the plain projection, and the layer translation
    // (0.1, 0, 0) still follows it.
    expectNear(OutputView::getCameraMatrix(view), Matrix::scaling(2, 3, 4) * Matrix::translation(0.1f, 0, 0));
    // The view projection starts from the group transform, not from the object transform, so the
    // object's own position does not appear in it.
    expectNear(OutputView::getViewProjectionMatrix(view),
               group->transform * Matrix::scaling(2, 3, 4) * Matrix::translation(0.1f, 0, 0));
    // A group object whose top effect is no group control counts as none.
    view.groupObject = object(camera);
    expectNear(OutputView::getTransformMatrix(view), Matrix::translation(1, 2, 3));
}

TEST_F(OutputViewTest, CameraControlReplacesTheProjectionAndIgnoresTheLayer) {
    OutputView view;
    view.cameraObject = object(camera);
    view.layerMatrix = Media::LayerMatrix::create(96, 54, 1920, 1080);
    // With a camera control the layer translation is not applied: both matrices are exactly the
    // camera's view projection.
    expectNear(OutputView::getCameraMatrix(view), camera->viewProjection);
    expectNear(OutputView::getViewProjectionMatrix(view), camera->viewProjection);
    view.groupObject = object(group);
    // A group adds its transform in front of the camera's view projection.
    expectNear(OutputView::getViewProjectionMatrix(view), group->transform * camera->viewProjection);
}

TEST_F(OutputViewTest, LightProjectionLooksFromTheOffsetAtTheTarget) {
    OutputView view;
    LightProjection light;
    light.offset = {0, 0, -100};
    light.range = 200;
    light.depth = 400;
    // The light looks at the camera's target point, so without a camera object there is no target
    // and the call throws.
    EXPECT_THROW(OutputView::getLightViewProjectionMatrix(view, light), std::exception);
    view.cameraObject = object(camera);
    // Eye (0, 0, -100) looking along +z: the view is T(0, 0, 100); then the box maps
    // (50, 20, 0) to (0.5, -0.2, 100 / 400 + 0.5).
    const Matrix m = OutputView::getLightViewProjectionMatrix(view, light);
    // With range 200 the box spans ±100 sideways, so x = 50 becomes 0.5 and y = 20 becomes -0.2
    // with the sign flipped; depth 100 becomes 100 / 400 + 0.5 = 0.75.
    const auto p = m.transform({50, 20, 0});
    EXPECT_NEAR(p[0], 0.5, 1e-6);
    EXPECT_NEAR(p[1], -0.2, 1e-6);
    EXPECT_NEAR(p[2], 0.75, 1e-6);
    EXPECT_NEAR(p[3], 1, 1e-6);
    // From the side: eye (110, 0, 0) looking along -x gives the axes x' = (0, 0, 1), y' = (0, 1, 0),
    // z' = (-1, 0, 0) and the translation (0, 0, 110); (10, 20, 30) is at (30, 20, 100) in view space.
    camera->target = {10, 0, 0};
    light.offset = {100, 0, 0};
    // The view-space point (30, 20, 100) goes through the same box: 30 / 100 = 0.3, -20 / 100 =
    // -0.2 and 100 / 400 + 0.5 = 0.75.
    const auto q = OutputView::getLightViewProjectionMatrix(view, light).transform({10, 20, 30});
    EXPECT_NEAR(q[0], 0.3, 1e-5);
    EXPECT_NEAR(q[1], -0.2, 1e-5);
    EXPECT_NEAR(q[2], 0.75, 1e-5);
}

} // namespace
