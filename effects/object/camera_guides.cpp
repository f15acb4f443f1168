// The camera's preview helpers: guide lines drawn into its frame (ground grid, axes through the
// target, and in the free view the camera object itself) and its anchors (eye, orbit, free-view
// switch) with the orbit drag.
#include "effects/object/camera_control.h"

#include "edit/object.h"
#include "edit/scene.h"
#include "effects/object/draw_state.h"
#include "effects/object/point_anchor.h"
#include "media/render_buffer.h"
#include "media/shader_resource.h"
#include "media/vertex_buffer.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace Effect {

using namespace DrawState;

namespace {

constexpr float Pi = 3.14159265358979f;

Float3 add(const Float3& a, const Float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Float3 sub(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Float3 scaled(const Float3& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float length(const Float3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// Keeps the first three components and drops the fourth without dividing by it.
Float3 xyz(const std::array<float, 4>& v) { return {v[0], v[1], v[2]}; }

// One corner of a guide quad after the perspective divide: x, y, z in normalised device
// coordinates, u running 0 to 1 from the start to the end of a line, and v running 0 to 1 across
// it.
struct GuideVertex {
    float x, y, z, u, v;
};
using Colour = std::array<float, 4>;

// Screen-space quads of the guide lines, batched by colour.
class GuideBatch {
public:
    // The near limit is a twentieth of the focal length, for example 50 for a focal length of
    // 1000. Width and height turn device-coordinate spans into pixels, so line widths stay in
    // pixels whatever the frame size.
    GuideBatch(const Matrix& camera, float focal, int32_t width, int32_t height)
        : camera_(camera), near_(focal / 20), width_(static_cast<float>(width)), height_(static_cast<float>(height)) {}

    // Appends a screen-facing quad for the world segment a-b to the colour's batch, as two
    // triangles reaching lineWidth pixels to each side of the projected line.
    void line(const Float3& a, const Float3& b, float lineWidth, const Colour& colour) {
        auto pa = camera_.transform(a);
        auto pb = camera_.transform(b);
        // A point counts as in front when its clip w exceeds the near limit; a segment with both
        // ends at or behind it adds nothing.
        const bool frontA = pa[3] / near_ - 1 > 0;
        const bool frontB = pb[3] / near_ - 1 > 0;
        if (!frontA && !frontB)
            return;
        if (!frontA || !frontB) {
            // Cut the end behind the near plane where the segment crosses it.
            auto& behind = frontA ? pb : pa;
            const auto& front = frontA ? pa : pb;
            // s is the fraction from the front end to where w equals the near limit. For front w
            // 100, behind w -50 and near 50, s = 1/3 and the moved end gets w 50, so the divide
            // below never sees w at or below zero.
            const float s = (near_ - front[3]) / (behind[3] - front[3]);
            for (int i = 0; i < 4; ++i)
                behind[i] = front[i] + (behind[i] - front[i]) * s;
        }
        const Float3 s{pa[0] / pa[3], pa[1] / pa[3], pa[2] / pa[3]};
        const Float3 e{pb[0] / pb[3], pb[1] / pb[3], pb[2] / pb[3]};
        // A device-coordinate span of 2 covers the full width or height, so halving and scaling
        // gives the segment's length in pixels.
        float dx = (e.x - s.x) * width_ / 2, dy = (e.y - s.y) * height_ / 2;
        const float l = std::sqrt(dx * dx + dy * dy);
        // Segments that project to a single point, or whose ends become non-finite in the divide,
        // are skipped, since they have no direction to widen along.
        if (!(l > 0) || !std::isfinite(l))
            return;
        dx /= l, dy /= l;
        // The unit perpendicular (-dy, dx), scaled to lineWidth pixels and converted back to
        // device units separately for x and y, so a non-square frame keeps the width even.
        const float kx = lineWidth * -dy / (width_ / 2), ky = lineWidth * dx / (height_ / 2);
        auto& out = batches_[colour];
        const GuideVertex v0{s.x - kx, s.y - ky, s.z, 0, 0}, v1{s.x + kx, s.y + ky, s.z, 0, 1};
        const GuideVertex v2{e.x - kx, e.y - ky, e.z, 1, 0}, v3{e.x + kx, e.y + ky, e.z, 1, 1};
        // The triangles v0 v1 v2 and v2 v1 v3 cover the quad.
        out.insert(out.end(), {v0, v1, v2, v2, v1, v3});
    }

    // A filled triangle (texture coordinates inside the line, so the coverage is full).
    void triangle(const Float3& a, const Float3& b, const Float3& c, const Colour& colour) {
        GuideVertex v[3];
        const Float3* points[3] = {&a, &b, &c};
        // Each corner is projected on its own. Unlike line there is no near-plane cut, so one
        // corner at or behind the near limit drops the whole triangle and nothing is appended.
        for (int i = 0; i < 3; ++i) {
            const auto p = camera_.transform(*points[i]);
            if (!(p[3] / near_ - 1 > 0))
                return;
            v[i] = {p[0] / p[3], p[1] / p[3], p[2] / p[3], 0.5f, 0.5f};
        }
        auto& out = batches_[colour];
        out.insert(out.end(), {v[0], v[1], v[2]});
    }

    // drawGuides iterates this with one draw per distinct colour; std::map orders the colours by
    // their components.
    const std::map<Colour, std::vector<GuideVertex>>& batches() const { return batches_; }

private:
    Matrix camera_;
    float near_;
    float width_, height_;
    // Colours compare component by component, so only exactly equal RGBA arrays share a vertex
    // list.
    std::map<Colour, std::vector<GuideVertex>> batches_;
};

// drawGuides uploads each batch's colour whole as the guide pixel shader's constant.
const Colour GridColour{0.4f, 0.4f, 0.4f, 0.8f};
const Colour AxisX{0.4f, 0.15f, 0.15f, 0.4f};
const Colour AxisY{0.1f, 0.2f, 0.1f, 0.4f};
const Colour AxisZ{0.15f, 0.15f, 0.4f, 0.4f};
const Colour CameraColour{1, 1, 1, 0.8f};

// At most this many grid lines each way: the dialog's finest grid (step 1 over 100000) is the most.
constexpr double MaxGridLines = 200001;

// True only when a scene and an object are both present and the object is the scene's focus
// object. The target axes and the target's centre anchor depend on this.
bool isFocus(Render::RenderingObject& context) {
    return context.scene && context.object && context.scene->focusObject == context.object;
}

// Whether no item of the group changes within the context's current section.
bool isStaticAt(const EffectItemNumberGroup& group, const Render::RenderingObject& context) {
    // Compares each item's value at the section's index with its value at the next index. Null
    // items and items with at most one value are skipped and count as unchanging, so an empty
    // group is static.
    const int32_t s = context.sectionPosition.index;
    for (const EffectItemNumber* item : group.members) {
        if (!item || item->values.size() <= 1)
            continue;
        if (item->getUnitValue(s) != item->getUnitValue(s + 1))
            return false;
    }
    return true;
}

// The edit gate of the orbit drag.
bool gateAllows(const CameraControl& camera, int32_t section, int32_t midPoints) {
    // At AnchorAllPoints the drag is allowed only if every eye and target item has a single value.
    // For a section from 1 to midPoints + 1, any group in which some item has several values needs
    // midPoints + 2 values in every item; with 2 mid points that is 4. Any other section, such as
    // 0, passes without checks.
    const EffectItemNumberGroup* groups[2] = {&camera.eyeGroup, &camera.targetGroup};
    if (section == AnchorAllPoints) {
        for (const auto* group : groups)
            for (const auto* item : group->members)
                if (item->values.size() > 1)
                    return false;
        return true;
    }
    if (section >= 1 && section <= midPoints + 1) {
        for (const auto* group : groups) {
            bool several = false;
            for (const auto* item : group->members)
                several = several || item->values.size() > 1;
            if (!several)
                continue;
            for (const auto* item : group->members)
                if (item->values.size() != static_cast<size_t>(midPoints + 2))
                    return false;
        }
    }
    return true;
}

// Uses the mid-point count from getObjectFrames when that hook is set, falls back to the object's
// boundary count otherwise, and gives 0 for a null object.
int32_t midPointsOf(Edit::Object* object) {
    auto& access = anchorEditAccess();
    if (object && access.getObjectFrames)
        return static_cast<int32_t>(access.getObjectFrames(*object).midPoints.size());
    return object ? static_cast<int32_t>(object->boundaries.size()) : 0;
}

// Works on a copy of the event with its move replaced by (dx, dy), leaving the caller's event
// untouched. Without a view there is nothing to project and the move is zero.
Float3 moveVector(const Anchor::AnchorEvent& event, float dx, float dy) {
    if (!event.hasView())
        return {};
    Anchor::AnchorEvent moved = event;
    moved.moveX = dx;
    moved.moveY = dy;
    return AnchorEffectBase::dragMoveVector(moved);
}

} // namespace

// Needs an anchor list, a target frame and a positive size. Lines and triangles are gathered first
// and drawn only if any of them survived clipping.
void CameraControl::drawGuides(Render::RenderingObject& context) {
    Media::RenderBuffer* frame = context.outputView.target;
    if (!context.anchors || !frame || width <= 0 || height <= 0)
        return;
    const CameraView& record = recordInUse(context);
    // The near limit follows the focal length of the camera record in use for this context.
    GuideBatch batch(cameraMatrix, record.focalLength, width, height);

    // The grid is on unless the CameraGrid render setting is 0. A non-positive or non-finite step,
    // or a negative or non-finite range, draws no grid.
    const bool grid = cameraRenderSetting("CameraGrid", 1) != 0;
    if (grid && context.scene) {
        const double range = context.scene->gridRange;
        double step = context.scene->gridStep;
        if (step > 0 && range >= 0 && std::isfinite(step) && std::isfinite(range)) {
            // Raises the step so no more than MaxGridLines values fit in [-range, range]. With
            // range 100000 and step 0.5, the step becomes 2 * 100000 / 200000 = 1, giving 200001
            // values.
            step = std::max(step, 2 * range / (MaxGridLines - 1));
            const float r = static_cast<float>(range);
            // Each value draws one line parallel to z and one parallel to x, both in the y = 0
            // plane.
            for (double v = -range; v <= range; v += step) {
                const float f = static_cast<float>(v);
                batch.line({f, 0, -r}, {f, 0, r}, 1, GridColour);
                batch.line({-r, 0, f}, {r, 0, f}, 1, GridColour);
            }
        }
    }
    // Axes through the target are drawn only for the focus camera. Each runs a million units
    // either way and relies on line() to cut it at the near plane.
    if (isFocus(context)) {
        const Float3 t = targetPoint;
        axisPoint = {t.x, t.y, t.z, 1};
        constexpr float Far = 1000000;
        batch.line({t.x - Far, t.y, t.z}, {t.x + Far, t.y, t.z}, 1.5f, AxisX);
        batch.line({t.x, t.y, t.z - Far}, {t.x, t.y, t.z + Far}, 1.5f, AxisZ);
        batch.line({t.x, t.y - Far, t.z}, {t.x, t.y + Far, t.z}, 1.5f, AxisY);
    }
    if (freeView) {
        // The camera object as it sees: its line of sight, its view rectangle and pyramid.
        const Float3 eye = xyz(camera.eye);
        batch.line(eye, xyz(camera.target), 1.5f, CameraColour);
        // cameraMatrixOf fills ownView for the camera record itself; its inverse carries the four
        // corners below back through that view.
        Matrix ownView;
        cameraMatrixOf(camera, width, height, &ownView);
        const Matrix toWorld = ownView.inverse();
        const float hw = static_cast<float>(width) / 2, hh = static_cast<float>(height) / 2, f = camera.focalLength;
        // The frame rectangle, width by height, centred on the view axis at depth focalLength.
        const Float3 local[4] = {{-hw, -hh, f}, {hw, -hh, f}, {hw, hh, f}, {-hw, hh, f}};
        Float3 corners[4];
        for (int i = 0; i < 4; ++i) {
            const auto w = toWorld.transform(local[i]);
            // Divides by w, since the inverse is not assumed to keep w at 1.
            corners[i] = {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
        }
        for (int i = 0; i < 4; ++i) {
            batch.line(corners[i], corners[(i + 1) % 4], 1, CameraColour);
            batch.line(corners[i], eye, 1.5f, CameraColour);
        }
        // The four side faces of the pyramid are filled faintly. The face through corners 2 and 3,
        // the +y edge in camera space, gets the lighter grey.
        const Colour black{0, 0, 0, 0.3f}, white{0.3f, 0.3f, 0.3f, 0.3f};
        for (int i = 0; i < 4; ++i)
            batch.triangle(eye, corners[i], corners[(i + 1) % 4], i == 2 ? white : black);
    }
    // With nothing batched, no GPU state is touched.
    if (batch.batches().empty())
        return;

    auto& lists = Resource::ShaderLists::current();
    CommonResource& resource = common();
    auto& d3d = Media::Direct3DService::Get();
    auto* gpu = d3d.context();
    // Pipeline state shared by all batches is set once: over blending, rasterizer state 0, and the
    // guide vertex and pixel shaders.
    setBlendState(lists, BlendOver);
    setRasterizer(lists, 0);
    resource.guideVertex.bind();
    Media::bindPixelShader(resource.guidePixel);
    Platform::Gpu::Buffer* constants[] = {resource.guideConstant.buffer.get()};
    // For each colour: upload the RGBA to the constant buffer, bind it at pixel slot 0, build a
    // vertex buffer from that batch, and draw it onto the frame as a triangle list.
    for (const auto& [colour, vertices] : batch.batches()) {
        gpu->updateSubresource(*resource.guideConstant.buffer, colour.data());
        gpu->psSetConstantBuffers(0, 1, constants);
        Media::VertexBufferCommon buffer;
        Media::VertexBufferCommon::create(buffer, vertices.data(), static_cast<uint32_t>(vertices.size()),
                                          sizeof(GuideVertex));
        buffer.topology = Platform::Gpu::Topology::TriangleList;
        bindCameraTargets(*frame);
        d3d.drawVertexBuffer(buffer);
    }
    // Leaves no render target bound once the guides are drawn.
    gpu->omSetRenderTargets(0, nullptr);
}

// ---- anchors ----

void CameraControl::drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int, int) {
    // The view is copied into the lambda, so every call PointAnchor makes sees the camera object,
    // its frame and the camera's size.
    OutputView base;
    base.cameraObject = context.object;
    base.target = context.outputView.target;
    base.targetWidth = width;
    base.targetHeight = height;
    PointAnchor::drawAnchors(*this, context, entry, eyeGroup, [base](Render::RenderingObject&) { return base; });
}

// Same view as drawAnchors but with no target buffer, since only a position is asked for.
std::array<float, 4> CameraControl::getAnchorPosition(Render::RenderingObject& context, double time) {
    OutputView base;
    base.cameraObject = context.object;
    base.targetWidth = width;
    base.targetHeight = height;
    return PointAnchor::getAnchorPosition(context, eyeGroup, [base](Render::RenderingObject&) { return base; }, time);
}

void CameraControl::collectAnchors(Render::RenderingObject& context, int w, int h) {
    auto& access = anchorRenderAccess();
    // Adds no anchors when there is no list, the effect is locked, the entry lookup hook or the
    // object is missing, the layer is locked, or no entry is found.
    if (!context.anchors || locked || !access.findEntry || !context.object)
        return;
    if (access.isLayerLocked && access.isLayerLocked(context))
        return;
    const auto entry = access.findEntry(context, *this);
    if (!entry)
        return;
    auto& list = *context.anchors;
    // In free view with a scene, eye and target come from the scene's camera record. Otherwise the
    // eye is the x, y, z items at this time and the target is targetPoint.
    const Float3 eye = freeView && context.scene ? xyz(context.scene->cameraView.eye)
                                                 : Float3{static_cast<float>(x.getValue(context)),
                                                          static_cast<float>(y.getValue(context)),
                                                          static_cast<float>(z.getValue(context))};
    const Float3 target = freeView && context.scene ? xyz(context.scene->cameraView.target) : targetPoint;

    // The focus camera gets a centre anchor at the target, projected by the camera matrix.
    if (isFocus(context))
        list.addObjectCenter(entry.get(), cameraMatrix.transform(target), nullptr);
    if (context.noCameraPassYet) {
        // State of the free-view switch anchor: 0 in free view, 1 when neither eye nor target
        // changes within the current section, and 2 otherwise. The anchor is added only while
        // noCameraPassYet is set.
        const int32_t state = freeView ? 0 : (isStaticAt(eyeGroup, context) && isStaticAt(targetGroup, context) ? 1 : 2);
        list.addObject(context.object, entry, FreeViewAnchor, state);
    }
    {
        const auto& span = context.objectSpan();
        // Section of the current frame: 0 at the start, i + 1 at the i-th offset, offsets.size() +
        // 1 at the end, and AnchorAllPoints elsewhere. With start 100 and offsets {10, 20}, frame
        // 110 gives 1, frame 120 gives 2 and the end gives 3. The end is tested first, so it wins
        // when start and end coincide.
        int32_t section = AnchorAllPoints;
        if (context.frame == span.end) {
            section = static_cast<int32_t>(span.offsets.size()) + 1;
        } else if (context.frame == span.start) {
            section = 0;
        } else {
            for (size_t i = 0; i < span.offsets.size(); ++i)
                if (context.frame == span.start + span.offsets[i])
                    section = static_cast<int32_t>(i) + 1;
        }
        Anchor::OrbitAnchor orbit;
        orbit.matrix = cameraMatrix;
        orbit.targetOffset = {static_cast<float>(targetX.getValue(context)), static_cast<float>(targetY.getValue(context)),
                              static_cast<float>(targetZ.getValue(context)), 1};
        orbit.target = target;
        const Float3 d = sub(eye, target);
        // Spherical angles of the eye around the target: polar measured from +y, and azimuth
        // around y from +z towards +x. An eye 100 units along +z gives polar pi/2, azimuth 0 and
        // distance 100, which orbitDrag turns back into the same offset.
        orbit.polar = std::atan2(std::sqrt(d.x * d.x + d.z * d.z), d.y);
        orbit.azimuth = std::atan2(d.x, d.z);
        orbit.distance = length(d);
        // Relative mode needs a view that is not free and a target layer item that has the
        // movement named 移動無し, a single value, and that value minus one equal to the camera's own
        // layer. In this mode orbitDrag moves the eye instead of orbiting it.
        const bool relative = !freeView && targetLayer.movement == &findMovementByName(L"移動無し") &&
                              targetLayer.values.size() == 1 &&
                              targetLayer.getUnitValue(0) - 1 == context.object->layer;
        orbit.relative = relative ? 1.0f : 0.0f;
        list.addCameraView(context.object, entry, section, orbit);
    }
    if (freeView) {
        // In free view the eye anchors are drawn between saveState and the restore function it
        // returns, when that hook exists.
        std::function<void()> restore = access.saveState ? access.saveState(context) : std::function<void()>();
        drawAnchors(context, entry, w, h);
        if (restore)
            restore();
    }
    // Afterwards the context gathers its camera-media objects and their anchors.
    context.collectFilterObjects(MediaCamera);
    context.collectAnchors(MediaCamera, w, h);
}

bool CameraControl::anchorEvent(Anchor::AnchorEvent& event) {
    // Orbit drags are consumed here. A click on the free-view switch flips the CameraFreeView
    // setting and, like every other event, still reaches MoveEffect.
    if (event.type == Anchor::AnchorEvent::OrbitDrag) {
        orbitDrag(event);
        return true;
    }
    if (event.type == Anchor::AnchorEvent::Click && event.section == FreeViewAnchor) {
        auto& access = anchorEditAccess();
        const bool on = cameraRenderSetting("CameraFreeView", 0) != 0;
        if (access.setCameraFreeView)
            access.setCameraFreeView(!on);
    }
    return MoveEffect::anchorEvent(event);
}

void CameraControl::orbitDrag(Anchor::AnchorEvent& event) {
    auto& access = anchorEditAccess();
    // Edits the event's orbit in place, so the updated angles, distance and target stay with the
    // event.
    Anchor::OrbitAnchor& orbit = event.orbit;
    const int32_t midPoints = midPointsOf(event.object);
    // The gate result is computed once but is consulted only on the paths that write the camera's
    // items; free view never checks it.
    const bool allowed = gateAllows(*this, event.section, midPoints);
    auto refuse = [&access] {
        if (access.refuseDrag)
            access.refuseDrag();
    };
    const float dx = event.moveX, dy = event.moveY;
    const bool free = cameraRenderSetting("CameraFreeView", 0) != 0;
    // Relative mode translates the eye. With control it moves along the unit target offset (or +z
    // when the offset is zero) by -dy * 8 units; without control it moves by the screen move of
    // (-dx, -dy). The move is added to the current values at the section.
    if (orbit.relative == 1.0f && !free) {
        if (!allowed)
            return refuse();
        Float3 move;
        if (event.control) {
            Float3 axis = xyz(orbit.targetOffset);
            const float l = length(axis);
            axis = l > 0 ? scaled(axis, 1 / l) : Float3{0, 0, 1};
            move = scaled(axis, -dy * 8);
        } else {
            move = moveVector(event, -dx, -dy);
        }
        x.addValueAtPoint(event.section, midPoints, move.x);
        y.addValueAtPoint(event.section, midPoints, move.y);
        z.addValueAtPoint(event.section, midPoints, move.z);
        return;
    }
    // Shift pans the target and the target offset together by the screen move. Control dollies the
    // distance by 8 units per unit of dy, down to a minimum of 4. A plain drag turns by 2 * pi *
    // 0.0005 radians per unit, so 1000 units of dx make half a turn.
    if (event.shift) {
        const Float3 move = moveVector(event, -dx, -dy);
        orbit.target = add(orbit.target, move);
        orbit.targetOffset = {orbit.targetOffset[0] + move.x, orbit.targetOffset[1] + move.y,
                              orbit.targetOffset[2] + move.z, orbit.targetOffset[3]};
    } else if (event.control) {
        orbit.distance = std::max(orbit.distance + dy * 8, 4.0f);
    } else {
        orbit.azimuth += dx * 2 * Pi * 0.0005f;
        // Polar stays about 0.001 inside 0 and pi, so the eye never sits on the vertical line
        // through the target, where azimuth would have no effect.
        orbit.polar = std::clamp(orbit.polar + dy * 2 * Pi * 0.0005f, 0.001f, 3.1405928f);
    }
    // Rebuilds the eye from the angles, the inverse of the conversion in collectAnchors.
    const float sp = std::sin(orbit.polar);
    const Float3 eye = add(orbit.target, {sp * orbit.distance * std::sin(orbit.azimuth), std::cos(orbit.polar) * orbit.distance,
                                          sp * orbit.distance * std::cos(orbit.azimuth)});
    if (free) {
        // Free view writes only the scene's camera record. Nothing changes when there is no
        // object, no sceneCamera hook, or a null result.
        CameraView* scene = event.object && access.sceneCamera ? access.sceneCamera(*event.object) : nullptr;
        if (!scene)
            return;
        scene->eye = {eye.x, eye.y, eye.z, 1};
        Float3 target = orbit.target;
        // A target lying on the eye is nudged 1 unit along z. A target nearer than 256 is pushed
        // out along the same direction: at 64 units the offset is scaled by 4. orbit.target itself
        // keeps the unpushed point.
        if (target.x == eye.x && target.y == eye.y && target.z == eye.z)
            target.z += 1;
        const Float3 d = sub(target, eye);
        const float l = length(d);
        if (l < 256)
            target = add(eye, scaled(d, 256 / l));
        scene->target = {target.x, target.y, target.z, 1};
        return;
    }
    if (!allowed)
        return refuse();
    // Outside free view the eye is written as absolute values at the section, and shift also
    // writes the panned target offset.
    x.setValueAtPoint(event.section, midPoints, eye.x);
    y.setValueAtPoint(event.section, midPoints, eye.y);
    z.setValueAtPoint(event.section, midPoints, eye.z);
    if (event.shift) {
        targetX.setValueAtPoint(event.section, midPoints, orbit.targetOffset[0]);
        targetY.setValueAtPoint(event.section, midPoints, orbit.targetOffset[1]);
        targetZ.setValueAtPoint(event.section, midPoints, orbit.targetOffset[2]);
    }
}

} // namespace Effect
