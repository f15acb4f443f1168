/*
 * Handles the on-screen anchors of effects. During rendering, collectAnchors draws an effect's
 * anchors with the render state saved and restored around it. anchorEvent sends drags, clicks,
 * cursor requests and keys to the effect. MoveXYAnchorEffect and MoveEffect turn a drag into value
 * changes at the event's section. The event carries startPoint, currentPoint and applied across
 * the steps of one drag, so each step writes only what is still owed. The two access singletons
 * supply every hook into the render and the editor, and each hook is checked with available()
 * before use where the code does so.
 */
#include "effect/anchor_effect.h"

#include "core/exception.h"
#include "effect/effect_item.h"
#include "effect/effect_host.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"

#include <algorithm>
#include <cmath>

namespace Anchor {

// The image size is taken from imageRect as right minus left and bottom minus top.
Float4 AnchorEvent::getMoveVector(const Float4& point, const Effect::Matrix& m, float dx, float dy) const {
    return moveVector(point, m, dx, dy, imageRect[2] - imageRect[0], imageRect[3] - imageRect[1]);
}

} // namespace Anchor

namespace Effect {

// A function-local static, so there is one instance, created on the first call; the edit access
// below works the same way.
AnchorRenderAccess& anchorRenderAccess() {
    static AnchorRenderAccess access;
    return access;
}

AnchorEditAccess& anchorEditAccess() {
    static AnchorEditAccess access;
    return access;
}

namespace {

// The number of mid points of the object's frames; a null object counts as 0. This is the
// boundaries count passed to every value write.
int32_t boundariesOf(Edit::Object* object) {
    if (!object)
        return 0;
    return static_cast<int32_t>(anchorEditAccess().getObjectFrames(*object).midPoints.size());
}

// 1 is the fallback handed to callOr when the setting cannot be asked for.
int editSetting(const char* key) {
    return anchorEditAccess().editSetting.callOr(1, key);
}

// Gives null for a null group or an index out of range, so callers only need to test the result.
EffectItemNumber* member(EffectItemNumberGroup* group, size_t index) {
    return group && index < group->members.size() ? group->members[index] : nullptr;
}

Float3 moveOf(const Anchor::AnchorEvent& event) {
    return AnchorEffectBase::dragMoveVector(event);
}

Float3 minus(const Float3& a, const Float3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(const Float3& a, const Float3& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
}

double length(const Float3& a) {
    return std::sqrt(dot(a, a));
}

} // namespace

// Returns without drawing when the effect is locked, the lookup hook is missing, the layer is
// locked, no entry exists, or a filter effect belongs to an object without focus.
void AnchorEffectBase::collectAnchors(Render::RenderingObject& context, int width, int height) {
    auto& access = anchorRenderAccess();
    if (locked || !access.findEntry.available())
        return;
    if (access.isLayerLocked(context))
        return;
    auto entry = access.findEntry(context, *this);
    if (!entry)
        return;
    if (kind == KindFilter && !access.isFocusObject(context))
        return;
    std::function<void()> restore = access.saveState(context);
    // The saved render state is put back both when drawing throws (before rethrowing) and when it
    // finishes normally.
    try {
        drawAnchors(context, entry, width, height);
    } catch (...) {
        if (restore)
            restore();
        throw;
    }
    if (restore)
        restore();
}

bool AnchorEffectBase::anchorEvent(Anchor::AnchorEvent& event) {
    switch (event.type) {
    case Anchor::AnchorEvent::Drag:
        dragAnchor(event);
        return true;
    case Anchor::AnchorEvent::Click:
        selectAnchorSection(event);
        return true;
    case Anchor::AnchorEvent::CursorRequest: {
        auto& access = anchorEditAccess();
        // Only a section point whose index is in 0..AnchorAllPoints-1 moves the current frame, and
        // only when both hooks exist.
        if (event.section >= 0 && event.section < AnchorAllPoints && (event.flags & AnchorSectionPoint) &&
            event.object && access.getObjectFrames.available() && access.setCurrentFrame.available())
            access.setCurrentFrame(sectionPointFrame(access.getObjectFrames(*event.object), event.section));
        return true;
    }
    case Anchor::AnchorEvent::Key:
        anchorKey(event);
        return true;
    default:
        // Other event types are reported as not handled.
        return false;
    }
}

// Mid points are offsets from start. With start 100 and midPoints {30, 60}, index 0 gives 100,
// index 1 gives 130, index 2 gives 160, and index 3 or more gives end.
int32_t AnchorEffectBase::sectionPointFrame(const AnchorEditAccess::ObjectFrames& frames, int32_t index) {
    if (index <= 0)
        return frames.start;
    if (static_cast<size_t>(index - 1) < frames.midPoints.size())
        return frames.start + frames.midPoints[index - 1];
    return frames.end;
}

void AnchorEffectBase::selectAnchorSection(Anchor::AnchorEvent& event) {
    auto& access = anchorEditAccess();
    // The clipping-view section is tested before the range check, so it is honoured even though it
    // lies outside the point range.
    if (event.section == AnchorClippingView) {
        access.toggleClippingView();
        return;
    }
    if (event.section < 0 || event.section >= AnchorAllPoints || !event.object)
        return;
    if (access.getObjectFrames.available() && access.selectSectionByFrame.available())
        access.selectSectionByFrame(*event.object, sectionPointFrame(access.getObjectFrames(*event.object), event.section));
}

// The default ignores keys; MoveEffect overrides it.
void AnchorEffectBase::anchorKey(Anchor::AnchorEvent&) {}

Anchor::AnchorItem* AnchorEffectBase::addAnchor(Anchor::AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                                                const std::shared_ptr<EffectBase>& effect, int32_t section,
                                                const Float3& point, const Matrix& matrix, uint32_t flags) {
    // Filter effects get control points, and all others get plain points.
    if (kind == KindFilter)
        return list.addControlPoint(object, effect, section, point, matrix, flags);
    return list.addPoint(object, effect, section, point, matrix, flags);
}

void AnchorEffectBase::setCurrentAnchor(Render::RenderingObject&, const std::shared_ptr<EffectBase>&, int32_t,
                                        uint32_t) {
    throw System::makeException("Effect::AnchorEffectBase::setCurrentAnchor", "not implement.");
}

void AnchorEffectBase::setSectionAnchor(Render::RenderingObject&, const std::shared_ptr<EffectBase>&, int32_t,
                                        uint32_t) {
    throw System::makeException("Effect::AnchorEffectBase::setSectionAnchor", "not implement.");
}

void AnchorEffectBase::addAnchorShape(Anchor::AnchorList& list, const std::shared_ptr<EffectBase>& effect,
                                      const Float3& point, const Matrix& matrix) {
    const auto projected = matrix.transform(point);
    auto& access = anchorRenderAccess();
    // Only filter effects are drawn in the "Anchor" style colour, and only when that hook exists;
    // otherwise no colour is passed.
    if (kind == KindFilter && access.styleColour.available()) {
        const Anchor::Float4 colour = access.styleColour("Anchor");
        list.addObjectCenter(effect.get(), projected, &colour);
    } else {
        list.addObjectCenter(effect.get(), projected, nullptr);
    }
}

Float3 AnchorEffectBase::dragMoveVector(const Anchor::AnchorEvent& event) {
    const Anchor::Float4 p{event.currentPoint.x, event.currentPoint.y, event.currentPoint.z, 1};
    Anchor::Float4 q = event.getMoveVector(p, event.matrix, event.moveX, event.moveY);
    // Divides by w only when w is neither 0 nor 1. The result is the move in the point's own
    // coordinates, not a new position.
    if (q[3] != 0 && q[3] != 1)
        q = {q[0] / q[3], q[1] / q[3], q[2] / q[3], 1};
    return {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
}

// The move is worked out in the z = 0 plane, and the z part is measured against the current z.
Float3 AnchorEffectBase::planeMoveVector(const Anchor::AnchorEvent& event) {
    const Anchor::Float4 p{event.currentPoint.x, event.currentPoint.y, 0, 1};
    const float width = event.imageRect[2] - event.imageRect[0], height = event.imageRect[3] - event.imageRect[1];
    const Anchor::Float4 q = Anchor::moveInPlane(p, event.matrix, event.moveX, event.moveY, width, height);
    return {q[0] - p[0], q[1] - p[1], q[2] - event.currentPoint.z};
}

// Snapping works in projected coordinates, where half the image size corresponds to one unit. The
// threshold is 8 pixels, so with width 1920 it is 8/960 in x. X and y snap on their own, to the
// nearest target on each axis; with <=, a later target at an equal distance wins. Targets of the
// dragged object are skipped. The return value is a position, not a move.
Float3 AnchorEffectBase::snapPoint(const Anchor::AnchorEvent& event, const Float3& point) {
    if (!event.snapTargets || event.snapTargets->empty())
        return point;
    const Anchor::Float4 p{point.x, point.y, point.z, 1};
    const Anchor::Float4 c = Anchor::transform4(p, event.matrix);
    if (!Anchor::inFront(c))
        return point;
    const Anchor::Point2 at = Anchor::project(c);
    const float width = event.imageRect[2] - event.imageRect[0], height = event.imageRect[3] - event.imageRect[1];
    const float hw = std::max(width / 2, 1.0f), hh = std::max(height / 2, 1.0f);
    float bestX = 8 / hw, bestY = 8 / hh;
    float toX = at.x, toY = at.y;
    bool snapped = false;
    for (const Anchor::SnapTarget& target : *event.snapTargets) {
        if (target.object && target.object == event.object)
            continue;
        if (const float d = std::fabs(target.x - at.x); d <= bestX) {
            bestX = d;
            toX = target.x;
            snapped = true;
        }
        if (const float d = std::fabs(target.y - at.y); d <= bestY) {
            bestY = d;
            toY = target.y;
            snapped = true;
        }
    }
    if (!snapped)
        return point;
    // The projected offset is turned back into pixels, with y negated because pixel y runs down.
    Anchor::Float4 q = Anchor::moveVector(p, event.matrix, (toX - at.x) * hw, -(toY - at.y) * hh,
                                          std::max(width, 1.0f), std::max(height, 1.0f));
    if (q[3] != 0 && q[3] != 1)
        q = {q[0] / q[3], q[1] / q[3], q[2] / q[3], 1};
    return {q[0], q[1], q[2]};
}

// Projects the point and a point 40 units back along the axis, and returns the mouse move along
// that handle expressed in units. For example, a handle 20 pixels long pointing right with moveX
// 10 gives -40·200/400 = -20, meaning 20 units toward the back end.
double AnchorEffectBase::axisMove(const Anchor::AnchorEvent& event, int axis) {
    const Float3& p = event.currentPoint;
    Anchor::Float4 back{p.x, p.y, p.z, 1};
    back[static_cast<size_t>(axis)] -= 40;
    const Anchor::Float4 a = Anchor::transform4({p.x, p.y, p.z, 1}, event.matrix);
    const Anchor::Float4 b = Anchor::transform4(back, event.matrix);
    if (!Anchor::inFront(a) || !Anchor::inFront(b))
        return 0;
    // The handle in pixels (y down), 40 units long.
    const float hw = std::max(event.imageRect[2] - event.imageRect[0], 1.0f) / 2;
    const float hh = std::max(event.imageRect[3] - event.imageRect[1], 1.0f) / 2;
    const Anchor::Point2 pa = Anchor::project(a), pb = Anchor::project(b);
    const double vx = double(pb.x - pa.x) * hw, vy = -double(pb.y - pa.y) * hh;
    const double length2 = vx * vx + vy * vy;
    // A handle of almost zero pixel length (the axis points at the viewer) or a non-finite length
    // gives no move.
    if (!(length2 > 1e-6) || !std::isfinite(length2))
        return 0;
    return -40.0 * (event.moveX * vx + event.moveY * vy) / length2;
}

void MoveXYAnchorEffect::dragAnchor(Anchor::AnchorEvent& event) {
    const Float3 move = planeMoveVector(event);
    if (!std::isfinite(move.x) || !std::isfinite(move.y))
        return;
    event.currentPoint = {event.currentPoint.x + move.x, event.currentPoint.y + move.y, event.currentPoint.z};
    const int32_t boundaries = boundariesOf(event.object);
    // Writes only whole steps of the item's scale, and adds to applied only what the write reports
    // as done, so the remainder carries over. With scale 10, an owed amount of 0.04 writes
    // nothing, while 0.26 writes 0.3 and leaves -0.04 owed.
    auto write = [&](EffectItemNumber* item, float current, float start, float& applied) {
        if (!item)
            return;
        const double owed = double(current) - double(start) - double(applied);
        const double whole = std::round(owed * item->scale) / item->scale;
        if (whole != 0 && item->addValueAtPoint(event.section, boundaries, whole))
            applied = static_cast<float>(double(applied) + whole);
    };
    write(member(position, 0), event.currentPoint.x, event.startPoint.x, event.applied.x);
    write(member(position, 1), event.currentPoint.y, event.startPoint.y, event.applied.y);
}

// The size scales with the distance from the reference point c to the current point b, relative to
// its distance to the start point a, with both distances at least 16. A point behind c counts as
// 16. With |ac| = 50 and |bc| = 100, f is 2 and a start size of 1 gives 200. The position follows
// as c + f/2·(a − c) + f·w − o.
MoveEffect::SizeDrag MoveEffect::computeSizeDrag(const Float3& c, const Float3& a, const Float3& b, const Float3& w,
                                                 const Float3& o, double sizeAtStart) {
    Float3 bc = minus(b, c);
    Float3 ac = minus(a, c);
    double d = dot(bc, ac) <= 0 ? 16.0 : std::max(length(bc), 16.0);
    double d0 = std::max(length(ac), 16.0);
    double f = d / d0;
    auto axis = [&](float cv, float av, float wv, float ov) {
        return static_cast<float>(cv + (f * 0.5) * (av - cv) + f * wv - ov);
    };
    return {f * sizeAtStart * 100.0, {axis(c.x, a.x, w.x, o.x), axis(c.y, a.y, w.y, o.y), axis(c.z, a.z, w.z, o.z)}};
}

// Looks only at the first effect of the object's chain. The first item with this label ends the
// search: it is returned only when it is a number without movement, or with the no-move movement,
// and otherwise null is returned.
EffectItemNumber* MoveEffect::inputSizeItem(const Edit::Object& object) {
    auto& hooks = hostHooks();
    if (!hooks.getEffectChain.available())
        return nullptr;
    const auto chain = hooks.getEffectChain(object);
    if (chain.empty() || !chain.front())
        return nullptr;
    for (EffectItem* item : chain.front()->items) {
        if (item->label != L"サイズ")
            continue;
        auto* number = dynamic_cast<EffectItemNumber*>(item);
        if (number && (!number->movement || number->movement == noMoveMovement()))
            return number;
        return nullptr;
    }
    return nullptr;
}

void MoveEffect::dragAnchor(Anchor::AnchorEvent& event) {
    int32_t boundaries = boundariesOf(event.object);
    EffectItemNumber* x = member(position, 0);
    EffectItemNumber* y = member(position, 1);
    EffectItemNumber* z = member(position, 2);
    EffectItemNumber* items[3] = {x, y, z};
    const Float3 move = moveOf(event);
    // A step that cannot be worked out (a matrix that cannot be inverted) changes nothing.
    if (!std::isfinite(move.x) || !std::isfinite(move.y) || !std::isfinite(move.z))
        return;
    // Three modes, picked in this order: a size handle sets absolute values, an axis handle adds
    // along one axis, and any other drag adds the step to the free target.
    if (event.flags & AnchorSizeHandle) {
        EffectItemNumber* size = zoom;
        // With AnchorSizeOfInput the size may come back null; the positions are still written.
        if ((event.flags & AnchorSizeOfInput) && event.object)
            size = inputSizeItem(*event.object);
        event.currentPoint = {event.currentPoint.x + move.x, event.currentPoint.y + move.y, event.currentPoint.z + move.z};
        SizeDrag drag = computeSizeDrag(event.referencePoint, event.startPoint, event.currentPoint, event.centerOffset,
                                        event.baseOffset, event.sizeAtStart);
        if (size)
            size->setValueAtPoint(event.section, boundaries, drag.size);
        if (x)
            x->setValueAtPoint(event.section, boundaries, drag.position.x);
        if (y)
            y->setValueAtPoint(event.section, boundaries, drag.position.y);
        if (z)
            z->setValueAtPoint(event.section, boundaries, drag.position.z);
        return;
    }
    if (event.flags & AnchorAxisHandle) {
        // When several axis flags are set, X wins over Y and Y over Z.
        const int axis = (event.flags & AnchorAxisX) ? 0 : (event.flags & AnchorAxisY) ? 1 : (event.flags & AnchorAxisZ) ? 2 : -1;
        if (axis < 0 || !items[axis])
            return;
        const double along = axisMove(event, axis);
        if (along == 0)
            return;
        items[axis]->addValueAtPoint(event.section, boundaries, along);
        float* fields[3] = {&event.currentPoint.x, &event.currentPoint.y, &event.currentPoint.z};
        *fields[axis] += static_cast<float>(along);
        return;
    }
    // The free point follows the mouse; the written one may sit on a snap target instead.
    event.currentPoint = {event.currentPoint.x + move.x, event.currentPoint.y + move.y, event.currentPoint.z + move.z};
    Float3 target = event.currentPoint;
    if ((event.flags & AnchorSnap) && editSetting("AnchorObjectMoveSnap") != 0)
        target = snapPoint(event, target);
    // What was written so far is start + applied; only the difference from the target is added.
    // Setting applied to the full offset lets a snap release move the values back. With start x 0,
    // applied 5 and target 8, the step is 3 and applied becomes 8.
    const Float3 written{event.startPoint.x + event.applied.x, event.startPoint.y + event.applied.y,
                         event.startPoint.z + event.applied.z};
    const Float3 step = minus(target, written);
    event.applied = minus(target, event.startPoint);
    if (x)
        x->addValueAtPoint(event.section, boundaries, step.x);
    if (y)
        y->addValueAtPoint(event.section, boundaries, step.y);
    if (z)
        z->addValueAtPoint(event.section, boundaries, step.z);
}

void MoveEffect::anchorKey(Anchor::AnchorEvent& event) {
    EffectItemNumber* item = nullptr;
    double delta = 0;
    // Keypad 2 adds the move delta to y and 8 subtracts it; 4 and 6 do the same for x. The zoom
    // and rotation keys use their own settings, and any other key writes nothing.
    switch (event.key) {
    case 98: // keypad 2
        item = member(position, 1);
        delta = editSetting("MediaMoveDelta");
        break;
    case 100: // keypad 4
        item = member(position, 0);
        delta = -editSetting("MediaMoveDelta");
        break;
    case 102: // keypad 6
        item = member(position, 0);
        delta = editSetting("MediaMoveDelta");
        break;
    case 104: // keypad 8
        item = member(position, 1);
        delta = -editSetting("MediaMoveDelta");
        break;
    case 107: // keypad +
        item = zoom;
        delta = editSetting("MediaZoomDelta");
        break;
    case 109: // keypad -
        item = zoom;
        delta = -editSetting("MediaZoomDelta");
        break;
    case 106: // keypad *
        item = rotation;
        delta = editSetting("MediaRotateDelta");
        break;
    case 111: // keypad /
        item = rotation;
        delta = -editSetting("MediaRotateDelta");
        break;
    default:
        return;
    }
    if (item)
        item->addValueAtPoint(event.section, boundariesOf(event.object), delta);
}

} // namespace Effect
