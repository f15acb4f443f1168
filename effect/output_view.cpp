/*
 * Supplies the row-vector matrix arithmetic and the placement matrices of an output view. The
 * placement functions find a group control and a camera control by casting the top effect of the
 * view's group and camera objects. They then choose among those controls' own matrices and the
 * plain projection. A camera control replaces the projection, but a group's transform still
 * applies to the object. Nothing is cached: each call rebuilds its matrices from the view.
 */
#include "effect/output_view.h"

#include "core/exception.h"
#include "effect/effect_base.h"
#include "effect/effect_host.h"

#include <cmath>

namespace Effect {

Matrix Matrix::identity() {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1;
    return r;
}

Matrix Matrix::translation(float x, float y, float z) {
    Matrix r = identity();
    // With row vectors the translation sits in the last row: (x0, y0, z0, 1) times this gives (x0
    // + x, y0 + y, z0 + z, 1).
    r.m[3] = {x, y, z, 1};
    return r;
}

Matrix Matrix::scaling(float x, float y, float z) {
    // Built from the zero matrix rather than identity, so every entry off the diagonal stays 0 and
    // w passes through unchanged.
    Matrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    r.m[3][3] = 1;
    return r;
}

Matrix Matrix::rotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = identity();
    r.m[1] = {0, c, s, 0};
    r.m[2] = {0, -s, c, 0};
    return r;
}

Matrix Matrix::rotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = identity();
    r.m[0] = {c, 0, -s, 0};
    r.m[2] = {s, 0, c, 0};
    return r;
}

Matrix Matrix::rotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    Matrix r = identity();
    r.m[0] = {c, s, 0, 0};
    r.m[1] = {-s, c, 0, 0};
    return r;
}

namespace {

Float3 normalize(const Float3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector is returned as is instead of dividing by zero. lookTo then gets zero axes when
    // direction is zero or parallel to up.
    if (length == 0)
        return v;
    return {v.x / length, v.y / length, v.z / length};
}

Float3 cross(const Float3& a, const Float3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

Matrix Matrix::lookTo(const Float3& eye, const Float3& direction, const Float3& up) {
    // The normalized direction becomes the view's z axis, up x z its x axis and z x x its y axis.
    // The axes fill the columns, and the last row subtracts each axis's dot with the eye, so the
    // eye maps to the origin.
    const Float3 z = normalize(direction);
    const Float3 x = normalize(cross(up, z));
    const Float3 y = cross(z, x);
    Matrix r;
    r.m[0] = {x.x, y.x, z.x, 0};
    r.m[1] = {x.y, y.y, z.y, 0};
    r.m[2] = {x.z, y.z, z.z, 0};
    r.m[3] = {-dot(x, eye), -dot(y, eye), -dot(z, eye), 1};
    return r;
}

Matrix Matrix::operator*(const Matrix& o) const {
    Matrix r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += m[i][k] * o.m[k][j];
            r.m[i][j] = sum;
        }
    }
    return r;
}

Matrix Matrix::inverse() const {
    // Cofactors in double precision: camera matrices mix pixel sizes with 1 / 1024 depths.
    double a[16], inv[16];
    for (int i = 0; i < 16; ++i)
        a[i] = m[i / 4][i % 4];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands the determinant along the first row using the cofactors just computed. inv already
    // holds the adjugate, so dividing each entry by det gives the inverse.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Matrix r;
    if (det == 0 || !std::isfinite(det))
        return r;
    for (int i = 0; i < 16; ++i)
        r.m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
    return r;
}

Matrix Matrix::transposed() const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[j][i];
    return r;
}

std::array<float, 4> Matrix::transform(const Float3& p) const {
    std::array<float, 4> r{};
    const float v[4] = {p.x, p.y, p.z, 1};
    // Entry j is the dot of (x, y, z, 1) with column j of m, so row 3 always adds in full.
    for (int j = 0; j < 4; ++j) {
        float sum = 0;
        for (int k = 0; k < 4; ++k)
            sum += v[k] * m[k][j];
        r[j] = sum;
    }
    return r;
}

} // namespace Effect

namespace Media {

std::shared_ptr<LayerMatrix> LayerMatrix::create(int32_t x, int32_t y, int32_t sceneWidth, int32_t sceneHeight) {
    auto layer = std::make_shared<LayerMatrix>();
    // Maps the pixel offset to clip space, where the scene spans 2 units and y points up. For
    // example, x = 96 in a 1920-pixel scene shifts by 0.1, and y = 54 in 1080 shifts by -0.1.
    layer->matrix = Effect::Matrix::translation(2.0f * x / sceneWidth, -2.0f * y / sceneHeight, 0);
    layer->x = x;
    layer->y = y;
    return layer;
}

} // namespace Media

