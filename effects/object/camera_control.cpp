/*
 * Implements the camera control: the first controlVideo of a frame sets the camera up, and a
 * second one, after the objects in its range, finishes the frame. The setup evaluates the items
 * into the camera record, lets camera-chain objects register and rewrite it, then stores the
 * matrices, direction and target point that later draws and the finish read. The finish applies
 * lights, guides, transparency composition and depth blur to the frame.
 */
#include "effects/object/camera_control.h"

#include "edit/edit_hooks.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effect/movement.h"
#include "effects/object/point_anchor.h"
#include "effects/object/shaders/camera_guide_ps.spv.h"
#include "effects/object/shaders/camera_guide_vs.spv.h"
#include "media/render_buffer.h"
#include "render/rendering_object.h"

#include <cmath>

namespace Effect {

namespace {

constexpr float DegreeToRadian = 0.017453292f;

Float3 operator+(const Float3& a, const Float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Float3 operator-(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Float3 xyzOf(const std::array<float, 4>& v) { return {v[0], v[1], v[2]}; }

Float3 normalized(const Float3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero-length vector comes back unchanged rather than being divided by zero.
    return length > 0 ? Float3{v.x / length, v.y / length, v.z / length} : v;
}

// The position of the media object on a 0-based layer at the context's frame, as its output
// places it (the output's own items on a fresh view); false when the layer holds none.
bool findTargetObject(const Render::ValueContext& values, int32_t layer, Float3& position) {
    const auto* found = dynamic_cast<const Render::RenderingObject*>(&values);
    if (!found)
        return false;
    const Render::RenderingObject& context = *found;
    if (!context.scene || layer < 0 || layer > context.scene->lastUsedLayer)
        return false;
    const auto& object = context.scene->findLayerObject(layer, context.frame, MediaVideo);
    // Only an object whose first effect is an input and whose second is an output can be placed;
    // its output supplies the position.
    if (!object || object->effects.size() < 2 || object->effects.front()->kind != KindInput)
        return false;
    EffectBase* output = object->effects[1].get();
    if (!output || output->kind != KindOutput)
        return false;
    // A fresh probe context with the caller's common state and target size lets the output compute
    // its view without touching the caller's context; an output that throws counts as no object.
    Render::RenderingObject probe;
    probe.copyCommon(context);
    probe.setObject(object);
    probe.outputView.target = context.outputView.target;
    probe.outputView.targetWidth = context.outputView.targetWidth;
    probe.outputView.targetHeight = context.outputView.targetHeight;
    OutputView view = probe.outputView;
    try {
        output->getOutputView(view, probe);
    } catch (const std::exception&) {
        return false;
    }
    position = view.position;
    return true;
}

} // namespace

int cameraRenderSetting(const char* key, int fallback) {
    const auto& hook = Edit::editHooks().renderSetting;
    const int* value = hook ? hook(key) : nullptr;
    return value ? *value : fallback;
}

CameraControlResource::CameraControlResource() {
    guideVertex.loadFromMemory(Shader::Code::camera_guide_vs);
    guidePixel.loadFromMemory(Shader::Code::camera_guide_ps);
    Media::ConstantBufferCommon::create(guideConstant.buffer, nullptr, 16);
    Media::ConstantBufferCommon::create(lightConstant.buffer, nullptr, 912);
}

CameraControl::CameraControl() : CommonResourceEffect(Name, KindControl, MediaVideo) {
    menuMedia = MediaCamera;
    category = L"オブジェクト制御";
    x.group = y.group = z.group = &eyeGroup;
    targetX.group = targetY.group = targetZ.group = &targetGroup;
    // 0: no layer, so no object to follow; a view angle of 0 takes the default focal length.
    targetLayer.setZeroText(L"---");
    focusLayer.setZeroText(L"---");
    viewAngle.setZeroText(L"既定値");
    position = &eyeGroup;
    // Installs this file's finder into the shared slot the layer-object items use; every
    // construction writes the same function.
    EffectItemLayerObject::targetFinder() = findTargetObject;
}

std::shared_ptr<EffectBase> CameraControl::create() { return makeEffect<CameraControl>(); }

CameraControl* CameraControl::find(const Edit::Object* object) {
    if (!object || object->effects.empty())
        return nullptr;
    // Only the first effect is checked; the result is null when that effect is not a camera
    // control.
    return dynamic_cast<CameraControl*>(object->effects.front().get());
}

Float3 CameraControl::eyePosition() const {
    const CameraView& record = freeView && sceneCamera_ ? *sceneCamera_ : camera;
    return xyzOf(record.eye);
}

OutputView& CameraControl::getOutputView(OutputView& view, Render::RenderingObject&) { return view; }

Float3 CameraControl::targetAt(Render::RenderingObject& context, const Float3& eye) {
    const Float3 offset{static_cast<float>(targetX.getValue(context)), static_cast<float>(targetY.getValue(context)),
                        static_cast<float>(targetZ.getValue(context))};
    const bool fixed = targetLayer.movement == &findMovementByName(L"移動無し") && targetLayer.values.size() == 1;
    const int32_t ownLayer = context.object ? context.object->layer : context.layer;
    // The item value is 1-based and the layer 0-based: a camera on layer index 3 with 目標レイヤー fixed
    // at 4 aims at its eye plus the offsets. Otherwise the target layer's object, or the origin,
    // is the base.
    if (fixed && targetLayer.getUnitValue(0) - 1 == ownLayer)
        return eye + offset;
    return targetLayer.getTargetPosition(context, {0, 0, 0}) + offset;
}

float CameraControl::focalLength(double viewAngle, int32_t height) {
    if (viewAngle <= 0)
        return 1024.0f;
    // A view angle of 90 on a 1080-pixel target gives 540 / tan(45°) = 540.
    return static_cast<float>(height) / 2.0f / std::tan(static_cast<float>(viewAngle) * DegreeToRadian / 2.0f);
}

Matrix CameraControl::cameraMatrixOf(const CameraView& record, int32_t w, int32_t h, Matrix* view) {
    Float3 eye = xyzOf(record.eye);
    Float3 target = xyzOf(record.target);
    // A target at the eye would give lookTo a zero direction, so the target is nudged one unit
    // along z.
    if (target.x == eye.x && target.y == eye.y && target.z == eye.z)
        target.z += 1;
    const Matrix look = Matrix::lookTo(eye, target - eye, xyzOf(record.up));
    const Matrix tiltMatrix = Matrix::rotationZ(record.tilt * DegreeToRadian);
    const float f = record.focalLength;
    Matrix projection;
    // These factors map the image plane at depth f to the target: with f 1024 and w 1920, x is
    // scaled by about 1.067. The y factor is negative, flipping y.
    projection.m[0] = {2 * f / static_cast<float>(w), 0, 0, 0};
    projection.m[1] = {0, -2 * f / static_cast<float>(h), 0, 0};
    projection.m[2] = {0, 0, 0, 1};
    projection.m[3] = {0, 0, f / 20, 0};
    const Matrix viewTilt = look * tiltMatrix;
    if (view)
        *view = viewTilt;
    return viewTilt * projection;
}

std::array<Float3, 4> CameraControl::cornerRays(const CameraView& record, int32_t w, int32_t h) {
    Matrix viewTilt;
    cameraMatrixOf(record, w, h, &viewTilt);
    // Inverting V · T takes view-space points back to the world, and each transformed point is
    // divided by its w.
    const Matrix toWorld = viewTilt.inverse();
    auto world = [&toWorld](const Float3& p) {
        const auto v = toWorld.transform(p);
        return Float3{v[0] / v[3], v[1] / v[3], v[2] / v[3]};
    };
    const Float3 eye = world({0, 0, 0});
    const float hw = static_cast<float>(w) / 2, hh = static_cast<float>(h) / 2, f = record.focalLength;
    // The corners lie on the image plane at depth f, ±w/2 and ±h/2 from the axis, and each ray is
    // the unit vector from the world corner back to the eye.
    const Float3 corners[4] = {{-hw, -hh, f}, {hw, -hh, f}, {hw, hh, f}, {-hw, hh, f}};
    std::array<Float3, 4> rays;
    for (int i = 0; i < 4; ++i)
        rays[static_cast<size_t>(i)] = normalized(eye - world(corners[i]));
    return rays;
}

const CameraView& CameraControl::recordInUse(const Render::RenderingObject& context) const {
    if (freeView && context.scene)
        return context.scene->cameraView;
    return camera;
}

void CameraControl::controlVideo(Render::RenderingObject& context) {
    // The setup sets cameraObject, so a second call in the same frame finishes instead.
    if (!context.outputView.cameraObject)
        setup(context);
    else
        finish(context);
}

void CameraControl::setup(Render::RenderingObject& context) {
    // Any group object left in the view is dropped, and this object is recorded as the camera.
    context.outputView.groupObject.reset();
    context.outputView.cameraObject = context.object;
    // The free view applies only while the setting is on and the context collects anchors.
    freeView = cameraRenderSetting("CameraFreeView", 0) != 0 && context.anchors != nullptr;
    sceneCamera_ = freeView && context.scene ? &context.scene->cameraView : nullptr;

    Media::RenderBuffer* target = context.outputView.target;
    width = target ? target->width : context.outputView.targetWidth;
    height = target ? target->height : context.outputView.targetHeight;

    const Float3 eye{static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
                     static_cast<float>(z.getValue(context))};
    const Float3 target3 = targetAt(context, eye);
    camera.eye = {eye.x, eye.y, eye.z, 1};
    camera.target = {target3.x, target3.y, target3.z, 1};
    camera.up = {0, 1, 0, 0};
    camera.tilt = static_cast<float>(tilt.getValue(context));
    // The focal length is based on the target height, so the view angle is vertical.
    camera.focalLength = focalLength(viewAngle.getValue(context), height);

    // Lights register here; camera scripts may rewrite the record.
    context.collectFilterObjects(MediaCamera);
    context.preInputVideo();

    // The matrix is built only after camera scripts ran, and from the free camera in the free
    // view, so both script rewrites and the free view take effect.
    const CameraView& record = recordInUse(context);
    cameraMatrix = cameraMatrixOf(record, width, height, &viewMatrix);
    Float3 t = xyzOf(record.target);
    const Float3 e = xyzOf(record.eye);
    if (t.x == e.x && t.y == e.y && t.z == e.z)
        t.z += 1;
    direction = t - e;
    targetPoint = xyzOf(record.target);
    axisPoint = {};
    context.anchors = nullptr;
}

void CameraControl::finish(Render::RenderingObject& context) {
    Media::RenderBuffer* frame = context.outputView.target;
    if (!frame)
        return;
    OutputView cameraView = context.outputView;
    cameraView.cameraObject = context.object;
    // The light pass runs only when the frame holds lights, using corner rays for the same width
    // and height the setup used.
    if (!frame->lights.empty()) {
        const CameraView& record = recordInUse(context);
        drawLights(cameraView, *frame, cornerRays(record, width, height), common().lightConstant);
    }
    drawGuides(context);
    composeTransparency(*frame);
    const double amount = depthBlur.getValue(context);
    if (amount > 0) {
        // Without a focus layer object, the focus falls back to the target point stored at the
        // setup.
        const Float3 focus = focusLayer.getTargetPosition(context, targetPoint);
        drawDepthBlur(cameraView, *frame, focus, static_cast<float>(amount));
    }
    context.collectFilterObjects(MediaCamera);
    context.controlVideo();
}

} // namespace Effect
