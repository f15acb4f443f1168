#pragma once
// The preview handles of an effect placed by one X/Y/Z point (its "Group" item): the outputs
// "標準描画", "映像再生" and "パーティクル出力", the coordinate filter "座標" and the camera's eye.
// One anchor shows the point at the current time; while the object is focused and the point
// changes between section points, one anchor per section point and the motion path show instead.
//
// The placement a point anchor starts from is the effect's own business (an output adds its X, Y,
// Z to the view; the coordinate filter has already added them), so each operation takes `base`:
// the output view of the context with the effect's point left out, centre zeroed. A filter placed
// by an X/Y pair instead passes the view the object is drawn through, whole, and PointSpace::Picture:
// its point lies on the object's picture and goes through the object's world matrix.
// Threads: the video object worker, during preview renders, like every anchor collection.

#include "effect/anchor_effect.h"

#include <functional>

namespace Effect {

class EffectItemNumberGroup;

namespace PointAnchor {

using BaseView = std::function<OutputView(Render::RenderingObject&)>;

// What an effect's point is to the view.
enum class PointSpace {
    Position, // added to the view's position: the point places the object
    Picture,  // pixels of the object's picture from its centre (y down), on the object's plane
};

// Where an object placed at the view with the point added stands:
// - position: that point in the space the view's position lives in (base offsets plus the point);
// - dragMatrix: from that space to the picture (group transform × camera, no scale or rotation of
//   the object), so that a drag turned back through it moves the position by what the mouse shows;
// - local: from the object's plane to that space (centre, scale, rotation, position);
// - world: local × dragMatrix, the object's plane on the picture;
// - objectMatrix: the world matrix with the centre left out (the origin at the position);
// - centreOffset: the view's centre through the object's scale and rotation;
// - viewProjection: the view projection of the view.
struct Placement {
    Matrix objectMatrix;
    Matrix viewProjection;
    Matrix dragMatrix;
    Matrix local;
    Matrix world;
    Float3 position;
    Float3 centreOffset;
    bool planar = false; // the anchor is dragged in the screen plane (AnchorFlat)
};
// Picture: position is the point itself, dragMatrix and world the view's world matrix (a drag moves
// the point in the object's plane, AnchorEffectBase::planeMoveVector), objectMatrix that matrix with
// its origin moved to the point; local is the identity and centreOffset zero.
Placement place(OutputView view, const Float3& point, PointSpace space = PointSpace::Position);
// The anchor of an effect at placement's position, dragged through its drag matrix: the list's point
// or control-point form (AnchorEffectBase::addAnchor), the matrix and the point kept in the item.
// Null when nothing was added (behind the camera, or no list).
Anchor::AnchorItem* addMatrixAnchor(AnchorEffectBase& effect, Render::RenderingObject& context,
                                    const std::shared_ptr<EffectBase>& entry, int32_t section, uint32_t flags,
                                    const Float3& point, const Matrix& matrix);

// The point's three items at the context's time.
Float3 currentPoint(const EffectItemNumberGroup& group, Render::RenderingObject& context);
// Whether any of the three holds more than one value.
bool moves(const EffectItemNumberGroup& group);

// The anchor of the current time for section index section (AnchorAllPoints: every point).
void setCurrentAnchor(AnchorEffectBase& effect, Render::RenderingObject& context,
                      const std::shared_ptr<EffectBase>& entry, const EffectItemNumberGroup& group,
                      const BaseView& base, int32_t section, uint32_t flags,
                      PointSpace space = PointSpace::Position);
// The values of section point i (divided by the items' scales, no interpolation): false when the
// items' value counts do not map onto the points or no movement uses the value at point i.
bool sectionPoint(const EffectItemNumberGroup& group, Render::RenderingObject& context, int32_t i, Float3& point);
// Moves the context to the frame of section point i (time = the frame) and recomputes its section.
void moveToPoint(Render::RenderingObject& context, int32_t i);
// The anchor of section point i (the object's start for 0, mid-point i - 1, the end past them);
// nothing when the items' value counts do not map onto the points or no movement uses point i.
void setSectionAnchor(AnchorEffectBase& effect, Render::RenderingObject& context,
                      const std::shared_ptr<EffectBase>& entry, const EffectItemNumberGroup& group,
                      const BaseView& base, int32_t point, uint32_t flags,
                      PointSpace space = PointSpace::Position);
// The whole set: current anchor, and for a focused object whose point moves, the section anchors
// and the motion path.
void drawAnchors(AnchorEffectBase& effect, Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                 const EffectItemNumberGroup& group, const BaseView& base,
                 PointSpace space = PointSpace::Position);
// The motion path, when some position item moves and every position movement reaches its points at
// the section boundaries: 32 samples a section (two for items that span the whole object) plus the
// exact boundary points, one polyline, and a dot at every fourth sample under the edit setting
// "DisplayObjectMovePoint".
void drawTrajectory(Render::RenderingObject& context, const std::shared_ptr<EffectBase>& entry,
                    const EffectItemNumberGroup& group, const BaseView& base,
                    PointSpace space = PointSpace::Position);
// The point at a fractional frame, projected (before the division by w).
std::array<float, 4> getAnchorPosition(Render::RenderingObject& context, const EffectItemNumberGroup& group,
                                       const BaseView& base, double time, PointSpace space = PointSpace::Position);

} // namespace PointAnchor
} // namespace Effect
