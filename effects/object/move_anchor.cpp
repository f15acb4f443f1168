#include "effects/object/move_anchor.h"

#include "effect/anchor_list.h"
#include "effect/effect_item.h"
#include "effect/effect_item_number.h"
#include "effect/movement.h"
#include "edit/object.h"
#include "render/rendering_object.h"

#include <algorithm>

namespace Effect::MoveAnchor {

namespace {

constexpr uint32_t ObjectFlags = AnchorPosition;
constexpr uint32_t FlatObjectFlags = AnchorFlat | AnchorSnap | AnchorPosition;
constexpr uint32_t SectionFlags = AnchorSectionPoint;
constexpr uint32_t FlatSectionFlags = AnchorSnap | AnchorSectionPoint;

bool isFocus(Render::RenderingObject& context) {
    auto& access = anchorRenderAccess();
    return access.isFocusObject.available() && access.isFocusObject(context);
}

// Whether the object setting window shows the context's object (the focus object until the window
// says otherwise).
bool shownInSettings(Render::RenderingObject& context) {
    auto& access = anchorEditAccess();
    if (!access.shownObject.available())
        return true;
    return access.shownObject() == context.object.get();
}

// The section the setting window shows: its own answer, else the one holding the context's frame.
int32_t shownSection(Render::RenderingObject& context) {
    auto& access = anchorEditAccess();
    const auto& span = context.objectSpan();
    const int32_t n = static_cast<int32_t>(span.offsets.size());
    if (access.shownSection.available())
        return std::clamp(access.shownSection(), 0, n);
    int32_t k = 0;
    while (k < n && span.offsets[static_cast<size_t>(k)] <= context.frame - span.start)
        ++k;
    return k;
}

bool usesTimeControl(const EffectItemNumber* item) {
    return item && item->movement && item->movement->timeControl;
}

bool holdsSeveral(const EffectItemNumber* item) { return item && item->values.size() > 1; }

Float3 toFloat3(const std::array<float, 4>& p) { return {p[0], p[1], p[2]}; }

// The corner handles and axis handles of the section the setting window shows.
void addSectionHandles(MoveEffect& effect, Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                       const EffectItemNumberGroup& group, const PointAnchor::BaseView& base, float width,
                       float height, uint32_t flags, bool plain) {
    EffectItemNumber* size = MoveEffect::inputSizeItem(*context.object);
    const bool ofInput = size != nullptr;
    if (!size)
        size = effect.zoom;
    const auto& span = context.objectSpan();
    const int32_t n = static_cast<int32_t>(span.offsets.size());
    bool moving = PointAnchor::moves(group) || holdsSeveral(size);
    // A still object: the handles stand where it is and edit every value; else they stand on the
    // section's point (the end point on the last frame) and edit its values.
    int32_t section = AnchorAllPoints;
    Float3 point = PointAnchor::currentPoint(group, context);
    if (moving) {
        section = context.frame >= span.end ? n + 1 : shownSection(context);
        if (!PointAnchor::sectionPoint(group, context, section, point))
            return;
        PointAnchor::moveToPoint(context, section);
    }
    const OutputView view = base(context);
    const PointAnchor::Placement at = PointAnchor::place(view, point);
    const bool underCamera = OutputView::findCameraControl(view.cameraObject.get()) != nullptr;
    if (underCamera) {
        const auto from = at.dragMatrix.transform(at.position);
        const uint32_t axes[3] = {AnchorAxisHandle | AnchorAxisX, AnchorAxisHandle | AnchorAxisY,
                                  AnchorAxisHandle | AnchorAxisZ};
        for (int k = 0; k < 3; ++k) {
            Float3 end = at.position;
            float* fields[3] = {&end.x, &end.y, &end.z};
            *fields[k] -= 40;
            context.anchors->addSegment(from, at.dragMatrix.transform(end), context.object, entry, section,
                                        at.position, at.dragMatrix, axes[k]);
        }
    }
    if (!plain || !size || !size->canEditAtSection(context))
        return;
    bool timed = usesTimeControl(size);
    for (auto* item : group.members)
        timed = timed || usesTimeControl(item);
    if (timed && context.frame != span.start && context.frame != span.end)
        return;
    // The corner handles keep the base offsets and the size at the start in `reference`, the centre
    // offset in `origin`: what a size drag needs to keep the opposite corner in place.
    const Anchor::Float4 reference{view.position.x, view.position.y, view.position.z,
                                   static_cast<float>(size->getValue(context) / 100.0)};
    context.anchors->addRectangle(context.object, entry, section, width, height, at.centreOffset, reference, at.local,
                                  at.world, at.dragMatrix, flags | (ofInput ? AnchorSizeOfInput : 0));
}

} // namespace

Anchor::AnchorItem* addOutlineAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                     int32_t section, uint32_t flags, float width, float height, const Float3& point,
                                     const Matrix& matrix, const Matrix& world) {
    if (!context.anchors || !context.object)
        return nullptr;
    const float w = width / 2, h = height / 2;
    Anchor::AnchorItem* item = context.anchors->addOutline(context.object, entry, section,
                                                           {Float3{-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}},
                                                           world, flags);
    if (item) {
        item->matrix = matrix;
        item->position = point;
        item->basePosition = point;
    }
    return item;
}

