#pragma once
// The preview handles of an effect placed by one X/Y/Z point (its "Group" item): the outputs
// "標準描画", "映像再生" and "パーティクル出力", the coordinate filter "座標" and the camera's eye.
// One anchor shows the point at the current time; while the object is focused and the point
// changes between section points, one anchor per section point and the motion path show instead.
//
// The placement a point anchor starts from is the effect's own business (an output adds its X, Y,
// Z to the view; the coordinate filter has already added them), so each operation takes `base`:
// the output view of the context with the effect's point left out, centre zeroed.
// Threads: the video object worker, during preview renders, like every anchor collection.

#include "effect/anchor_effect.h"

#include <functional>

namespace Effect {

class EffectItemNumberGroup;

namespace PointAnchor {

using BaseView = std::function<OutputView(Render::RenderingObject&)>;

// The object matrix (transform × camera of the view with its centre zeroed, the point added) and
// the view projection of the view, for the anchor at the object's origin.
struct Placement {
    Matrix objectMatrix;
    Matrix viewProjection;
    Float3 position;
    bool planar = false; // the anchor is dragged in the screen plane (AnchorFlat)
};
Placement place(OutputView view, const Float3& point);

// The point's three items at the context's time.
Float3 currentPoint(const EffectItemNumberGroup& group, Render::RenderingObject& context);
// Whether any of the three holds more than one value.
bool moves(const EffectItemNumberGroup& group);

// The anchor of the current time for section index section (AnchorAllPoints: every point).
void setCurrentAnchor(AnchorEffectBase& effect, Render::RenderingObject& context,
                      const std::shared_ptr<EffectBase>& entry, const EffectItemNumberGroup& group,
                      const BaseView& base, int32_t section, uint32_t flags);
// The anchor of section point i (the object's start for 0, mid-point i - 1, the end past them);
// nothing when the items' value counts do not map onto the points or no movement uses point i.
void setSectionAnchor(AnchorEffectBase& effect, Render::RenderingObject& context,
                      const std::shared_ptr<EffectBase>& entry, const EffectItemNumberGroup& group,
                      const BaseView& base, int32_t point, uint32_t flags);
// The whole set: current anchor, and for a focused object whose point moves, the section anchors
// and the motion path.
void drawAnchors(AnchorEffectBase& effect, Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                 const EffectItemNumberGroup& group, const BaseView& base);
// The motion path, when some position item moves and every position movement reaches its points at
// the section boundaries: 32 samples a section (two for items that span the whole object) plus the
// exact boundary points, one polyline, and a dot at every fourth sample under the edit setting
// "DisplayObjectMovePoint".
void drawTrajectory(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                    const EffectItemNumberGroup& group, const BaseView& base);
// The object's origin at a fractional frame, projected (before the division by w).
std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, const EffectItemNumberGroup& group,
                                       const BaseView& base, double time);

} // namespace PointAnchor
} // namespace Effect
