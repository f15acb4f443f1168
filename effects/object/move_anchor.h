#pragma once
// The preview handles of an object's own placement effect (the outputs, the group control): its
// outline or point at the current time, its centre, and for the focus object the handles of the
// section the object setting window shows (four size corners; under a camera three axis handles),
// its section points and its motion path.
//
// Every handle keeps the object's position (base offsets plus X, Y, Z) and the matrix from that
// space to the picture (PointAnchor::Placement::dragMatrix), so a drag turned back through it moves
// X, Y and Z by what the mouse shows whatever the object's own scale and rotation.
//
// Flags: object handles 0x10000 and section points 0x80000; when the object stays in the screen plane
// (no camera, no group or only flat ones) 0x6010000 and 0x2080000: they may snap and their points are
// snap targets for other drags.
// Threads: the video object worker, during preview renders.

#include "effects/object/point_anchor.h"

namespace Effect::MoveAnchor {

// The w x h rectangle of the object's plane centred on its origin, through world; kept with the
// position point and the drag matrix. Null when nothing was added.
Anchor::AnchorItem* addOutlineAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                     int32_t section, uint32_t flags, float width, float height, const Float3& point,
                                     const Matrix& matrix, const Matrix& world);
// The same rectangle around point, without the object's rotation and scale (objects drawn in
// pieces), through matrix.
Anchor::AnchorItem* addAlignedOutlineAnchor(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                                            int32_t section, uint32_t flags, float width, float height,
                                            const Float3& point, const Matrix& matrix);

// The object's handles for a picture width x height (0: the object has no picture of its own, a
// point anchor stands for it). base: the view the effect's X, Y, Z are added to.
void drawAnchors(MoveEffect& effect, Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                 const EffectItemNumberGroup& group, const PointAnchor::BaseView& base, int width, int height);

} // namespace Effect::MoveAnchor
