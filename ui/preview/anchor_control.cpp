/*
 * Lays out the shown anchor list in pixels and picks the anchor under the mouse. projectAnchors
 * maps each item's points from a -1..1 space of the picture rectangle to screen points, with a hot
 * point at their mean. It reshapes outlines, corners and segments, stacks buttons down the right
 * edge, and rebuilds the hit candidates and snap targets. hitTest only reads those candidates, so
 * it needs a projectAnchors after every list swap or resize. The hover keeps its item's effect,
 * section and flags so that the same anchor can be found again.
 */
#include "ui/preview/anchor_control.h"

#include <algorithm>
#include <cmath>

namespace Anchor {

namespace {

// Items with this flag are laid out but hitTest skips them.
constexpr uint32_t FlagNeverHit = 0x10000000;

float distance(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the infinite line through a and b (to a when they coincide).
float lineDistance(Point2 p, Point2 a, Point2 b) {
    const float l = distance(a, b);
    if (l <= 0)
        return distance(p, a);
    return std::fabs((b.x - a.x) * (a.y - p.y) - (a.x - p.x) * (b.y - a.y)) / l;
}

// A thin polygon (its hot point near a corner or an edge's line) becomes a rectangle around it along
// its longest edge, at least 16 pixels each way, so that it stays easy to hit.
void widenThinPolygon(AnchorItem& item) {
    auto& p = item.screenPoints;
    const Point2 hot{item.screenData.x, item.screenData.y};
    bool thin = false;
    size_t longest = 0;
    float longestLength = -1;
    for (size_t i = 0; i < p.size(); ++i) {
        const Point2 a = p[i], b = p[(i + 1) % p.size()];
        // The polygon counts as thin when the hot point lies within 1 pixel of a corner or within
        // 8 pixels of any edge's line.
        if (distance(hot, a) <= 1 || lineDistance(hot, a, b) <= 8)
            thin = true;
        if (distance(a, b) > longestLength) {
            longestLength = distance(a, b);
            longest = i;
        }
    }
    if (!thin)
        return;
    // A polygon whose edges are all under 1 pixel becomes a 16 by 16 square around the hot point.
    if (longestLength < 1) {
        p = {{hot.x - 8, hot.y - 8}, {hot.x + 8, hot.y - 8}, {hot.x + 8, hot.y + 8}, {hot.x - 8, hot.y + 8}};
        return;
    }
    const Point2 a = p[longest], b = p[(longest + 1) % p.size()];
    const Point2 u{(b.x - a.x) / longestLength, (b.y - a.y) / longestLength};
    const Point2 n{-u.y, u.x};
    // The bounds start at 0, so the box in the frame of the longest edge (u along it, n across it)
    // always holds the hot point.
    float minU = 0, maxU = 0, minN = 0, maxN = 0;
    for (const Point2& q : p) {
        const float du = (q.x - hot.x) * u.x + (q.y - hot.y) * u.y;
        const float dn = (q.x - hot.x) * n.x + (q.y - hot.y) * n.y;
        minU = std::min(minU, du), maxU = std::max(maxU, du);
        minN = std::min(minN, dn), maxN = std::max(maxN, dn);
    }
    const float mu = (minU + maxU) / 2, mn = (minN + maxN) / 2;
    // Half sizes of at least 8 give the 16-pixel minimum; for example, a 40 by 2 sliver keeps its
    // 40 along u and widens to 16 across.
    const float hu = std::max((maxU - minU) / 2, 8.0f), hn = std::max((maxN - minN) / 2, 8.0f);
    const Point2 c{hot.x + u.x * mu + n.x * mn, hot.y + u.y * mu + n.y * mn};
    auto corner = [&](float su, float sn) {
        return Point2{c.x + u.x * hu * su + n.x * hn * sn, c.y + u.y * hu * su + n.y * hn * sn};
    };
    p = {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
}

bool insidePolygon(const std::vector<Point2>& p, float x, float y) {
    bool inside = false;
    // This is an even-odd ray cast: each edge crossing the horizontal line through y to the right
    // of x flips the result. The edge test excludes horizontal edges, so the division never
    // divides by zero.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y > y) != (p[j].y > y) && x < (p[j].x - p[i].x) * (y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            inside = !inside;
    }
    return inside;
}

bool contains(const AnchorItem& item, float x, float y) {
    const auto& p = item.screenPoints;
    if (p.empty())
        return false;
    const Point2 m{x, y};
    switch (item.kind) {
    case KindObject:
        // p[0] and p[1] are the top-left and bottom-right corners, and the right and bottom edges
        // are excluded.
        return p.size() >= 2 && x >= p[0].x && x < p[1].x && y >= p[0].y && y < p[1].y;
    case KindSegment:
        return p.size() >= 2 && distance(m, p[1]) <= 5;
    case KindCorner:
        return std::fabs(x - p[0].x) <= 6 && std::fabs(y - p[0].y) <= 6;
    case KindControlPoint:
        return distance(m, p[0]) <= 20;
    case KindClipPoint:
        return distance(m, p[0]) <= 10;
    case KindPoint:
        return distance(m, p[0]) <= 36;
    case KindOutline:
        return p.size() >= 3 && insidePolygon(p, x, y);
    default:
        return false;
    }
}

} // namespace

void AnchorControl::projectAnchors(const ImageRect& rect, int controlWidth) {
    imageRect = rect;
    candidates.clear();
    snapTargets.clear();
    // Picture x grows right and y grows up: in a 200 by 100 rectangle at the origin, point (1, 1)
    // lands at (200, 0) and (0, 0) lands at (100, 50).
    const float cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    const float hw = rect.width() / 2, hh = rect.height() / 2;
    // Buttons stack downward from the picture's top, or from the control's top when the picture
    // starts above it. They sit at the right edge, clamped to the control's width, and take their
    // size from points[1], else 32 by 32.
    float buttonTop = std::max(rect.top, 0.0f);
    for (auto& owned : displayed.items) {
        AnchorItem& item = *owned;
        item.screenPoints.clear();
        item.screenData = {};
        if (item.flags & FlagButton) {
            const float w = item.points.size() >= 2 ? item.points[1].x : 32;
            const float h = item.points.size() >= 2 ? item.points[1].y : 32;
            const float right = std::min(rect.right, float(controlWidth));
            item.screenPoints = {{right - w, buttonTop}, {right, buttonTop + h}};
            item.screenData = {right - w / 2, buttonTop + h / 2, 0};
            buttonTop += h;
        } else if (!item.points.empty()) {
            float sx = 0, sy = 0;
            for (const Point2& p : item.points) {
                item.screenPoints.push_back({cx + p.x * hw, cy - p.y * hh});
                sx += item.screenPoints.back().x;
                sy += item.screenPoints.back().y;
            }
            const float n = float(item.screenPoints.size());
            item.screenData.x = sx / n;
            item.screenData.y = sy / n;
            auto& s = item.screenPoints;
            if (item.kind == KindOutline) {
                const Point2 hot{item.screenData.x, item.screenData.y};
                // The extent is the farthest vertex from the hot point, taken before widening; it
                // raises the hit score of large outlines.
                for (const Point2& p : s)
                    item.screenData.extent = std::max(item.screenData.extent, distance(hot, p));
                widenThinPolygon(item);
            } else if (item.kind == KindCorner && s.size() >= 3) {
                const Point2 corner = s[0];
                for (size_t k = 1; k < 3; ++k) {
                    const float d = distance(corner, s[k]);
                    // A neighbour closer than 16 pixels pushes the corner away from it by half the
                    // shortfall, so at d = 10 it moves 3 pixels. The pushes from both neighbours
                    // add up, each measured from the original corner.
                    if (d < 16 && d > 0) {
                        const float push = (16 - d) / 2;
                        s[0].x += (corner.x - s[k].x) / d * push;
                        s[0].y += (corner.y - s[k].y) / d * push;
                    }
                }
            } else if (item.kind == KindSegment && s.size() >= 3) {
                const float u = distance(s[0], s[2]);
                // s[1]'s offset from s[0] is divided by the s[0]-to-s[2] distance, and
                // oppositePosition[0] becomes 40 over the new offset length. With s[0] (0, 0),
                // s[1] (100, 0) and s[2] (50, 0), s[1] moves to (2, 0) and the value is 20.
                s[1] = u > 0 ? Point2{s[0].x + (s[1].x - s[0].x) / u, s[0].y + (s[1].y - s[0].y) / u} : s[0];
                const float l = distance(s[0], s[1]);
                item.oppositePosition = {l > 0 ? 40 / l : 0, 0, 0, 0};
            }
        }
        if (item.effect)
            candidates.push_back(&item);
        if (item.flags & FlagGrid)
            for (const Point2& p : item.points)
                snapTargets.push_back({item.object.get(), p.x, p.y});
    }
    // The picture's two opposite corners are always snap targets, with no object.
    snapTargets.push_back({nullptr, 1, 1});
    snapTargets.push_back({nullptr, -1, -1});
    if (hover.item) {
        AnchorItem* found = nullptr;
        for (auto& owned : displayed.items)
            if (owned->effect == hover.effect && owned->section == hover.section && owned->flags == hover.flags) {
                found = owned.get();
                break;
            }
        if (found)
            hover.item = found;
        else
            clearHoverAnchor();
    }
}

AnchorItem* AnchorControl::hitTest(float x, float y, const Edit::Object* focus) const {
    AnchorItem* best = nullptr;
    float bestScore = 0;
    for (AnchorItem* item : candidates) {
        if ((item->flags & FlagNeverHit) || !contains(*item, x, y))
            continue;
        const float dx = x - item->screenData.x, dy = y - item->screenData.y;
        // The score is the squared distance to the hot point plus twice the extent; lower is
        // better.
        const float score = dx * dx + dy * dy + 2 * item->screenData.extent;
        if (best) {
            // Ranking: the lower kind wins; within a kind, the lower score wins. On equal scores
            // an item of the focus object wins, then the lower section, and the earlier candidate
            // keeps a tie.
            if (item->kind != best->kind) {
                if (item->kind > best->kind)
                    continue;
            } else if (score != bestScore) {
                if (score > bestScore)
                    continue;
            } else {
                const bool itemFocus = focus && item->object.get() == focus;
                const bool bestFocus = focus && best->object.get() == focus;
                if (itemFocus != bestFocus) {
                    if (!itemFocus)
                        continue;
                } else if (item->section >= best->section) {
                    continue;
                }
            }
        }
        best = item;
        bestScore = score;
    }
    return best;
}

bool AnchorControl::setHoverAnchor(AnchorItem* item) {
    if (item == hover.item)
        return false;
    hover.item = item;
    if (item) {
        hover.effect = item->effect;
        hover.section = item->section;
        hover.flags = item->flags;
    } else {
        // Only the effect is released; section and flags stay, but projectAnchors reads them only
        // while item is set.
        hover.effect.reset();
    }
    return true;
}

void AnchorControl::clearHoverAnchor() {
    if (!hover.item)
        return;
    hover.item = nullptr;
    hover.effect.reset();
}

AnchorEvent AnchorControl::makeEvent(const AnchorItem& item, int type) const {
    AnchorEvent event;
    event.object = item.object.get();
    event.effect = item.effect;
    event.section = item.section;
    event.flags = item.flags;
    event.type = type;
    event.matrix = item.matrix;
    event.startPoint = item.position;
    event.currentPoint = item.position;
    event.referencePoint = {item.oppositePosition[0], item.oppositePosition[1], item.oppositePosition[2]};
    // Corner handles keep the base offsets and the size at the start in `reference`, the centre
    // offset in `origin`.
    event.baseOffset = {item.reference[0], item.reference[1], item.reference[2]};
    event.sizeAtStart = item.reference[3];
    event.centerOffset = item.origin;
    event.orbit = item.orbit;
    event.scriptTarget = item.scriptTarget;
    event.scriptIndex = item.section;
    event.script3d = (item.flags & 0x1000000) != 0;
    event.scriptValueCount = item.scriptValueCount;
    event.view = this;
    event.imageRect = {imageRect.left, imageRect.top, imageRect.right, imageRect.bottom};
    // This points at the control's own vector, so the event sees whatever the latest
    // projectAnchors put there.
    event.snapTargets = &snapTargets;
    return event;
}

const char* sectionColourKey(const AnchorItem& item) {
    // Sections below 0 or at AnchorAllPoints and above, and items without an object, keep the
    // plain colour.
    if (item.section < 0 || item.section >= Effect::AnchorAllPoints || !item.object)
        return "Anchor";
    auto& access = Effect::anchorEditAccess();
    if (!access.shownObject.available() || access.shownObject() != item.object.get())
        return "Anchor";
    const int32_t shown = access.shownSection.callOr(0);
    if (item.section == shown)
        return "AnchorIn";
    // With shown section 2 in mode 2, section 2 is "AnchorIn" and section 3 is "AnchorOut".
    // Missing answers count as section 0 and mode 2.
    if (access.sectionViewMode.callOr(2) == 2 && item.section == shown + 1)
        return "AnchorOut";
    return "Anchor";
}

} // namespace Anchor