Anchor::AnchorItem* addAlignedOutlineAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                            int32_t section, uint32_t flags, float width, float height,
                                            const Float3& point, const Matrix& matrix) {
    return addOutlineAnchor(context, entry, section, flags, width, height, point, matrix,
                            Matrix::translation(point.x, point.y, point.z) * matrix);
}

void drawAnchors(MoveEffect& effect, Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                 const EffectItemNumberGroup& group, const PointAnchor::BaseView& base, int width, int height) {
    if (!context.anchors || !context.object)
        return;
    // The first clipping object of a clip group carries the switch of the clipping view, first in
    // the list: the white icon while the view is on, the grey one while off.
    if (context.object->clipping && context.firstClipping) {
        auto& access = anchorRenderAccess();
        const bool shown = access.clippingObjectView.available() && access.clippingObjectView();
        context.anchors->addObject(context.object, entry, AnchorClippingView, shown ? 3 : 4);
    }
    effect.showCenter = anchorEditAccess().editSetting.callOr(0, "DisplayObjectCenterAnchor") != 0;
    const bool focus = isFocus(context);
    const bool moving = PointAnchor::moves(group);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const bool hasPicture = width > 0 && height > 0 && !context.fixedSize;
    const bool plain = hasPicture && !context.drawnInPieces && !effect.showCenter;

    const OutputView baseView = base(context);
    const PointAnchor::Placement now = PointAnchor::place(baseView, PointAnchor::currentPoint(group, context));
    const uint32_t objectFlags = now.planar ? FlatObjectFlags : ObjectFlags;
    const uint32_t sectionFlags = now.planar ? FlatSectionFlags : SectionFlags;
    const uint32_t own = objectFlags | (focus && !moving ? 0 : AnchorHidden);
    if (!hasPicture)
        PointAnchor::addMatrixAnchor(effect, context, entry, AnchorAllPoints, own, now.position, now.dragMatrix);
    else if (context.drawnInPieces)
        addAlignedOutlineAnchor(context, entry, AnchorAllPoints, own, w, h, now.position, now.dragMatrix);
    else
        addOutlineAnchor(context, entry, AnchorAllPoints, own, w, h, now.position, now.dragMatrix, now.world);
    // The centre: the picture's middle, or the point it turns about when the centre is shown.
    const Float3 centre = effect.showCenter ? now.position : toFloat3(now.local.transform({0, 0, 0}));
    context.anchors->addGroupCenter(context.object, entry, centre, now.dragMatrix,
                                    (objectFlags & (AnchorSnap | AnchorFlat)) | (focus ? 0 : AnchorHidden));
    // The focus object inside a group also shows where its group turns and scales about: the
    // group's origin, which the drag matrix (group transform, then projection) carries to the picture.
    if (focus && OutputView::findGroupControl(baseView.groupObject.get())) {
        auto& access = anchorRenderAccess();
        const Anchor::Float4 colour =
            access.styleColour.available() ? access.styleColour("CenterGroup") : Anchor::Float4{1, 1, 1, 1};
        context.anchors->addObjectCenter(entry.get(), now.dragMatrix.transform({0, 0, 0}), &colour);
    }
    if (!focus || !shownInSettings(context))
        return;

    const int32_t frame = context.frame;
    const double time = context.time;
    auto restore = [&] {
        context.frame = frame;
        context.time = time;
        context.updateSectionPosition();
    };
    addSectionHandles(effect, context, entry, group, base, w, h, objectFlags, plain);
    restore();
    if (!moving)
        return;
    const int32_t n = static_cast<int32_t>(context.objectSpan().offsets.size());
    for (int32_t i = 0; i <= n + 1; ++i) {
        Float3 point;
        if (!PointAnchor::sectionPoint(group, context, i, point))
            continue;
        PointAnchor::moveToPoint(context, i);
        const PointAnchor::Placement at = PointAnchor::place(base(context), point);
        if (plain)
            addOutlineAnchor(context, entry, i, sectionFlags, w, h, at.position, at.dragMatrix, at.world);
        else if (hasPicture && context.drawnInPieces)
            addAlignedOutlineAnchor(context, entry, i, sectionFlags, w, h, at.position, at.dragMatrix);
        else
            PointAnchor::addMatrixAnchor(effect, context, entry, i, sectionFlags, at.position, at.dragMatrix);
        restore();
    }
    PointAnchor::drawTrajectory(context, entry, group, base);
}

} // namespace Effect::MoveAnchor
