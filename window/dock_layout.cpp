/*
 * Computes the dock layout in fractions of the dock area. tile clamps every visible client, then
 * gives areas left, right, top and bottom, in that order, a slice of the rectangle still free,
 * weighing each area's bounding box against that of the later areas; centre gets what remains.
 * stack then spreads each area's clients along its axis. keepNeeds and lengthsWithMinimums bend
 * these proportions so minimum sizes hold when they fit. pixelRect converts fractions to pixels,
 * and makeRoom rescales existing fractions before a client is shown; tile, stack and makeRoom
 * write through the Member pointers into the caller's rectangles.
 */
#include "window/dock_layout.h"

#include <algorithm>
#include <cmath>

namespace Window::Dock {

float& edge(Fractions& f, int index) {
    // Masking wraps any index into the four edges, e.g. 5 gives top and 6 gives right.
    switch (index & 3) {
    case 0: return f.left;
    case 1: return f.top;
    case 2: return f.right;
    default: return f.bottom;
    }
}

// The const overload reuses the mutable one only to read, and returns the value by copy.
float edge(const Fractions& f, int index) { return edge(const_cast<Fractions&>(f), index); }

void normalise(Fractions& f) {
    // NaN must be replaced before clamping, because std::clamp compares with < and would pass a
    // NaN through unchanged.
    if (std::isnan(f.left))
        f.left = 0;
    if (std::isnan(f.top))
        f.top = 0;
    if (std::isnan(f.right))
        f.right = 1;
    if (std::isnan(f.bottom))
        f.bottom = 1;
    f.left = std::clamp(f.left, 0.0f, MaxStart);
    f.top = std::clamp(f.top, 0.0f, MaxStart);
    // Right is raised to left before being capped at 1, so right ≥ left always holds. Example:
    // left 1.2 and right 0.5 become 0.999 and 0.999.
    f.right = std::min(1.0f, std::max(f.right, f.left));
    f.bottom = std::min(1.0f, std::max(f.bottom, f.top));
}

Fractions boundingBox(const std::vector<Member>& members) {
    if (members.empty())
        return {0, 0, 0, 0};
    // The box is seeded from the first member, so no artificial 0 edge can pull the minimum;
    // visiting that member again in the loop changes nothing.
    Fractions box = *members.front().fractions;
    for (const Member& m : members) {
        box.left = std::min(box.left, m.fractions->left);
        box.top = std::min(box.top, m.fractions->top);
        box.right = std::max(box.right, m.fractions->right);
        box.bottom = std::max(box.bottom, m.fractions->bottom);
    }
    return box;
}

namespace {

// The area takes the share g / (g + m) of the remaining length at its end of the axis.
double shareEnd(double start, double end, double g, double m) {
    // Example: start 0, end 1, g 0.2, m 0.6 gives 0.25. With nothing later (m = 0) the area takes
    // the whole remaining length.
    return m > 0 ? start + (end - start) * g / (m + g) : end;
}

double minimumAlong(const Member& m, bool vertical) {
    return vertical ? m.minHeight : m.minWidth;
}

// The lengths of the stacked clients: in the proportions of their sizes, except that a client below
// its minimum is raised to it and the others share what is left, again in their proportions. Empty
// when the minimums are all 0 or do not fit (the caller then keeps the plain proportions).
std::vector<double> lengthsWithMinimums(const std::vector<double>& sizes, const std::vector<double>& minimums,
                                        double length) {
    // Trace: sizes {0.9, 0.1}, minimums {0, 0.3}, length 1. The first pass gives 0.9 and 0.1 and
    // raises the second client. The second pass shares 0.7 over size 0.9 and gives {0.7, 0.3}.
    // Raised flags are never cleared, so the loop ends after at most one pass more than there are
    // clients.
    double needed = 0;
    for (double m : minimums)
        needed += m;
    if (needed <= 0 || needed > length)
        return {};
    std::vector<bool> raised(sizes.size(), false);
    std::vector<double> lengths(sizes.size(), 0);
    for (;;) {
        double free = length, freeSizes = 0;
        for (size_t k = 0; k < sizes.size(); ++k) {
            if (raised[k])
                free -= minimums[k];
            else
                freeSizes += sizes[k];
        }
        bool changed = false;
        for (size_t k = 0; k < sizes.size(); ++k) {
            if (raised[k]) {
                lengths[k] = minimums[k];
                continue;
            }
            // Unraised clients whose sizes sum to 0 get 0 rather than a division by zero.
            lengths[k] = freeSizes > 0 ? free * sizes[k] / freeSizes : 0;
            if (lengths[k] < minimums[k]) {
                raised[k] = true;
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    const auto raisedCount = std::count(raised.begin(), raised.end(), true);
    // No client was raised, so the plain proportions already hold and the caller computes them
    // itself.
    if (raisedCount == 0)
        return {};
    // Every client raised: what is left over goes to them in the proportions of their minimums.
    if (static_cast<size_t>(raisedCount) == raised.size())
        for (size_t k = 0; k < sizes.size(); ++k)
            lengths[k] = length * minimums[k] / needed;
    return lengths;
}

void stack(std::vector<Member>& clients, const Fractions& area, bool vertical) {
    auto centre = [vertical](const Member& m) {
        return vertical ? (m.fractions->top + m.fractions->bottom) * 0.5f : (m.fractions->left + m.fractions->right) * 0.5f;
    };
    // stable_sort keeps the incoming order of clients whose centres are equal.
    std::stable_sort(clients.begin(), clients.end(),
                     [&](const Member& a, const Member& b) { return centre(a) < centre(b); });
    std::vector<double> sizes, minimums;
    double total = 0;
    for (const Member& m : clients) {
        double extent = vertical ? m.fractions->height() : m.fractions->width();
        // The MinExtent floor keeps a zero-extent client in the proportions and keeps total above
        // 0.
        sizes.push_back(std::max(extent, static_cast<double>(MinExtent)));
        minimums.push_back(minimumAlong(m, vertical));
        total += sizes.back();
    }
    double start = vertical ? area.top : area.left;
    double length = vertical ? area.height() : area.width();
    const std::vector<double> lengths = lengthsWithMinimums(sizes, minimums, length);
    double before = 0;
    for (size_t k = 0; k < clients.size(); ++k) {
        Fractions& f = *clients[k].fractions;
        float a, b;
        if (lengths.empty()) {
            // Example: area from 0.2 with length 0.6 and sizes 0.1 and 0.2 (total 0.3) gives [0.2,
            // 0.4] and [0.4, 0.8].
            a = static_cast<float>(start + before * length / total);
            before += sizes[k];
            b = static_cast<float>(start + before * length / total);
        } else {
            a = static_cast<float>(start + before);
            before += lengths[k];
            // The last client ends exactly at the area's end, so rounding in the running sum
            // leaves no gap.
            b = k + 1 == clients.size() ? static_cast<float>(start + length)
                                        : static_cast<float>(start + before);
        }
        if (vertical) {
            f.left = area.left;
            f.right = area.right;
            f.top = a;
            f.bottom = b;
        } else {
            f.top = area.top;
            f.bottom = area.bottom;
            f.left = a;
            f.right = b;
        }
    }
}

// What the clients of one area need across the dock: the widest minimum across a stack, the sum
// of the minimums along it.
struct Needs {
    double width = 0, height = 0;
};

Needs needsOf(const std::vector<Member>& visible, int area) {
    Needs needs;
    const bool vertical = stacksVertically(area);
    // A vertical stack needs its widest client's width and the sum of its heights; a horizontal
    // one needs the reverse.
    for (const Member& m : visible) {
        if (m.area != area)
            continue;
        if (vertical) {
            needs.width = std::max(needs.width, static_cast<double>(m.minWidth));
            needs.height += m.minHeight;
        } else {
            needs.width += m.minWidth;
            needs.height = std::max(needs.height, static_cast<double>(m.minHeight));
        }
    }
    return needs;
}

// The length an area takes along the axis: its proportional share, kept between its own need and
// what leaves the later areas theirs, while both fit.
double keepNeeds(double share, double length, double own, double later) {
    // Example: share 0.1, length 1, own 0.2, later 0.5 gives 0.2. With own 0.6 the needs total 1.1
    // > 1, so the share stays 0.1.
    if (own + later > length)
        return share;
    return std::clamp(share, own, length - later);
}

} // namespace

float minimumFraction(int pixels, int area, int separator) {
    if (pixels <= 0 || area <= 0)
        return 0;
    // The pixel rectangle loses the separator and up to one pixel to truncation.
    return std::min(1.0f, static_cast<float>(pixels + separator + 1) / static_cast<float>(area));
}

void tile(std::vector<Member>& visible) {
    // Normalising first means bounding boxes and shares see only clamped values.
    for (Member& m : visible)
        normalise(*m.fractions);
    Needs needs[AreaCount];
    for (int i = Left; i <= Centre; ++i)
        needs[i] = needsOf(visible, i);
    // Top, bottom and centre each span the width between the side areas.
    const double middleWidth = std::max({needs[Top].width, needs[Bottom].width, needs[Centre].width});
    Fractions remaining{0, 0, 1, 1};
    for (int i = Left; i <= Centre; ++i) {
        // A member whose area lies outside 0 to 4 is in neither list, so tile leaves it as
        // normalised.
        std::vector<Member> members, later;
        for (const Member& m : visible) {
            if (m.area == i)
                members.push_back(m);
            else if (m.area > i && m.area <= Centre)
                later.push_back(m);
        }
        if (members.empty())
            continue;
        Fractions b = boundingBox(members);
        // A degenerate box becomes a tiny one, so g is MinExtent instead of 0 or negative.
        if (b.right <= b.left || b.bottom <= b.top)
            b = {0, 0, MinExtent, MinExtent};
        // With no later members q is all 0, so m is 0 and this area takes the whole remaining
        // length.
        Fractions q = boundingBox(later);
        Fractions areaRect = remaining;
        double g, m;
        switch (i) {
        case Left: {
            g = std::max(b.width(), 0.0f), m = std::max(q.width(), 0.0f);
            double length = remaining.right - remaining.left;
            // Example: remaining width 1, left box 0.2 wide, later boxes 0.6 wide gives an edge at
            // 0.25 before keepNeeds adjusts it.
            double share = shareEnd(0, length, g, m);
            share = keepNeeds(share, length, needs[Left].width, needs[Right].width + middleWidth);
            float x = static_cast<float>(remaining.left + share);
            areaRect.right = x;
            remaining.left = x;
            break;
        }
        case Right: {
            g = std::max(b.width(), 0.0f), m = std::max(q.width(), 0.0f);
            double length = remaining.right - remaining.left;
            // The same proportion as shareEnd, but measured back from remaining.right.
            double share = m > 0 ? length * g / (m + g) : length;
            share = keepNeeds(share, length, needs[Right].width, middleWidth);
            float x = static_cast<float>(remaining.right - share);
            areaRect.left = x;
            remaining.right = x;
            break;
        }
        case Top: {
            g = std::max(b.height(), 0.0f), m = std::max(q.height(), 0.0f);
            double length = remaining.bottom - remaining.top;
            double share = shareEnd(0, length, g, m);
            // After the sides, top must leave bottom and centre their summed heights; the widths
            // were settled by middleWidth.
            share = keepNeeds(share, length, needs[Top].height, needs[Bottom].height + needs[Centre].height);
            float y = static_cast<float>(remaining.top + share);
            areaRect.bottom = y;
            remaining.top = y;
            break;
        }
        case Bottom: {
            g = std::max(b.height(), 0.0f), m = std::max(q.height(), 0.0f);
            double length = remaining.bottom - remaining.top;
            double share = m > 0 ? length * g / (m + g) : length;
            share = keepNeeds(share, length, needs[Bottom].height, needs[Centre].height);
            float y = static_cast<float>(remaining.bottom - share);
            areaRect.top = y;
            remaining.bottom = y;
            break;
        }
        // Centre keeps the whole remaining rectangle.
        default: break;
        }
        // members holds copies of the Members, but their fractions pointers write the stacked
        // edges back into the caller's rectangles.
        stack(members, areaRect, stacksVertically(i));
    }
}

PixelRect pixelRect(const Fractions& f, int W, int H, int S) {
    // Example: W 1000, left 0.25, right 0.5, S 4 gives left 251 and right max(250, 496) + 1 = 497,
    // a width of 246. The max keeps width and height at least 0 when the fraction is narrower than
    // the separator.
    int left = static_cast<int>(std::trunc(W * f.left)) + 1;
    int top = static_cast<int>(std::trunc(H * f.top));
    int right = std::max(static_cast<int>(std::trunc(W * f.left)), static_cast<int>(std::trunc(W * f.right)) - S) + 1;
    int bottom = std::max(static_cast<int>(std::trunc(H * f.top)), static_cast<int>(std::trunc(H * f.bottom)) - S);
    return {left, top, right - left, bottom - top};
}

void makeRoom(Fractions& client, int area, std::vector<Member>& visibleDocked) {
    std::vector<Member> inArea;
    for (const Member& m : visibleDocked)
        if (m.area == area)
            inArea.push_back(m);
    bool vertical = stacksVertically(area);
    if (!inArea.empty()) {
        Fractions b = boundingBox(inArea);
        if (vertical) {
            client.left = b.left;
            client.right = b.right;
        } else {
            client.top = b.top;
            client.bottom = b.bottom;
        }
        // The floor keeps bExtent above 0 for the division that computes f.
        float bExtent = std::max(vertical ? b.height() : b.width(), MinExtent);
        // The client takes at most an equal share of the area: showing one more window never
        // squeezes the others to slivers.
        const float share = bExtent / static_cast<float>(inArea.size() + 1);
        if (vertical && client.height() > share)
            client.bottom = client.top + share;
        if (!vertical && client.width() > share)
            client.right = client.left + share;
        float cExtent = std::max(vertical ? client.height() : client.width(), MinExtent);
        // f is the part of the span left to the existing clients; when f ≤ 0 they are left
        // untouched.
        float f = (bExtent - cExtent) / bExtent;
        if (f <= 0)
            return;
        float clientCentre = vertical ? (client.top + client.bottom) * 0.5f : (client.left + client.right) * 0.5f;
        for (Member& m : inArea) {
            Fractions& o = *m.fractions;
            float centre = vertical ? (o.top + o.bottom) * 0.5f : (o.left + o.right) * 0.5f;
            // Away from the new client: toward the start of the span when it lies after this one.
            float anchor = clientCentre > centre ? (vertical ? b.top : b.left) : (vertical ? b.bottom : b.right);
            float& s = vertical ? o.top : o.left;
            float& e = vertical ? o.bottom : o.right;
            // Scaling about the anchor: with anchor 1 and f 0.5, a member spanning [0, 1] becomes
            // [0.5, 1], freeing [0, 0.5] for the client.
            s = (s - anchor) * f + anchor;
            e = (e - anchor) * f + anchor;
        }
        return;
    }
    switch (area) {
    case Left: {
        float c = 1 - std::max(client.width(), MinExtent);
        for (Member& m : visibleDocked) {
            // x maps to (x − 1) × c + 1, so 0 goes to 1 − c (the client's width) and 1 stays.
            // Every client fits into [width, 1], freeing the left strip.
            m.fractions->left = (m.fractions->left - 1) * c + 1;
            m.fractions->right = (m.fractions->right - 1) * c + 1;
        }
        break;
    }
    case Right: {
        float c = 1 - std::max(client.width(), MinExtent);
        for (Member& m : visibleDocked) {
            // Multiplying by c maps [0, 1] onto [0, c], freeing the right strip of the client's
            // width.
            m.fractions->left *= c;
            m.fractions->right *= c;
        }
        break;
    }
    case Top: {
        float c = 1 - std::max(client.height(), MinExtent);
        for (Member& m : visibleDocked) {
            m.fractions->top = (m.fractions->top - 1) * c + 1;
            m.fractions->bottom = (m.fractions->bottom - 1) * c + 1;
        }
        break;
    }
    case Bottom: {
        float c = 1 - std::max(client.height(), MinExtent);
        for (Member& m : visibleDocked) {
            m.fractions->top *= c;
            m.fractions->bottom *= c;
        }
        break;
    }
    // Centre, and any other area value, moves nothing when its area is empty.
    default: break;
    }
}

} // namespace Window::Dock
