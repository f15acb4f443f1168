#pragma once
// The handles one preview frame collects for direct manipulation: effects add items while the frame
// renders (the anchor slots of Effect::AnchorEffectBase), the preview lays them out, draws them and
// turns a drag on one into an event for the effect that made it.
//
// Points: an anchor's 3-D point is transformed by a 4 x 4 matrix (row vector times matrix) into
// (x', y', z', w'). It lies in front of the camera when w' / z' - 1 > 0; a point in front is stored
// projected, (x' / w', y' / w'): -1..1 across the picture, y up. The add operations drop what lies
// behind and return null when they add nothing; a caller tests the result before filling it.
//
// Threads: filled on the video object worker during a preview render, handed to the preview under
// its mutex by a swap; the displayed list is the UI thread's. An item is never shared between lists;
// its shared pointers keep its object and effect alive while it is shown.

#include "effect/output_view.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Anchor {

// Kinds (AnchorItem::kind).
enum AnchorKind : int32_t {
    KindObject = 1,        // an image button placed by the preview in its column
    KindGroupCenter = 2,   // centre cross
    KindCenterColor = 3,   // centre circle in `color`
    KindSegment = 4,       // line with a knob; its third point is one clip-space unit right of the first
    KindCorner = 5,        // size handle: a corner and its two neighbours
    KindControlPoint = 6,  // filter or script point
    KindClipPoint = 7,     // crop edge point
    KindPoint = 8,         // object point
    KindOutline = 9,       // outline polygon, cut at the near plane
    KindPolylineColor = 10,
    KindPolyline = 11,     // motion path
    KindDot = 12,          // motion path sample
    KindGridLine = 13,
    KindCameraView = 14,   // the camera control's view: never drawn, takes right drags anywhere
};

// Flag bits the list itself sets or reads.
inline constexpr uint32_t FlagProjected = 0x8000;
inline constexpr uint32_t FlagButton = 0x20000;
inline constexpr uint32_t FlagClickOnly = 0x40000;
inline constexpr uint32_t FlagObjectButton = 0x68000;
inline constexpr uint32_t FlagCorner = 0x200000;
inline constexpr uint32_t FlagPlane = 0x2000000;
inline constexpr uint32_t FlagGrid = 0x4000000;

struct Point2 {
    float x = 0;
    float y = 0;
    bool operator==(const Point2&) const = default;
};

using Float4 = std::array<float, 4>;

// A point a snapping drag may land on, in normalised picture coordinates, and the object it belongs
// to (null: the picture's own corners). A drag does not snap onto its own object's points.
struct SnapTarget {
    const Edit::Object* object = nullptr;
    float x = 0;
    float y = 0;
};

// What the camera's view anchor keeps for its orbit drag: the camera matrix, the target offsets
// (目標X, 目標Y, 目標Z, 1), the target point, and polar angle, azimuth, distance and the relative
// flag (1 when the target follows the eye).
struct OrbitAnchor {
    Effect::Matrix matrix;
    Float4 targetOffset{0, 0, 0, 1};
    Effect::Float3 target;
    float polar = 0;
    float azimuth = 0;
    float distance = 0;
    float relative = 0;
};

class AnchorItem {
public:
    AnchorItem(int32_t kind, uint32_t flags, std::shared_ptr<Edit::Object> object,
               std::shared_ptr<Effect::EffectBase> effect, int32_t section);
    virtual ~AnchorItem();

    int32_t kind;
    uint32_t flags;
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    int32_t section;
    const void* key; // the effect's address, else the owner given to the operation
    Float4 color{};  // kinds 3 and 10
    int32_t image = 0; // kind 1: the button picture, 0..4
    std::vector<Point2> points;      // projected
    std::vector<Point2> planePoints; // projected; only with FlagPlane or FlagGrid
    Effect::Matrix matrix;           // what turns a drag in pixels into a 3-D move
    Effect::Float3 position;         // the anchor's 3-D point
    Effect::Float3 basePosition;     // the same as made
    Float4 oppositePosition{};       // corners: the opposite corner; segments: the preview's scale
    Float4 reference{};              // corners: the caller's value
    Effect::Float3 origin;           // corners: the caller's point
    // Script anchors: the value the anchor edits ("track" or a header value's name) and the count of
    // values behind it.
    std::string scriptTarget;
    int32_t scriptValueCount = 0;
    OrbitAnchor orbit; // kind 14

    // Filled by the preview's layout: the points in pixels, the hot point and the extent.
    std::vector<Point2> screenPoints;
    struct ScreenData {
        float x = 0, y = 0, extent = 0;
    } screenData;
};

class AnchorList {
public:
    using ObjectPtr = std::shared_ptr<Edit::Object>;
    using EffectPtr = std::shared_ptr<Effect::EffectBase>;

