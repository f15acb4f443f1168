#include "effect/anchor_effect.h"

#include "core/exception.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"

#include <algorithm>
#include <cmath>

namespace Anchor {

Float4 AnchorEvent::getMoveVector(const Float4& point, const Effect::Matrix& m, float dx, float dy) const {
    return moveVector(point, m, dx, dy, imageRect[2] - imageRect[0], imageRect[3] - imageRect[1]);
}

} // namespace Anchor

namespace Effect {

AnchorRenderAccess& anchorRenderAccess() {
    static AnchorRenderAccess access;
    return access;
}

AnchorEditAccess& anchorEditAccess() {
    static AnchorEditAccess access;
    return access;
}

namespace {

int32_t boundariesOf(Edit::Object* object) {
    if (!object)
        return 0;
    return static_cast<int32_t>(anchorEditAccess().getObjectFrames(*object).midPoints.size());
}

int editSetting(const char* key) {
    return anchorEditAccess().editSetting.callOr(1, key);
}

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
        if (event.section >= 0 && event.section < AnchorAllPoints && (event.flags & AnchorSectionPoint) &&
            event.object && access.getObjectFrames.available() && access.setCurrentFrame.available())
            access.setCurrentFrame(sectionPointFrame(access.getObjectFrames(*event.object), event.section));
        return true;
    }
    case Anchor::AnchorEvent::Key:
        anchorKey(event);
        return true;
    default:
        return false;
    }
}

int32_t AnchorEffectBase::sectionPointFrame(const AnchorEditAccess::ObjectFrames& frames, int32_t index) {
    if (index <= 0)
        return frames.start;
    if (static_cast<size_t>(index - 1) < frames.midPoints.size())
        return frames.start + frames.midPoints[index - 1];
    return frames.end;
}

void AnchorEffectBase::selectAnchorSection(Anchor::AnchorEvent& event) {
    auto& access = anchorEditAccess();
    if (event.section == AnchorClippingView) {
        access.toggleClippingView();
        return;
    }
    if (event.section < 0 || event.section >= AnchorAllPoints || !event.object)
        return;
    if (access.getObjectFrames.available() && access.selectSectionByFrame.available())
        access.selectSectionByFrame(*event.object, sectionPointFrame(access.getObjectFrames(*event.object), event.section));
}

void AnchorEffectBase::anchorKey(Anchor::AnchorEvent&) {}

Anchor::AnchorItem* AnchorEffectBase::addAnchor(Anchor::AnchorList& list, const std::shared_ptr<Edit::Object>& object,
                                                const std::shared_ptr<EffectBase>& effect, int32_t section,
                                                const Float3& point, const Matrix& matrix, uint32_t flags) {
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
    if (kind == KindFilter && access.anchorColour.available()) {
        const Anchor::Float4 colour = access.anchorColour();
        list.addObjectCenter(effect.get(), projected, &colour);
    } else {
        list.addObjectCenter(effect.get(), projected, nullptr);
    }
}

Float3 AnchorEffectBase::dragMoveVector(const Anchor::AnchorEvent& event) {
    if (!event.hasView())
        return {event.currentPoint.x - event.startPoint.x, event.currentPoint.y - event.startPoint.y,
                event.currentPoint.z - event.startPoint.z};
    const Anchor::Float4 p{event.currentPoint.x, event.currentPoint.y, event.currentPoint.z, 1};
    Anchor::Float4 q = event.getMoveVector(p, event.matrix, event.moveX, event.moveY);
    if (q[3] != 0 && q[3] != 1)
        q = {q[0] / q[3], q[1] / q[3], q[2] / q[3], 1};
    return {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
}

void MoveXYAnchorEffect::dragAnchor(Anchor::AnchorEvent& event) {
    Float3 move = moveOf(event);
    event.currentPoint = {event.currentPoint.x + move.x, event.currentPoint.y + move.y, event.currentPoint.z + move.z};
    int32_t boundaries = boundariesOf(event.object);
    if (auto* x = member(position, 0))
        x->addValueAtPoint(event.section, boundaries, move.x);
    if (auto* y = member(position, 1))
        y->addValueAtPoint(event.section, boundaries, move.y);
}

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

void MoveEffect::dragAnchor(Anchor::AnchorEvent& event) {
    int32_t boundaries = boundariesOf(event.object);
    EffectItemNumber* x = member(position, 0);
    EffectItemNumber* y = member(position, 1);
    EffectItemNumber* z = member(position, 2);
    if (event.flags & AnchorSizeHandle) {
        EffectItemNumber* size = (event.flags & AnchorSizeOfInput) && sizeItem ? sizeItem : zoom;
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
    Float3 move = moveOf(event);
    if (event.flags & AnchorAxisHandle) {
        if ((event.flags & AnchorAxisX) && x)
            x->addValueAtPoint(event.section, boundaries, move.x * event.axisScale);
        else if ((event.flags & AnchorAxisY) && y)
            y->addValueAtPoint(event.section, boundaries, move.y * event.axisScale);
        else if ((event.flags & AnchorAxisZ) && z)
            z->addValueAtPoint(event.section, boundaries, move.z * event.axisScale);
        return;
    }
    event.currentPoint = {event.currentPoint.x + move.x, event.currentPoint.y + move.y, event.currentPoint.z + move.z};
    if (x)
        x->addValueAtPoint(event.section, boundaries, move.x);
    if (y)
        y->addValueAtPoint(event.section, boundaries, move.y);
    if (z)
        z->addValueAtPoint(event.section, boundaries, move.z);
}

void MoveEffect::anchorKey(Anchor::AnchorEvent& event) {
    EffectItemNumber* item = nullptr;
    double delta = 0;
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