namespace Effect {

namespace {

const EffectBase* topEffect(const Edit::Object* object) {
    if (!object)
        return nullptr;
    const auto chain = hostHooks().getEffectChain(*object);
    return chain.empty() ? nullptr : chain.front().get();
}

Matrix rotations(const OutputView& v) {
    constexpr float k = OutputView::DegreeToRadian;
    // With row vectors the Z rotation is applied first, then Y, then X.
    return Matrix::rotationZ(v.rotation.z * k) * Matrix::rotationY(v.rotation.y * k) *
           Matrix::rotationX(v.rotation.x * k);
}

} // namespace

const GroupControlMatrices* OutputView::findGroupControl(const Edit::Object* object) {
    return dynamic_cast<const GroupControlMatrices*>(topEffect(object));
}

const CameraControlMatrices* OutputView::findCameraControl(const Edit::Object* object) {
    return dynamic_cast<const CameraControlMatrices*>(topEffect(object));
}

bool OutputView::isPlanar(const OutputView& v) {
    if (findCameraControl(v.cameraObject.get()))
        return false;
    const auto* group = findGroupControl(v.groupObject.get());
    return !group || group->isGroupFlat();
}

Matrix OutputView::getObjectMatrix(const OutputView& v) {
    // Moves the centre point to the origin, scales and rotates about it, then moves it to the
    // position. With centre (10, 0, 0), scale 2 and position (100, 50, 0), the point (20, 0, 0)
    // lands on (120, 50, 0).
    return Matrix::translation(-v.centre.x, -v.centre.y, -v.centre.z) * getLocalMatrix(v) *
           Matrix::translation(v.position.x, v.position.y, v.position.z);
}

Matrix OutputView::getLocalMatrix(const OutputView& v) {
    return Matrix::scaling(v.scale.x, v.scale.y, v.scale.z) * rotations(v);
}

Matrix OutputView::getProjectionMatrix(float px, float py, int32_t width, int32_t height) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    Matrix p;
    p.m[0] = {2048.0f / w, 0, 0, 0};
    p.m[1] = {0, -2048.0f / h, 0, 0};
    p.m[2] = {0, 0, 0, 1};
    p.m[3] = {0, 0, 51.2f, 0};
    // Shifts (px, py) to the origin and z by 1024. p then scales x and y by 2048 / size, puts z +
    // 1024 into w and 51.2 into z, and the last translation adds back (px, py) in clip units.
    // After division by w, a point at z = 0 gets 2x / w: x = 960 in a 1920-wide target gives 1.0.
    // Depth becomes 51.2 / (z + 1024).
    return Matrix::translation(-px, -py, 1024.0f) * p * Matrix::translation(2.0f * px / w, -2.0f * py / h, 0);
}

Matrix OutputView::getTransformMatrix(const OutputView& v) {
    Matrix result = getObjectMatrix(v);
    // The group's transform comes after the object's own placement, so the object is placed within
    // the group's space first.
    if (const auto* group = findGroupControl(v.groupObject.get()))
        result = result * group->getGroupTransformMatrix();
    return result;
}

Matrix OutputView::getCameraMatrix(const OutputView& v) {
    // A camera control's matrix is returned alone; the layer matrix is not applied to it.
    if (const auto* camera = findCameraControl(v.cameraObject.get()))
        return camera->getCameraViewProjectionMatrix();
    Matrix result;
    if (const auto* group = findGroupControl(v.groupObject.get()))
        result = group->getGroupProjectionMatrix();
    else
        result = getProjectionMatrix(v.position.x, v.position.y, v.targetWidth, v.targetHeight);
    if (v.layerMatrix)
        result = result * v.layerMatrix->matrix;
    return result;
}

Matrix OutputView::getViewProjectionMatrix(const OutputView& v) {
    const auto* group = findGroupControl(v.groupObject.get());
    // Unlike getWorldMatrix, no branch includes getObjectMatrix. Only the group transform, when
    // present, comes before the camera or projection.
    if (const auto* camera = findCameraControl(v.cameraObject.get())) {
        if (group)
            return group->getGroupTransformMatrix() * camera->getCameraViewProjectionMatrix();
        return camera->getCameraViewProjectionMatrix();
    }
    if (group)
        return group->getGroupTransformMatrix() * getCameraMatrix(v);
    // Without a group or camera, z is shifted by -position.z before the plain projection at the
    // view's position.
    return Matrix::translation(0, 0, -v.position.z) * getCameraMatrix(v);
}

Matrix OutputView::getLightViewProjectionMatrix(const OutputView& v, const LightProjection& light) {
    const auto* camera = findCameraControl(v.cameraObject.get());
    if (!camera)
        throw System::makeException("Effect::OutputView::getLightViewProjectionMatrix", "camera object is not set.");
    // The light stands at the camera's target plus the offset and looks back at the target with
    // world y as up. An offset along y gives lookTo a zero x axis.
    const Float3 target = camera->getCameraTargetPoint();
    const Float3 eye{target.x + light.offset.x, target.y + light.offset.y, target.z + light.offset.z};
    const Matrix view = Matrix::lookTo(eye, {target.x - eye.x, target.y - eye.y, target.z - eye.z}, {0, 1, 0});
    Matrix box;
    // The box is orthographic, so w stays 1. A point range / 2 from the target's line maps to 1 in
    // x or -1 in y, and view depth z becomes z / depth + 0.5.
    box.m[0] = {2.0f / light.range, 0, 0, 0};
    box.m[1] = {0, -2.0f / light.range, 0, 0};
    box.m[2] = {0, 0, 1.0f / light.depth, 0};
    box.m[3] = {0, 0, 0.5f, 1};
    return view * box;
}

Matrix OutputView::getWorldMatrix(const OutputView& v) { return getTransformMatrix(v) * getCameraMatrix(v); }

} // namespace Effect