    // Appends an item and returns it for the caller to fill.
    AnchorItem& add(std::unique_ptr<AnchorItem> item);
    // Destroys every item; the storage is kept for the next frame.
    void clear() { items.clear(); }
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    void swap(AnchorList& other) noexcept { items.swap(other.items); }

    // Kind 1 with FlagObjectButton; points (0, 0) and (32, 32): the button's box in pixels. Always adds.
    AnchorItem* addObject(ObjectPtr object, EffectPtr effect, int32_t section, int32_t image);
    // Kinds 8, 6, 7: the point transformed by matrix; flags | FlagProjected. matrix and position
    // (and basePosition) are stored for the drag.
    AnchorItem* addPoint(ObjectPtr object, EffectPtr effect, int32_t section, const Effect::Float3& point,
                         const Effect::Matrix& matrix, uint32_t flags);
    AnchorItem* addControlPoint(ObjectPtr object, EffectPtr effect, int32_t section, const Effect::Float3& point,
                                const Effect::Matrix& matrix, uint32_t flags);
    AnchorItem* addClipPoint(ObjectPtr object, EffectPtr effect, int32_t section, const Effect::Float3& point,
                             const Effect::Matrix& matrix, uint32_t flags);
    // Kind 4 between two transformed points, both in front and not on one spot.
    AnchorItem* addSegment(const Float4& first, const Float4& second, ObjectPtr object, EffectPtr effect,
                           int32_t section, const Effect::Float3& position, const Effect::Matrix& matrix,
                           uint32_t flags);
    // Four corner handles of a w x h rectangle centred on the origin: projected by projection, placed
    // by placement. Returns how many were added.
    int addRectangle(const ObjectPtr& object, const EffectPtr& effect, int32_t section, float width, float height,
                     const Effect::Float3& origin, const Float4& reference, const Effect::Matrix& placement,
                     const Effect::Matrix& projection, const Effect::Matrix& itemMatrix, uint32_t flags);
    // Kind 5: three transformed points (corner first), all in front, the corner apart from both.
    AnchorItem* addCorner(const Float4& corner, const Float4& first, const Float4& second, ObjectPtr object,
                          EffectPtr effect, int32_t section, const Float4& position, const Float4& opposite,
                          const Effect::Float3& origin, const Float4& reference, const Effect::Matrix& itemMatrix,
                          uint32_t flags);
    // Kind 9: a quadrilateral clipped at the near plane (at most eight points, at least three).
    AnchorItem* addOutline(ObjectPtr object, EffectPtr effect, int32_t section,
                           const std::array<Effect::Float3, 4>& corners, const Effect::Matrix& matrix,
                           uint32_t flags);
    // Kinds 10 (colour given) and 11: one item per run of two or more consecutive points in front.
    // Returns how many were added.
    int addPolyline(const void* owner, const std::vector<Float4>& points, const Float4* colour);
    // Kind 2 at a point of the object's effect.
    AnchorItem* addGroupCenter(ObjectPtr object, EffectPtr effect, const Effect::Float3& point,
                               const Effect::Matrix& matrix, uint32_t flags);
    // Kind 3 (colour given) or 2 at a transformed point.
    AnchorItem* addObjectCenter(const void* owner, const Float4& point, const Float4* colour);
    // Kind 12 at a transformed point.
    AnchorItem* addDot(const void* owner, const Float4& point);
    // Kind 14 with the orbit data; always adds.
    AnchorItem* addCameraView(ObjectPtr object, EffectPtr effect, int32_t section, const OrbitAnchor& orbit);

    std::vector<std::unique_ptr<AnchorItem>> items; // in the order added

private:
    AnchorItem* addSingle(int32_t kind, ObjectPtr object, EffectPtr effect, int32_t section,
                          const Effect::Float3& point, const Effect::Matrix& matrix, uint32_t flags);
};

// Whether a transformed point lies in front of the camera (w' / z' - 1 > 0).
bool inFront(const Float4& p);
Point2 project(const Float4& p);
// (x, y, z, w) times the matrix.
Float4 transform4(const Float4& p, const Effect::Matrix& m);
// The world point that projects dx, dy pixels away from p at p's depth, for a picture drawn w x h
// pixels large (y down on the screen): c = p M; t = max(|c.w|, 1); c.x += 2 dx t / w;
// c.y -= 2 dy t / h; c M^-1. Not finite (NaN) when M cannot be inverted.
Float4 moveVector(const Float4& p, const Effect::Matrix& m, float dx, float dy, float width, float height);
// The point (x, y, 0, 1) of the plane z = 0 that M shows dx, dy pixels away from where it shows p
// (a picture drawn w x h pixels large, y down on the screen): the mouse's ray met with the plane, so
// a point dragged on a turned or tilted object stays under the mouse. Not finite (NaN) when p or the
// point lies behind the camera or the plane is seen edge on.
Float4 moveInPlane(const Float4& p, const Effect::Matrix& m, float dx, float dy, float width, float height);

} // namespace Anchor
