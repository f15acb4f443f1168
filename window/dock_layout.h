#pragma once
// The arithmetic of the dock area: fractions of the clients' rectangles, their normalisation, the
// tiling of the five areas and the stacking of the clients in each, the pixel rectangle of a
// fraction rectangle, and the room made for a client that is shown or docked. Pure functions.

#include <vector>

namespace Window::Dock {

// Two edges within this distance coincide.
inline constexpr float Tolerance = 1e-4f;
// The smallest extent a client counts with.
inline constexpr float MinExtent = 0.001f;
// "left" and "top" are at most this.
inline constexpr float MaxStart = 0.999f;

enum Area { Left = 0, Right = 1, Top = 2, Bottom = 3, Centre = 4, AreaCount = 5 };

struct Fractions {
    float left = 0, top = 0, right = 1, bottom = 1;
    float width() const { return right - left; }
    float height() const { return bottom - top; }
    bool operator==(const Fractions&) const = default;
};

// Edge i of 0 left, 1 top, 2 right, 3 bottom.
float& edge(Fractions& f, int index);
float edge(const Fractions& f, int index);

// The clients of the left and right areas stack vertically; the others horizontally.
inline bool stacksVertically(int area) { return area == Left || area == Right; }

// left and top into [0, 0.999]; right into [left, 1]; bottom into [top, 1]. A value that is not a
// number counts as 0 (left, top) or 1 (right, bottom).
void normalise(Fractions& f);

struct Member {
    Fractions* fractions;
    int area;
    // The smallest width and height the client takes, as fractions of the dock area (0: none).
    float minWidth = 0, minHeight = 0;
};

// The bounding box of the members; empty (0, 0, 0, 0) when there are none.
Fractions boundingBox(const std::vector<Member>& members);

// Normalises and tiles the visible docked clients: areas 0 to 4 each take a share of the remaining
// rectangle (the left area g / (g + m) of the width, g its clients' width, m that of all later
// areas), then the clients of each area fill it along its axis, ordered by their centres, in the
// proportions of their extents.
//
// Minimums: an area's share is kept between what its clients need and what leaves the later areas
// theirs, and a client stacked below its minimum takes it from the others of its area (in their
// proportions). Along an axis where the dock area cannot hold all the minimums, the plain
// proportions hold.
void tile(std::vector<Member>& visible);

struct PixelSize {
    int w = 0, h = 0;
};

// The fraction of a dock area of length `area` that gives a client at least `pixels` (0 for none),
// with the separator the pixel rectangle takes off.
float minimumFraction(int pixels, int area, int separator);

struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};
// The pixel rectangle of a docked client in a dock area of width W and height H with separators
// of S pixels: left = trunc(W × left) + 1, top = trunc(H × top), right = max(trunc(W × left),
// trunc(W × right) − S) + 1, bottom = max(trunc(H × top), trunc(H × bottom) − S).
PixelRect pixelRect(const Fractions& f, int areaWidth, int areaHeight, int separator);

// Makes room for a client about to become visible in area (not among visibleDocked): with clients
// in that area it takes their span across the axis and at most an equal share along it, and they are
// compressed along it; in an empty side area every visible client is compressed away from that side
// by the client's extent.
void makeRoom(Fractions& client, int area, std::vector<Member>& visibleDocked);

} // namespace Window::Dock
