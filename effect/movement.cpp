/*
 * Implements the built-in movements. Each getValue reads the item's unit values and the section
 * record and returns one number. Only x is evaluated, but the distance-based movements measure
 * lengths over the three axes that Axes gathers. The time-controlled pair turn the item's time
 * curve at the object's progress into a fraction of the summed segment lengths; walkSegments maps
 * that fraction to a segment and a fraction inside it. getSection and getPointPositions rebuild
 * the same lengths on every call, so the section and point positions they report match the segment
 * that getValue interpolates.
 */
#include "effect/movement.h"

#include "core/exception.h"
#include "effect/effect_item_number.h"
#include "effect/time_curve.h"

#include <algorithm>
#include <cmath>

namespace Effect {

// Null until the registry sets them; noMoveMovement falls back to the built-in instance while
// defaultNoMove is still null.
const MovementBase* defaultNoMove = nullptr;
const MovementBase* defaultLinearSpeed = nullptr;
const MovementBase* defaultMovieRange = nullptr;

// The name pointer is stored as given, not copied, and the three bools are narrowed into the
// uint8_t flags.
MovementBase::MovementBase(const wchar_t* name, int32_t valueCount, std::vector<double> defaultCurve,
                           std::vector<double> defaultParams, int32_t accelerate, int32_t decelerate,
                           int32_t ignoreMidPoints, bool pointsAtSections, bool listed, bool timeControl)
    : name(name),
      valueCount(valueCount),
      defaultCurve(std::move(defaultCurve)),
      defaultParams(std::move(defaultParams)),
      accelerate(accelerate),
      decelerate(decelerate),
      ignoreMidPoints(ignoreMidPoints),
      pointsAtSections(pointsAtSections),
      listed(listed),
      timeControl(timeControl) {}

// Every built-in movement below overrides this, so only a movement without its own formula reaches
// the throw.
double MovementBase::getValue(const EffectItemNumber&, const Render::SectionPosition&,
                              const Render::ValueContext&) const {
    throw System::makeException("Effect::MovementBase::getValue", "not implement.");
}

int32_t MovementBase::getSection(const EffectItemNumber&, const Render::SectionPosition&) const { return -1; }

// Each offset is divided by the object's length in frames, which is at least 1 so a zero-length
// object does not divide by zero; offsets 25 and 50 in a 100-frame object give 0.25 and 0.5.
std::vector<double> MovementBase::getPointPositions(const EffectItemNumber&, const Render::ObjectSpan& object) const {
    std::vector<double> positions;
    positions.reserve(object.offsets.size());
    const double length = std::max(1, object.end - object.start);
    for (int32_t offset : object.offsets)
        positions.push_back(offset / length);
    return positions;
}

bool MovementBase::isValueUsed(const EffectItemNumber&, int) const { return true; }

bool MovementBase::hasTrajectory() const { return true; }

namespace {

// The item and its siblings on the y and z axes.
struct Axes {
    const EffectItemNumber& x;
    const EffectItemNumber& y;
    const EffectItemNumber& z;

