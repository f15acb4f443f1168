/*
 * Places and draws the preview anchors of an effect that is positioned by an X/Y/Z item group.
 * place turns an output view plus the point into a Placement, and addMatrixAnchor registers one
 * anchor with its drag matrix. setCurrentAnchor, setSectionAnchor and drawTrajectory build on
 * these two, and drawAnchors runs them in order. moveToPoint, setSectionAnchor and
 * getAnchorPosition leave the shared context at another frame. For that reason drawAnchors and
 * drawTrajectory save the frame and time beforehand and restore them, calling
 * updateSectionPosition, before anything else reads the context.
 */
#include "effects/object/point_anchor.h"

#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "render/rendering_object.h"

#include <algorithm>

namespace Effect::PointAnchor {

namespace {

// Null for an index past the group's members, so callers skip the coordinates of a group with
// fewer than three items.
EffectItemNumber* member(const EffectItemNumberGroup& group, size_t i) {
    return i < group.members.size() ? group.members[i] : nullptr;
}

// False when no focus callback is installed, so without one no object counts as focused.
bool isFocus(Render::RenderingObject& context) {
    auto& access = anchorRenderAccess();
    return access.isFocusObject && access.isFocusObject(context);
}

Anchor::AnchorItem* addAt(AnchorEffectBase& effect, Render::RenderingObject& context,
                          const std::shared_ptr<EffectBase>& entry, int32_t section, const Placement& placement,
                          uint32_t flags) {
    if (!context.anchors || !context.object)
        return nullptr;
    // A planar placement makes the anchor drag in the screen plane.
    if (placement.planar)
        flags |= AnchorFlat;
    return addMatrixAnchor(effect, context, entry, section, flags, placement.position, placement.dragMatrix);
}

// The frame of section point i of the context's object.
int32_t pointFrame(const Render::RenderingObject& context, int32_t i) {
    const auto& span = context.objectSpan();
    // Section points run from 0 to n + 1 for n offsets: 0 is the start, 1..n are start plus
    // offset, and anything past them is the end. For example, with start 100, end 150 and offsets
    // {10, 20}, points 0 to 3 give 100, 110, 120 and 150.
    if (i <= 0)
        return span.start;
    if (static_cast<size_t>(i - 1) < span.offsets.size())
        return span.start + span.offsets[static_cast<size_t>(i - 1)];
    return span.end;
}

} // namespace

Placement place(OutputView view, const Float3& point, PointSpace space) {
    // A picture-space point stays in the object's plane: both its anchor and its drag go through
    // the view's world matrix, with the translation applied first so that the origin sits on the
    // point.
    if (space == PointSpace::Picture) {
        Placement p;
        p.position = point;
        p.planar = OutputView::isPlanar(view);
        p.world = OutputView::getWorldMatrix(view);
        p.dragMatrix = p.world;
        p.local = Matrix::identity();
        p.objectMatrix = Matrix::translation(point.x, point.y, point.z) * p.world;
        p.viewProjection = OutputView::getViewProjectionMatrix(view);
        return p;
    }
    // view is a by-value copy, so adding the point here leaves the caller's view untouched; the
    // position becomes the base offsets plus the point.
    view.position = {view.position.x + point.x, view.position.y + point.y, view.position.z + point.z};
    Placement p;
    p.position = view.position;
    p.planar = OutputView::isPlanar(view);
    const Matrix camera = OutputView::getCameraMatrix(view);
    // Clearing the object's own position, rotation, scale and centre leaves only the transform
    // above it, so a drag through dragMatrix moves the position by what the mouse shows, whatever
    // the object's own rotation or scale.
    OutputView bare = view;
    bare.position = {};
    bare.rotation = {};
    bare.scale = {1, 1, 1};
    bare.centre = {};
    p.dragMatrix = OutputView::getTransformMatrix(bare) * camera;
    p.local = OutputView::getObjectMatrix(view);
    p.world = p.local * p.dragMatrix;
    // The centre goes through the local matrix first; clearing it afterwards puts objectMatrix's
    // origin at the position instead of at the centred picture.
    const auto turned = OutputView::getLocalMatrix(view).transform(view.centre);
    p.centreOffset = {turned[0], turned[1], turned[2]};
    view.centre = {};
    p.objectMatrix = OutputView::getTransformMatrix(view) * camera;
    p.viewProjection = OutputView::getViewProjectionMatrix(view);
    return p;
}

Anchor::AnchorItem* addMatrixAnchor(AnchorEffectBase& effect, Render::RenderingObject& context,
                                    const std::shared_ptr<EffectBase>& entry, int32_t section, uint32_t flags,
                                    const Float3& point, const Matrix& matrix) {
    if (!context.anchors || !context.object)
        return nullptr;
    Anchor::AnchorItem* item = effect.addAnchor(*context.anchors, context.object, entry, section, point, matrix, flags);
    if (item) {
        item->matrix = matrix;
        item->position = point;
        item->basePosition = point;
    }
    return item;
}

Float3 currentPoint(const EffectItemNumberGroup& group, Render::RenderingObject& context) {
    Float3 p;
    float* fields[3] = {&p.x, &p.y, &p.z};
    // Absent members keep their coordinate at Float3's default.
    for (size_t i = 0; i < 3; ++i)
        if (auto* item = member(group, i))
            *fields[i] = static_cast<float>(item->getValue(context));
    return p;
}

bool moves(const EffectItemNumberGroup& group) {
    for (auto* item : group.members)
        if (item && item->values.size() > 1)
            return true;
    return false;
}

void setCurrentAnchor(AnchorEffectBase& effect, Render::RenderingObject& context,
                      const std::shared_ptr<EffectBase>& entry, const EffectItemNumberGroup& group,
                      const BaseView& base, int32_t section, uint32_t flags, PointSpace space) {
    const bool focus = isFocus(context);
    const bool moving = moves(group);
    // The current anchor is visible only for a focused point that does not move. A moving point
    // shows its section anchors instead, and an unfocused object's anchor is added hidden.
    if (!(focus && !moving))
        flags |= AnchorHidden;
    const Placement placement = place(base(context), currentPoint(group, context), space);
    addAt(effect, context, entry, section, placement, flags);
    // For a moving point, a shape marks the current position at the origin of objectMatrix.
    if (focus && moving && context.anchors)
        effect.addAnchorShape(*context.anchors, entry, {0, 0, 0}, placement.objectMatrix);
}

bool sectionPoint(const EffectItemNumberGroup& group, Render::RenderingObject& context, int32_t i, Float3& point) {
    const int32_t n = static_cast<int32_t>(context.objectSpan().offsets.size());
    size_t largest = 0;
    for (auto* item : group.members)
        if (item)
            largest = std::max(largest, item->values.size());
    // A mid-point needs per-section values: if any item holds two or more values but not exactly n
    // + 2, mid-points do not map onto the items and get no anchor. For example, two offsets need
    // four values.
    if (i >= 1 && i <= n && largest >= 2 && largest != static_cast<size_t>(n + 2))
        return false;
    int indices[3] = {-1, -1, -1};
    bool used = false;
    for (size_t k = 0; k < 3; ++k) {
        auto* item = member(group, k);
        if (!item)
            continue;
        const size_t count = item->values.size();
        if (count == 0)
            return false;
        // A single value serves every point, and point 0 takes index 0. A mid-point uses its own
        // index only when the item has n + 2 values. The end takes the last value, so a two-value
        // item gives index 1 there.
        if (count == 1 || i == 0)
            indices[k] = 0;
        else if (i >= 1 && i <= n)
            indices[k] = count == static_cast<size_t>(n + 2) ? i : -1;
        else
            indices[k] = static_cast<int>(count) - 1;
        if (indices[k] < 0)
            return false;
        // The anchor is shown only when some item's movement actually uses the value at that
        // index.
        if (item->movement && item->movement->isValueUsed(*item, indices[k]))
            used = true;
    }
    if (!used)
        return false;
    float* fields[3] = {&point.x, &point.y, &point.z};
    for (size_t k = 0; k < 3; ++k)
        if (auto* item = member(group, k))
            *fields[k] = static_cast<float>(item->getUnitValue(indices[k]));
    return true;
}

void moveToPoint(Render::RenderingObject& context, int32_t i) {
    // Time is set to the whole frame so the context sits exactly on the section point; nothing is
    // restored here.
    context.frame = pointFrame(context, i);
    context.time = context.frame;
    context.updateSectionPosition();
}

void setSectionAnchor(AnchorEffectBase& effect, Render::RenderingObject& context,
                      const std::shared_ptr<EffectBase>& entry, const EffectItemNumberGroup& group,
                      const BaseView& base, int32_t i, uint32_t flags, PointSpace space) {
    Float3 point;
    if (!sectionPoint(group, context, i, point))
        return;
    // This leaves the context at the point's frame; drawAnchors restores it.
    moveToPoint(context, i);
    addAt(effect, context, entry, i, place(base(context), point, space), flags);
}

void drawAnchors(AnchorEffectBase& effect, Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                 const EffectItemNumberGroup& group, const BaseView& base, PointSpace space) {
    // Flags 0: setCurrentAnchor itself decides whether the current anchor is hidden.
    setCurrentAnchor(effect, context, entry, group, base, AnchorAllPoints, 0, space);
    if (!isFocus(context) || !moves(group))
        return;
    const int32_t n = static_cast<int32_t>(context.objectSpan().offsets.size());
    const int32_t frame = context.frame;
    const double time = context.time;
    // Points 0 to n + 1 cover the start, each mid-point and the end. Frame, time and section are
    // restored after each one because setSectionAnchor moves the context.
    for (int32_t i = 0; i <= n + 1; ++i) {
        setSectionAnchor(effect, context, entry, group, base, i, AnchorSectionPoint, space);
        context.frame = frame;
        context.time = time;
        context.updateSectionPosition();
    }
    drawTrajectory(context, entry, group, base, space);
}

void drawTrajectory(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                    const EffectItemNumberGroup& group, const BaseView& base, PointSpace space) {
    if (!context.anchors || !moves(group))
        return;
    // Time-controlled movements reach their points at times of their own: no path for them.
    bool wholeObject = true;
    for (auto* item : group.members) {
        if (!item)
            continue;
        // A movement that reaches its points at times of its own ends the call before anything is
        // drawn.
        if (item->movement && !item->movement->pointsAtSections)
            return;
        if (item->values.size() > 2)
            wholeObject = false;
    }
    const auto& span = context.objectSpan();
    // With at most two values per item and some offsets, the path gets 64 samples. Otherwise it
    // gets 32 per section. For example, offsets {10, 20} give 64 steps, or 96 if an item has more
    // than two values; no offsets give 32.
    const int32_t sections = wholeObject && !span.offsets.empty() ? 2 : static_cast<int32_t>(span.offsets.size()) + 1;
    const int32_t steps = 32 * sections;
    const double step = static_cast<double>(span.end - span.start) / steps;
    // Dots are drawn unless the setting is explicitly zero.
    const bool dots = anchorEditAccess().editSetting.callOr(1, "DisplayObjectMovePoint") != 0;
    const int32_t frame = context.frame;
    const double time = context.time;
    std::vector<std::array<float, 4>> path;
    std::vector<std::array<float, 4>> marks;
    size_t boundary = 0;
    // steps + 1 samples, so both the start and the end are included.
    for (int32_t i = 0; i <= steps; ++i) {
        const double t = span.start + step * i;
        // The exact point of each section boundary the samples pass.
        while (boundary < span.offsets.size() && span.start + span.offsets[boundary] < t) {
            path.push_back(getAnchorPosition(context, group, base, span.start + span.offsets[boundary], space));
            ++boundary;
        }
        path.push_back(getAnchorPosition(context, group, base, t, space));
        if (dots && i % 4 == 0)
            marks.push_back(path.back());
    }
    // getAnchorPosition moved the context for every sample; it is restored before the path is
    // handed on.
    context.frame = frame;
    context.time = time;
    context.updateSectionPosition();
    context.anchors->addPolyline(entry.get(), path, nullptr);
    for (const auto& mark : marks)
        context.anchors->addDot(entry.get(), mark);
}

std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, const EffectItemNumberGroup& group,
                                       const BaseView& base, double time, PointSpace space) {
    // The frame is the truncated time while time keeps the fraction, so values are read between
    // frames. The context is left here for the caller to restore.
    context.frame = static_cast<int32_t>(time);
    context.time = time;
    context.updateSectionPosition();
    Float3 point;
    float* fields[3] = {&point.x, &point.y, &point.z};
    for (size_t k = 0; k < 3; ++k)
        if (auto* item = member(group, k))
            *fields[k] = static_cast<float>(item->getValueAtTime(context, time));
    // The origin through objectMatrix gives the point's projected position.
    return place(base(context), point, space).objectMatrix.transform({0, 0, 0});
}

} // namespace Effect::PointAnchor
