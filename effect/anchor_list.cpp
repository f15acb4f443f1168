/*
 * Builds the anchor list one preview frame collects. Each add operation transforms an effect's
 * points into clip space, drops what lies behind the camera, and appends an item. The item holds
 * the projected points, plus the matrix and 3-D position a later drag works from. The caller gets
 * the item to fill, or null when nothing was added. inFront, project and transform4 are the shared
 * arithmetic. moveVector and moveInPlane run the other way: they turn a drag's pixel step back
 * into a world point for the event handling.
 */
#include "effect/anchor_list.h"

#include "effect/effect_base.h"

#include <cmath>
#include <limits>

namespace Anchor {

AnchorItem::AnchorItem(int32_t kind, uint32_t flags, std::shared_ptr<Edit::Object> object,
                       std::shared_ptr<Effect::EffectBase> effect, int32_t section)
    : kind(kind), flags(flags), object(std::move(object)), effect(std::move(effect)), section(section),
      key(this->effect.get()) {}

AnchorItem::~AnchorItem() = default;

// Example: z' = 1, w' = 2 gives 1 > 0, in front; z' = w' gives 0 and counts as behind.
bool inFront(const Float4& p) { return p[3] / p[2] - 1 > 0; }

// No check on w'; every caller here tests inFront first.
Point2 project(const Float4& p) { return {p[0] / p[3], p[1] / p[3]}; }

Float4 transform4(const Float4& p, const Effect::Matrix& m) {
    // Row vector times matrix: component c sums p[k] · m[k][c], so with w = 1 the fourth row acts
    // as the translation.
    Float4 r{};
    for (size_t c = 0; c < 4; ++c)
        r[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + p[3] * m.m[3][c];
    return r;
}

Float4 moveVector(const Float4& p, const Effect::Matrix& m, float dx, float dy, float width, float height) {
    const Effect::Matrix inverse = m.inverse();
    // An inverse equal to a default-constructed Matrix is taken as not invertible, and the result
    // is all NaN.
    if (inverse == Effect::Matrix{}) {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    Float4 c = transform4(p, m);
    // The pixel step is scaled by |w| so that it still spans the same pixels after the divide.
    // Example: w = 4, 400 px wide, dx = 100 adds 2 to c.x, which is 0.5 after the divide: a
    // quarter of the 2-unit width. The clamp to 1 and the width clamp keep tiny or zero values
    // from blowing up the move.
    const float t = std::max(std::fabs(c[3]), 1.0f);
    c[0] += 2 * dx * t / std::max(width, 1.0f);
    // Negated because screen y runs down while clip y runs up.
    c[1] += -2 * dy * t / std::max(height, 1.0f);
    return transform4(c, inverse);
}

Float4 moveInPlane(const Float4& p, const Effect::Matrix& m, float dx, float dy, float width, float height) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Float4 c = transform4(p, m);
    if (!inFront(c))
        return {nan, nan, nan, nan};
    const Point2 at = project(c);
    // The target spot in projected units; the solve below finds the plane point that lands there.
    const double u = at.x + 2.0 * dx / std::max(width, 1.0f);
    const double v = at.y - 2.0 * dy / std::max(height, 1.0f);
    // x r0 + y r1 + r3 lands on (u, v) when its x and y are u and v times its w: two equations.
    const auto& r0 = m.m[0];
    const auto& r1 = m.m[1];
    const auto& r3 = m.m[3];
    // Expanding the equations gives a·x + b·y = e for x and c2·x + d·y = f for y.
    const double a = r0[0] - u * r0[3], b = r1[0] - u * r1[3], e = u * r3[3] - r3[0];
    const double c2 = r0[1] - v * r0[3], d = r1[1] - v * r1[3], f = v * r3[3] - r3[1];
    const double det = a * d - b * c2;
    if (det == 0 || !std::isfinite(det))
        return {nan, nan, nan, nan};
    // Cramer's rule for the 2 x 2 system; the point lies on the plane z = 0 with w = 1.
    const Float4 q{static_cast<float>((e * d - b * f) / det), static_cast<float>((a * f - c2 * e) / det), 0, 1};
    // The ray's line can meet the plane behind the camera, so the solution must itself pass
    // inFront.
    if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !inFront(transform4(q, m)))
        return {nan, nan, nan, nan};
    return q;
}

namespace {

// Compares x and y before the perspective divide; it only serves to reject two points on one spot.
bool samePlace(const Float4& a, const Float4& b) { return a[0] == b[0] && a[1] == b[1]; }

// The z of the matrix's fourth row: where the object's origin lands in depth.
float originDepth(const Effect::Matrix& m) { return m.m[3][2]; }

} // namespace

AnchorItem& AnchorList::add(std::unique_ptr<AnchorItem> item) {
    // The item lives behind a unique_ptr, so the returned reference stays valid when the vector
    // grows.
    items.push_back(std::move(item));
    return *items.back();
}

AnchorItem* AnchorList::addObject(ObjectPtr object, EffectPtr effect, int32_t section, int32_t image) {
    auto& item = add(std::make_unique<AnchorItem>(KindObject, FlagObjectButton, std::move(object), std::move(effect),
                                                  section));
    item.image = image;
    // A box in pixels rather than projected units, so no inFront test applies and this never
    // returns null.
    item.points = {{0, 0}, {32, 32}};
    return &item;
}

AnchorItem* AnchorList::addSingle(int32_t kind, ObjectPtr object, EffectPtr effect, int32_t section,
                                  const Effect::Float3& point, const Effect::Matrix& matrix, uint32_t flags) {
    const Float4 p = matrix.transform(point);
    if (!inFront(p))
        return nullptr;
    auto& item = add(std::make_unique<AnchorItem>(kind, flags | FlagProjected, std::move(object), std::move(effect),
                                                  section));
    // FlagProjected was added above; position and basePosition start equal.
    item.points = {project(p)};
    item.matrix = matrix;
    item.position = point;
    item.basePosition = point;
    return &item;
}

AnchorItem* AnchorList::addPoint(ObjectPtr object, EffectPtr effect, int32_t section, const Effect::Float3& point,
                                 const Effect::Matrix& matrix, uint32_t flags) {
    return addSingle(KindPoint, std::move(object), std::move(effect), section, point, matrix, flags);
}

AnchorItem* AnchorList::addControlPoint(ObjectPtr object, EffectPtr effect, int32_t section,
                                        const Effect::Float3& point, const Effect::Matrix& matrix, uint32_t flags) {
    return addSingle(KindControlPoint, std::move(object), std::move(effect), section, point, matrix, flags);
}

AnchorItem* AnchorList::addClipPoint(ObjectPtr object, EffectPtr effect, int32_t section, const Effect::Float3& point,
                                     const Effect::Matrix& matrix, uint32_t flags) {
    return addSingle(KindClipPoint, std::move(object), std::move(effect), section, point, matrix, flags);
}

AnchorItem* AnchorList::addSegment(const Float4& first, const Float4& second, ObjectPtr object, EffectPtr effect,
                                   int32_t section, const Effect::Float3& position, const Effect::Matrix& matrix,
                                   uint32_t flags) {
    if (!inFront(first) || !inFront(second) || samePlace(first, second))
        return nullptr;
    auto& item = add(std::make_unique<AnchorItem>(KindSegment, flags, std::move(object), std::move(effect), section));
    // The third point, x + 1 divided by the first point's w, lies 1/w to the right of the first.
    // It shows how large one unit appears there; e.g. w = 4 puts it 0.25 away.
    item.points = {project(first), project(second), {(first[0] + 1) / first[3], first[1] / first[3]}};
    item.matrix = matrix;
    item.position = position;
    item.basePosition = position;
    return &item;
}

int AnchorList::addRectangle(const ObjectPtr& object, const EffectPtr& effect, int32_t section, float width,
                             float height, const Effect::Float3& origin, const Float4& reference,
                             const Effect::Matrix& placement, const Effect::Matrix& projection,
                             const Effect::Matrix& itemMatrix, uint32_t flags) {
    const float hw = width / 2, hh = height / 2;
    // The corners go round the rectangle, so each one's neighbours are the entries before and
    // after it, and its opposite is two away.
    const Effect::Float3 c[4] = {{-hw, -hh, 0}, {hw, -hh, 0}, {hw, hh, 0}, {-hw, hh, 0}};
    Float4 P[4], Q[4];
    for (int i = 0; i < 4; ++i) {
        P[i] = projection.transform(c[i]);
        Q[i] = placement.transform(c[i]);
    }
    struct Corner {
        int corner, first, second, opposite;
        uint32_t flags;
    } corners[] = {{0, 3, 1, 2, 0x2080a0}, {1, 0, 2, 3, 0x2080c0}, {2, 1, 3, 0, 0x208120}, {3, 2, 0, 1, 0x208140}};
    int added = 0;
    for (const Corner& k : corners)
        if (addCorner(P[k.corner], P[k.first], P[k.second], object, effect, section, Q[k.corner], Q[k.opposite],
                      origin, reference, itemMatrix, flags | k.flags))
            ++added;
    // Counts only the handles addCorner kept, from 0 to 4.
    return added;
}

AnchorItem* AnchorList::addCorner(const Float4& corner, const Float4& first, const Float4& second, ObjectPtr object,
                                  EffectPtr effect, int32_t section, const Float4& position, const Float4& opposite,
                                  const Effect::Float3& origin, const Float4& reference,
                                  const Effect::Matrix& itemMatrix, uint32_t flags) {
    // All three must project so the handle's two edge directions can be drawn.
    if (!inFront(corner) || !inFront(first) || !inFront(second))
        return nullptr;
    // A corner on top of a neighbour would leave an edge with no direction.
    if (samePlace(corner, first) || samePlace(corner, second))
        return nullptr;
    auto& item = add(std::make_unique<AnchorItem>(KindCorner, flags, std::move(object), std::move(effect), section));
    item.points = {project(corner), project(first), project(second)};
    item.matrix = itemMatrix;
    // Keeps the placed point's x, y, z without dividing by its w.
    item.position = {position[0], position[1], position[2]};
    item.basePosition = item.position;
    item.oppositePosition = opposite;
    item.reference = reference;
    item.origin = origin;
    return &item;
}

AnchorItem* AnchorList::addOutline(ObjectPtr object, EffectPtr effect, int32_t section,
                                   const std::array<Effect::Float3, 4>& corners, const Effect::Matrix& matrix,
                                   uint32_t flags) {
    Float4 t[4];
    float d[4];
    for (int i = 0; i < 4; ++i) {
        t[i] = matrix.transform(corners[size_t(i)]);
        // The same signed depth test as inFront; positive means in front.
        d[i] = t[i][3] / t[i][2] - 1;
    }
    std::vector<Float4> clipped;
    // Clips each edge at the near plane: keep the start if it is in front, and add the crossing
    // point where the sign changes. Each edge adds at most two points.
    for (int i = 0; i < 4; ++i) {
        const Float4& s = t[i];
        const Float4& e = t[(i + 1) % 4];
        const float ds = d[i], de = d[(i + 1) % 4];
        if (ds > 0)
            clipped.push_back(s);
        if ((ds > 0) != (de > 0)) {
            // Linear interpolation of all four components. Example: ds = 0.5, de = -1.5 gives k =
            // 0.25, a quarter of the way from s to e.
            const float k = ds / (ds - de);
            Float4 p;
            for (size_t c = 0; c < 4; ++c)
                p[c] = s[c] - (s[c] - e[c]) * k;
            clipped.push_back(p);
        }
    }
    // Fewer than three points leave no visible area.
    if (clipped.size() < 3)
        return nullptr;
    auto& item = add(std::make_unique<AnchorItem>(KindOutline, flags | FlagProjected, std::move(object),
                                                  std::move(effect), section));
    for (const Float4& p : clipped)
        item.points.push_back(project(p));
    // Plane points are the unclipped corners whose transformed depth exactly equals the origin's.
    if (flags & (FlagPlane | FlagGrid))
        for (const Float4& p : t)
            if (p[2] == originDepth(matrix))
                item.planePoints.push_back(project(p));
    return &item;
}

int AnchorList::addPolyline(const void* owner, const std::vector<Float4>& points, const Float4* colour) {
    int added = 0;
    size_t i = 0;
    while (i < points.size()) {
        size_t end = i;
        // Scans one run of consecutive points in front.
        while (end < points.size() && inFront(points[end]))
            ++end;
        // A run of one point is dropped, since it makes no line.
        if (end - i >= 2) {
            auto& item = add(std::make_unique<AnchorItem>(colour ? KindPolylineColor : KindPolyline, 0, nullptr,
                                                          nullptr, 0));
            // The item has no effect, so key is set to the owner here.
            item.key = owner;
            if (colour)
                item.color = *colour;
            for (size_t k = i; k < end; ++k)
                item.points.push_back(project(points[k]));
            ++added;
        }
        // Skips the point behind that ended the run. Example: front, front, behind, front makes
        // one item of two points, and the last point is dropped.
        i = end + 1;
    }
    return added;
}

AnchorItem* AnchorList::addGroupCenter(ObjectPtr object, EffectPtr effect, const Effect::Float3& point,
                                       const Effect::Matrix& matrix, uint32_t flags) {
    const Float4 p = matrix.transform(point);
    if (!inFront(p))
        return nullptr;
    auto& item = add(std::make_unique<AnchorItem>(KindGroupCenter, flags, std::move(object), std::move(effect), 0));
    item.points = {project(p)};
    // Exact depth match, as in addOutline.
    if ((flags & (FlagPlane | FlagGrid)) && p[2] == originDepth(matrix))
        item.planePoints = item.points;
    return &item;
}

AnchorItem* AnchorList::addObjectCenter(const void* owner, const Float4& point, const Float4* colour) {
    if (!inFront(point))
        return nullptr;
    auto& item = add(std::make_unique<AnchorItem>(colour ? KindCenterColor : KindGroupCenter, 0, nullptr, nullptr, 0));
    // The constructor left key null, since no effect is passed.
    item.key = owner;
    if (colour)
        item.color = *colour;
    item.points = {project(point)};
    return &item;
}

AnchorItem* AnchorList::addDot(const void* owner, const Float4& point) {
    if (!inFront(point))
        return nullptr;
    auto& item = add(std::make_unique<AnchorItem>(KindDot, 0, nullptr, nullptr, 0));
    item.key = owner;
    item.points = {project(point)};
    return &item;
}

AnchorItem* AnchorList::addCameraView(ObjectPtr object, EffectPtr effect, int32_t section, const OrbitAnchor& orbit) {
    // No projection or front test here; the matrix comes from the orbit data.
    auto& item = add(std::make_unique<AnchorItem>(KindCameraView, 0, std::move(object), std::move(effect), section));
    item.orbit = orbit;
    item.matrix = orbit.matrix;
    return &item;
}

} // namespace Anchor