    // Holds references, so an Axes must not outlive the item or the siblings it was built from;
    // each one here is a local.
    explicit Axes(const EffectItemNumber& item) : x(item), y(item.getGroupSibling(1)), z(item.getGroupSibling(2)) {}
    Point3 point(int k) const { return {x.getUnitValue(k), y.getUnitValue(k), z.getUnitValue(k)}; }
};

double distance(const Point3& a, const Point3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The coefficients sum to 1, so three equal points give that same point back; a = 3, b = 2, c = 1
// gives 5 - 2 + 0.333 = 3.333.
Point3 phantom(const Point3& a, const Point3& b, const Point3& c) {
    // 5/3 a - b + 1/3 c: a point that continues the curve past its end.
    return {5.0 / 3.0 * a.x - b.x + 1.0 / 3.0 * c.x, 5.0 / 3.0 * a.y - b.y + 1.0 / 3.0 * c.y,
            5.0 / 3.0 * a.z - b.z + 1.0 / 3.0 * c.z};
}

// From a to b over u, eased at the ends that ask for it.
double easedLine(double a, double b, double u, bool easeIn, bool easeOut) {
    // With easing, a control value sits on the eased end instead of at the midpoint; a = 0, b = 10
    // eased at both ends gives bezier(0, 0, 10, 10, u), and unflagged ends give a straight line.
    if (!easeIn && !easeOut)
        return a + (b - a) * u;
    const double m = (a + b) / 2.0;
    return bezier(a, easeIn ? a : m, easeOut ? b : m, b, u);
}

struct Walk {
    int32_t segment = 0;
    double t = 0;
};

// The segment and the fraction within it at fraction s of the summed lengths.
Walk walkSegments(std::span<const double> lengths, double s) {
    Walk walk;
    if (lengths.size() <= 1) {
        walk.t = s;
        return walk;
    }
    double total = 0;
    for (double l : lengths)
        total += l;
    // Lengths {2, 6} at s = 0.5 give d = 4; 4 exceeds 2, so d becomes 2, which lies in segment 1
    // at t = 2 / 6 = 0.333.
    double d = s * total;
    for (size_t k = 0; k < lengths.size(); ++k) {
        if (d <= lengths[k]) {
            walk.segment = static_cast<int32_t>(k);
            // A zero-length segment is entered at t = 0; when every length is zero, the walk stops
            // at segment 0 with t = 0.
            walk.t = lengths[k] == 0 ? 0.0 : d / lengths[k];
            return walk;
        }
        d -= lengths[k];
    }
    // Only s above 1 gets here, and t then runs past 1 on the last segment (d left over divided by
    // its length) instead of being clamped.
    const double last = lengths.back();
    walk.segment = static_cast<int32_t>(lengths.size()) - 1;
    walk.t = last == 0 ? 1.0 : 1.0 + d / last;
    return walk;
}

// Running sums of the lengths divided by their total at the inner points; empty with fewer than two
// segments or no length at all.
std::vector<double> cumulativeFractions(std::span<const double> lengths) {
    std::vector<double> positions;
    if (lengths.size() < 2)
        return positions;
    double total = 0;
    for (double l : lengths)
        total += l;
    if (total <= 0)
        return positions;
    double sum = 0;
    for (size_t k = 0; k + 1 < lengths.size(); ++k) {
        sum += lengths[k];
        positions.push_back(sum / total);
    }
    return positions;
}

// Segment lengths of the linear time-controlled movement, with the eased ends doubled.
std::vector<double> linearLengths(const EffectItemNumber& item) {
    const Axes axes(item);
    const int n = static_cast<int>(item.values.size());
    std::vector<double> lengths;
    // Fewer than two values leave no segment; walkSegments then returns segment 0 with t = s.
    if (n < 2)
        return lengths;
    lengths.resize(n - 1);
    for (int k = 0; k + 1 < n; ++k)
        lengths[k] = distance(axes.point(k), axes.point(k + 1));
    if (item.flags & EffectItemNumber::FlagAccelerate)
        lengths.front() *= 2;
    if (item.flags & EffectItemNumber::FlagDecelerate)
        lengths.back() *= 2;
    return lengths;
}

// The points of the spline time-controlled movement: P(-1) .. P(n) with phantom ends.
std::vector<Point3> splinePoints(const EffectItemNumber& item) {
    const Axes axes(item);
    const int n = static_cast<int>(item.values.size());
    std::vector<Point3> e(n + 2);
    for (int k = -1; k <= n; ++k)
        e[k + 1] = axes.point(k);
    auto original = [&](int k) { return axes.point(k - 1); };
    e.front() = phantom(original(1), original(2), original(3));
    e.back() = phantom(original(n), original(n - 1), original(n - 2));
    return e;
}

// e always holds at least two points, so size() - 1 cannot wrap; n values give n + 1 lengths.
std::vector<double> splineLengths(const std::vector<Point3>& e) {
    std::vector<double> d(e.size() - 1);
    for (size_t k = 0; k + 1 < e.size(); ++k)
        d[k] = distance(e[k], e[k + 1]);
    return d;
}

// The real segments D[1] .. D[n - 1] of the spline lengths.
std::span<const double> realSegments(const std::vector<double>& d) {
    if (d.size() < 2)
        return {};
    return std::span<const double>(d).subspan(1, d.size() - 2);
}

} // namespace

// Function-local statics are built once on the first call, even when that call comes from several
// threads. Lookup is a linear scan comparing the text of each name.
const MovementBase* findBuiltInMovement(std::wstring_view name) {
    static const NoMove noMove;
    static const MovieRange movieRange;
    static const LinearMove linear;
    static const LinearSpeed linearSpeed;
    static const InterpolationMove interpolation;
    static const InterpolationSpeed interpolationSpeed;
    static const RandomMove random;
    static const TeleportationMove teleportation;
    static const SpeedMove speed;
    static const MovementBase* const all[] = {&noMove,        &movieRange,         &linear,
                                              &linearSpeed,   &interpolation,      &interpolationSpeed,
                                              &random,        &teleportation,      &speed};
    for (const MovementBase* movement : all) {
        if (name == movement->name)
            return movement;
    }
    return nullptr;
}

const MovementBase* noMoveMovement() {
    return defaultNoMove ? defaultNoMove : findBuiltInMovement(NoMove::Name);
}

// --- no move and movie range ---

NoMove::NoMove() : MovementBase(Name, 1, {}, {}, -1, -1, 0, true, true, false) {}

double NoMove::getValue(const EffectItemNumber& item, const Render::SectionPosition&,
                        const Render::ValueContext&) const {
    return item.getUnitValue(0);
}

MovieRange::MovieRange() : MovementBase(Name, 2, {}, {}, -1, -1, 0, true, false, false) {}

double MovieRange::getValue(const EffectItemNumber& item, const Render::SectionPosition&,
                            const Render::ValueContext&) const {
    return item.getUnitValue(0);
}

// --- linear ---

LinearMove::LinearMove() : MovementBase(Name, -1, {}, {}, 0, 0, 0, true, true, false) {}

// An index below 0 heads for v(0) without easing. Only the first section eases in and only the
// last eases out, and only when the item's flag is set. For example, v(0) = 0 and v(1) = 10 at
// time 15 of a 30-frame section give 5.
double LinearMove::getValue(const EffectItemNumber& item, const Render::SectionPosition& r,
                            const Render::ValueContext&) const {
    const int i = r.index;
    const double a = item.getUnitValue(i);
    double b;
    bool easeIn;
    if (i + 1 <= 0) {
        b = item.getUnitValue(0);
        easeIn = false;
    } else {
        b = item.getUnitValue(i + 1);
        easeIn = i == 0 && (item.flags & EffectItemNumber::FlagAccelerate);
    }
    const bool easeOut = i == r.count - 1 && (item.flags & EffectItemNumber::FlagDecelerate);
    return easedLine(a, b, r.time / r.length, easeIn, easeOut);
}

LinearSpeed::LinearSpeed() : MovementBase(Name, -1, {}, {}, 0, 0, 0, false, true, true) {}

// The item's time curve maps the object's progress to s over the whole path, so the record's own
// section index is not used.
double LinearSpeed::getValue(const EffectItemNumber& item, const Render::SectionPosition& r,
                             const Render::ValueContext&) const {
    const auto lengths = linearLengths(item);
    const Walk walk = walkSegments(lengths, item.evaluateCurve(r.progress));
    const int seg = walk.segment;
    const double a = item.getUnitValue(seg);
    const double b = seg + 1 <= 0 ? item.getUnitValue(0) : item.getUnitValue(seg + 1);
    const bool easeIn = (item.flags & EffectItemNumber::FlagAccelerate) && seg == 0;
    const bool easeOut = (item.flags & EffectItemNumber::FlagDecelerate) && r.count == seg + 1;
    return easedLine(a, b, walk.t, easeIn, easeOut);
}

// Uses the same walk as getValue, so the reported section is the segment being interpolated.
int32_t LinearSpeed::getSection(const EffectItemNumber& item, const Render::SectionPosition& r) const {
    return walkSegments(linearLengths(item), item.evaluateCurve(r.progress)).segment;
}

// Fewer than three values have no inner point; the doubled eased ends shift the positions just as
// they shift the timing.
std::vector<double> LinearSpeed::getPointPositions(const EffectItemNumber& item, const Render::ObjectSpan&) const {
    if (item.values.size() < 3)
        return {};
    return cumulativeFractions(linearLengths(item));
}

// --- interpolation ---

InterpolationMove::InterpolationMove() : MovementBase(Name, -1, {}, {}, 1, 1, -1, true, true, false) {}

double InterpolationMove::getValue(const EffectItemNumber& item, const Render::SectionPosition& r,
                                   const Render::ValueContext& context) const {
    const Axes axes(item);
    const int i = r.index;
    const Point3 before = axes.point(i - 1);
    Point3 pm = before;
    const Point3 p0 = axes.point(i);
    const Point3 p1 = axes.point(i + 1);
    Point3 p2 = axes.point(i + 2);
    const bool first = i <= 0;
    const bool last = i >= r.count - 1;
    // A phantom replaces the outer neighbour only at an end without the flag; with the flag, the
    // values read at i - 1 and i + 2 are kept.
    if (first && !(item.flags & EffectItemNumber::FlagAccelerate))
        pm = phantom(p0, p1, p2);
    if (last && !(item.flags & EffectItemNumber::FlagDecelerate))
        p2 = phantom(p1, p0, before);

    // Timing follows the neighbouring section lengths.
    const double h = r.length;
    const double previous = first ? h : context.object.sectionLength(i - 1);
    const double next = last ? h : context.object.sectionLength(i + 1);
    const double o = r.time / h;
    // The time easing depends on the neighbouring section lengths; with h = 30 and both neighbours
    // 30, the controls are 0.375 and 0.625. At the first or last section the missing neighbour
    // counts as h, and max(1.0, ...) guards a zero sum.
    const double s = bezier(0.0, 0.75 * h / std::max(1.0, h + previous), 1.0 - 0.75 * h / std::max(1.0, h + next),
                            1.0, o);

    const double u = distance(pm, p0);
    const double v = distance(p0, p1);
    const double w = distance(p1, p2);
    // These are distance-weighted tangents with 0.0001 guarding coincident points. Evenly spaced x
    // values 0, 10, 20, 30, with equal distances of 10, give c1 = 13.33 and c2 = 16.67, so the
    // curve moves at an even pace.
    const double c1 = p0.x + (u * (p1.x - p0.x) + v * (p0.x - pm.x)) / std::max(u + v, 0.0001) / 3.0;
    const double c2 = p1.x - (v * (p2.x - p1.x) + w * (p1.x - p0.x)) / std::max(v + w, 0.0001) / 3.0;
    return bezier(p0.x, c1, c2, p1.x, s);
}

InterpolationSpeed::InterpolationSpeed() : MovementBase(Name, -1, {}, {}, -1, -1, -1, false, true, true) {}

double InterpolationSpeed::getValue(const EffectItemNumber& item, const Render::SectionPosition& r,
                                    const Render::ValueContext&) const {
    const auto e = splinePoints(item);
    const auto d = splineLengths(e);
    // The walk indexes the real segments: segment j starts at e[j + 1] and ends at e[j + 2], while
    // d[j + 1] is its own length.
    const Walk walk = walkSegments(realSegments(d), item.evaluateCurve(r.progress));
    const int last = static_cast<int>(e.size()) - 1;
    // Clamping keeps j + 3 and j + 2 inside e and d when the walk sits on the last segment or the
    // point count is small.
    auto at = [&](int k) -> const Point3& { return e[std::clamp(k, 0, last)]; };
    auto len = [&](int k) { return d[std::clamp(k, 0, static_cast<int>(d.size()) - 1)]; };
    const int j = walk.segment;
    const double l0 = len(j), l1 = len(j + 1), l2 = len(j + 2);
    const double g = at(j).x, f = at(j + 1).x, h = at(j + 2).x, l = at(j + 3).x;
    // Same tangent and timing scheme as InterpolationMove, but the timing controls use 2/3 of the
    // length share instead of 0.75.
    const double s = bezier(0.0, 2.0 / 3.0 * l1 / std::max(l0 + l1, 0.0001),
                            1.0 - 2.0 / 3.0 * l1 / std::max(l1 + l2, 0.0001), 1.0, walk.t);
    const double c1 = f + ((h - f) * l0 + l1 * (f - g)) / std::max(l0 + l1, 0.0001) / 3.0;
    const double c2 = h - ((h - f) * l2 + l1 * (l - h)) / std::max(l1 + l2, 0.0001) / 3.0;
    return bezier(f, c1, c2, h, s);
}

int32_t InterpolationSpeed::getSection(const EffectItemNumber& item, const Render::SectionPosition& r) const {
    const auto d = splineLengths(splinePoints(item));
    return walkSegments(realSegments(d), item.evaluateCurve(r.progress)).segment;
}

std::vector<double> InterpolationSpeed::getPointPositions(const EffectItemNumber& item,
                                                          const Render::ObjectSpan&) const {
    if (item.values.size() < 3)
        return {};
    const auto d = splineLengths(splinePoints(item));
    return cumulativeFractions(realSegments(d));
}

// --- random ---

RandomMove::RandomMove() : MovementBase(Name, -1, {}, {15.0}, -1, -1, 2, true, true, false) {}

// Signed inputs are reinterpreted as unsigned, so negative k (n - 1 at time 0) and negative seeds
// hash with wrapping, well-defined arithmetic.
uint64_t RandomMove::hash(int64_t k, int64_t seed) {
    const uint64_t uk = static_cast<uint64_t>(k);
    const uint64_t us = static_cast<uint64_t>(seed);
    uint64_t a = uk * 97553u + us * 135829u;
    a = (a ^ (a << 17) ^ 0x137bd137bd137bd1ull) + us;
    a = (a ^ (a >> 19) ^ 0x37bd137bd137bd13ull) + uk;
    a = (a ^ (a << 41) ^ 0x7bd137bd137bd137ull) + us;
    a = (a ^ (a >> 47) ^ 0xbd137bd137bd137bull) + uk;
    uint64_t b = a * 97555u - (a / 135829u) * 135829u;
    b = b ^ (b << 17) ^ 0x137bd137bd137bd1ull;
    b = b ^ (b >> 19) ^ 0x37bd137bd137bd13ull;
    b = b ^ (b << 41) ^ 0x7bd137bd137bd137ull;
    b = b ^ (b >> 47) ^ 0xbd137bd137bd137bull;
    return b;
}

double RandomMove::sample(int64_t k, int32_t seed) {
    // The remainder lies in 0 .. 2^32 inclusive, so the scaled sample covers [0, 1] with both ends
    // possible. The float product rounds before widening to double.
    const uint64_t h = hash(k, seed) % 4294967297ull;
    const float scaled = static_cast<float>(h) * (1.0f / 4294967296.0f);
    return static_cast<double>(scaled);
}

namespace {

// The control value between neighbours: joined without tangent when they lie closer than 1.
double randomControl(double a, double b, double c) {
    // For a = 0, b = 2, c = 4: e2 = 8 and e3 = 24, so the control is 2 + 0.5 * 4 * 8 / 24 = 2.667.
    const double e2 = (b - c) * (b - c) + (a - b) * (a - b);
    const double e3 = (c - a) * (c - a) + e2;
    if (e3 < 1.0)
        return b;
    return b + 0.5 * (c - a) * e2 / e3;
}

} // namespace

double RandomMove::getValue(const EffectItemNumber& item, const Render::SectionPosition& r,
                            const Render::ValueContext& context) const {
    const double base = item.getUnitValue(0);
    const double range = item.getUnitValue(1) - base;
    const auto params = item.movementParams();
    // A missing parameter gives period 1, and a fractional one is truncated; anything below 1
    // becomes 1.
    const double period = std::max(1.0, params.empty() ? 1.0 : std::trunc(params[0]));
    // The shifts drop high bits of the index and start inside 32 bits. Objects that differ in
    // index, start or layer therefore usually, though not surely, get different sequences.
    const uint32_t objectSeed =
        ((static_cast<uint32_t>(context.index) << 8 ^ static_cast<uint32_t>(context.object.start)) << 8) ^
        static_cast<uint32_t>(context.layer);
    const int32_t seed = static_cast<int32_t>(static_cast<uint32_t>(item.getRandomSeed()) ^ objectSeed);
    // Each period runs from sample n to sample n + 1, with n - 1 and n + 2 shaping the controls.
    // For example, period 15 at time 20 gives n = 1 and f = 0.333.
    const double q = r.time / period;
    const double whole = std::trunc(q);
    const double f = q - whole;
    const int64_t n = static_cast<int64_t>(whole);
    // When v(1) is below v(0) the range is negative, and the samples then fall from base toward
    // v(1).
    auto value = [&](int64_t k) { return sample(k, seed) * range + base; };
    const double rm = value(n - 1), r0 = value(n), r1 = value(n + 1), r2 = value(n + 2);
    return bezier(r0, randomControl(rm, r0, r1), randomControl(r2, r1, r0), r1, f);
}

bool RandomMove::hasTrajectory() const { return false; }

// --- teleportation and speed ---

TeleportationMove::TeleportationMove() : MovementBase(Name, -1, {}, {}, -1, -1, -1, true, true, false) {}

double TeleportationMove::getValue(const EffectItemNumber& item, const Render::SectionPosition& r,
                                   const Render::ValueContext&) const {
    return item.getUnitValue(r.index);
}

// The last stored value is never shown, so point edits skip it.
bool TeleportationMove::isValueUsed(const EffectItemNumber& item, int index) const {
    return index < static_cast<int>(item.values.size()) - 1;
}

SpeedMove::SpeedMove() : MovementBase(Name, -1, {}, {}, -1, -1, 2, true, true, false) {}

double SpeedMove::getValue(const EffectItemNumber& item, const Render::SectionPosition& r,
                           const Render::ValueContext&) const {
    // With v(0) = 100 and v(1) = 2, time 30 gives 160. Only the section's time matters, not its
    // index.
    return item.getUnitValue(1) * r.time + item.getUnitValue(0);
}

// The per-frame speed at index 1 is left out of edits of every point.
bool SpeedMove::isValueUsed(const EffectItemNumber&, int index) const { return index == 0; }

} // namespace Effect
