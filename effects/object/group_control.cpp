/*
 * Computes the per-frame state of the two group controls. GroupControl's controlVideo builds a
 * local matrix from its items and chains it onto the enclosing GroupControl's world matrix when
 * the context names one. It stores world, projection and flatness for the objects in range to
 * read; its anchor is placed in a view without a placement of its own. GroupAudioControl's
 * controlAudio turns volume and pan into a gain pair and multiplies in the enclosing audio group's
 * gains.
 */
#include "effects/object/group_control.h"

#include "edit/object.h"
#include "effect/effect_block.h"
#include "effects/object/move_anchor.h"
#include "render/rendering_object.h"

namespace Effect {

// ---- グループ制御 ----

GroupControl::GroupControl() : MoveEffect(Name, KindControl, MediaVideo) {
    category = L"オブジェクト制御";
    position = &xyz;
    zoom = &scale;
    rotation = &rotationZ;
}

Matrix GroupControl::localMatrix(Render::RenderingObject& context) const {
    // Degrees to radians (π / 180).
    constexpr float Radian = 0.017453292f;
    // The item is in percent: 250 gives a factor of 2.5.
    const float s = static_cast<float>(scale.getValue(context) / 100.0);
    // With row vectors the leftmost factor applies first: rotate about Z, then Y, then X, scale,
    // and finally translate.
    return Matrix::rotationZ(static_cast<float>(rotationZ.getValue(context)) * Radian) *
           Matrix::rotationY(static_cast<float>(rotationY.getValue(context)) * Radian) *
           Matrix::rotationX(static_cast<float>(rotationX.getValue(context)) * Radian) * Matrix::scaling(s, s, s) *
           Matrix::translation(static_cast<float>(x.getValue(context)), static_cast<float>(y.getValue(context)),
                               static_cast<float>(z.getValue(context)));
}

bool GroupControl::isOwnFlat(Render::RenderingObject& context) const {
    return scale.getValue(context) == 100 && z.getValue(context) == 0 && rotationX.getValue(context) == 0 &&
           rotationY.getValue(context) == 0 && rotationZ.getValue(context) == 0;
}

void GroupControl::controlVideo(Render::RenderingObject& context) {
    const Matrix local = localMatrix(context);
    const bool ownFlat = isOwnFlat(context);
    const Edit::Object* enclosingObject = context.outputView.groupObject.get();
    // Only the enclosing object's first effect is checked; if it is not a GroupControl the cast
    // yields null and this group acts as the top one.
    const auto* enclosing = enclosingObject && !enclosingObject->effects.empty()
                                ? dynamic_cast<const GroupControl*>(enclosingObject->effects.front().get())
                                : nullptr;
    // The self check keeps a group from chaining onto its own matrices from the previous frame.
    if (enclosing && enclosing != this) {
        // Own transform first, then the enclosing group's world, matching the row-vector order.
        world = local * enclosing->world;
        projection = enclosing->projection;
        // A non-flat enclosing group makes every group inside it non-flat, whatever its own items.
        flat = enclosing->flat && ownFlat;
        return;
    }
    world = local;
    // Only a top group makes a projection, centred on its own x and y; nested groups share it
    // unchanged.
    projection = OutputView::getProjectionMatrix(static_cast<float>(x.getValue(context)),
                                                 static_cast<float>(y.getValue(context)),
                                                 context.outputView.targetWidth, context.outputView.targetHeight);
    flat = ownFlat;
}

OutputView GroupControl::anchorBaseView(Render::RenderingObject& context) {
    OutputView base;
    base.groupObject = context.outputView.groupObject;
    base.cameraObject = context.outputView.cameraObject;
    base.target = context.outputView.target;
    base.targetWidth = context.outputView.targetWidth;
    base.targetHeight = context.outputView.targetHeight;
    return base;
}

void GroupControl::drawAnchors(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry, int, int) {
    // The group has no picture of its own: a point anchor at its position.
    MoveAnchor::drawAnchors(*this, context, entry, xyz, anchorBaseView, 0, 0);
}

std::array<float, 4> GroupControl::getAnchorPosition(Render::RenderingObject& context, double time) {
    return PointAnchor::getAnchorPosition(context, xyz, anchorBaseView, time);
}

std::shared_ptr<EffectBase> GroupControl::create() { return makeEffect<GroupControl>(); }

// ---- グループ制御(音声) ----

GroupAudioControl::GroupAudioControl() : EffectBase(Name, KindControl, MediaAudio) { category = L"オブジェクト制御"; }

void GroupAudioControl::controlAudio(Render::RenderingObject& context) {
    const float v = static_cast<float>(volume.getValue(context) / 100.0);
    float left = v;
    float right = v;
    const float p = static_cast<float>(pan.getValue(context));
    // For v = 0.8 and p = 50, left = 0.8 · 50 / 100 = 0.4 and right stays 0.8; p = -100 silences
    // the right side.
    if (p > 0)
        left = v * (100 - p) / 100;
    else if (p < 0)
        right = v * (100 + p) / 100;
    // With an enclosing gain pair of 0.5 on the left, an own left gain of 0.4 becomes 0.2.
    if (const auto* enclosing = GroupAudioControlState::find(context.audioGroup.get())) {
        left *= enclosing->leftGain;
        right *= enclosing->rightGain;
    }
    leftGain = left;
    rightGain = right;
}

std::shared_ptr<EffectBase> GroupAudioControl::create() { return makeEffect<GroupAudioControl>(); }

} // namespace Effect
