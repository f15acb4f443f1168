/*
 * Implements the scroll bar and the track bar. Each input path (arrow button, page click, wheel,
 * thumb or knob drag, track click) computes a requested value and passes it through requestStart
 * or requestPosition, which clamp it and call changeCallback only when it differs. The setters
 * clamp, recompute fractions of the range and then turn those into pixels and the hit area of the
 * draggable part. procMove must run after any resize, since trackLength and arrowSize come from it
 * and every pixel position depends on them.
 */
#include "window/control/scroll_bar_control.h"

#include "media/style_set.h"

#include <algorithm>
#include <cmath>

namespace Control {

using Brushes = Resource::StyleBrushList;

namespace {

// std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) { return static_cast<int>(std::round(v)); }

// The body colour of a thumb or knob in its state.
Platform::Brush* dragPartBrush(Window::WindowControlRenderTarget& bar, const Window::WindowMouse& part) {
    // Disabled is checked first, then pressed, then hovered.
    if (!part.enabled)
        return bar.brush(Brushes::ButtonBodyDisable);
    if (part.pressed)
        return bar.brush(Brushes::ButtonBodyPress);
    if (part.hovered)
        return bar.brush(Brushes::ButtonBodyHover);
    return bar.brush(Brushes::ButtonBody);
}

} // namespace

// ---- scroll bar --------------------------------------------------------------------------------

ScrollBarControl::BarMouse::BarMouse(ScrollBarControl& bar) : WindowMouse(bar.window, &area, 300), owner(bar) {}

// Records where the drag began; procMouseDrag adds its offsets to this start, so offsets are
// measured from the press rather than summed step by step.
void ScrollBarControl::BarMouse::procLeftDown(int x, int y) {
    if (service)
        service->beginDrag(x, y, nullptr);
    owner.dragStartPosition = owner.visibleStart;
    owner.procPaint();
}

void ScrollBarControl::BarMouse::procMouseDrag(int dx, int dy) {
    // trackLength of zero or less would divide by zero below.
    if (owner.trackLength <= 0)
        return;
    // Pixels become range units as span × offset / trackLength, truncated toward zero: range
    // 0..1000, trackLength 200 and dy 30 request dragStartPosition + 150.
    double d = owner.vertical ? dy : dx;
    owner.requestStart(owner.dragStartPosition +
                       static_cast<int>(std::trunc(static_cast<double>(owner.rangeMax - owner.rangeMin) * d /
                                                   owner.trackLength)));
}

// Repaints so the thumb colour follows its hover and press state.
void ScrollBarControl::BarMouse::procMouseEnter() { owner.procPaint(); }
void ScrollBarControl::BarMouse::procMouseLeave() { owner.procPaint(); }
void ScrollBarControl::BarMouse::procCaptureLost() { owner.procPaint(); }

ScrollBarControl::ScrollBarControl(ControlContainer& container, int x, int y, int w, int h)
    : WindowControlRenderTarget(container, x, y, w, h), backgroundBrush(brush(Brushes::Background)),
      vertical(h < 1 ? true : (w < 1 ? false : w < h)), children(container.owner, depth, &visibleRect, &visibleRect),
      upButton(children), downButton(children), barMouse(*this) {
    // Icons are set only when one side is under 1; with both sides at least 1 the arrows keep no
    // icon.
    if (h < 1) {
        upButton.icon = &Media::IconShapes::up;
        downButton.icon = &Media::IconShapes::down;
    } else if (w < 1) {
        upButton.icon = &Media::IconShapes::left;
        downButton.icon = &Media::IconShapes::right;
    }
    takesWheel = true;
    // A no-op default lets requestStart call it without checking.
    changeCallback = [](ScrollBarControl&, int) {};
    upButton.clickHandler = [this](ButtonControl&) { requestStart(visibleStart - lineStep); };
    downButton.clickHandler = [this](ButtonControl&) { requestStart(visibleStart + lineStep); };
    // Computes arrowSize, trackLength, the arrow rectangles and the thumb area before the first
    // paint.
    procMove();
}

ScrollBarControl::~ScrollBarControl() = default;

void ScrollBarControl::setPosition(int start, int end) {
    // The upper bound is max(rangeMin, rangeMax) so an inverted range still gives std::clamp a
    // valid pair; the end is never before the start.
    visibleStart = std::clamp(start, rangeMin, std::max(rangeMin, rangeMax));
    visibleEnd = std::clamp(end, visibleStart, std::max(visibleStart, rangeMax));
    // The range counts rangeMax - rangeMin + 1 slots and the end is inclusive: range 0..99 with
    // 20..29 visible gives fractions 0.2 and 0.3.
    float n = static_cast<float>(rangeMax - rangeMin + 1);
    visibleStartFraction = (visibleStart - rangeMin) / n;
    visibleEndFraction = (visibleEnd - rangeMin + 1) / n;
    updateThumb();
}

void ScrollBarControl::setPositionRatio(float f) {
    int len = visibleEnd - visibleStart;
    int span = rangeMax - rangeMin;
    // Returns without change when the visible part already covers the span.
    if (len >= span)
        return;
    // Centres the visible part on the fraction: span 99, len 9, f 0.5 gives round(50 - 4.5) = 46,
    // so 46..55.
    int a = roundHalfAway((span + 1.0) * f - len * 0.5);
    int start = a + rangeMin;
    if (start > rangeMax - len)
        start = rangeMax - len;
    start = std::max(start, rangeMin);
    setPosition(start, start + len);
}

void ScrollBarControl::requestStart(int start) {
    // The latest start that keeps the visible length inside the range; max after min makes
    // rangeMin win when the length exceeds the span.
    int high = rangeMax - (visibleEnd - visibleStart);
    int clamped = std::max(std::min(start, high), rangeMin);
    // The bar does not move itself; the callback's owner decides whether to call setPosition.
    if (clamped != visibleStart)
        changeCallback(*this, clamped);
}

void ScrollBarControl::updateThumb() {
    // Track-relative, with 3 pixels of overhang each end: trackLength 100 and fractions 0.2..0.3
    // give 17..33, an area 17 pixels long.
    thumbStart = trackLength * visibleStartFraction - 3;
    thumbEnd = trackLength * visibleEndFraction + 3;
    const Window::Rect& v = visibleRect;
    int offset = roundHalfAway(thumbStart);
    int length = roundHalfAway(thumbEnd - thumbStart) + 1;
    // arrowSize is added because the track starts after the first arrow.
    if (vertical)
        barMouse.area = {v.x, v.y + arrowSize + offset, v.w, length};
    else
        barMouse.area = {v.x + arrowSize + offset, v.y, length, v.h};
}

void ScrollBarControl::procMove() {
    const Window::Rect& v = visibleRect;
    int along = vertical ? v.h : v.w;
    int across = vertical ? v.w : v.h;
    // Arrows are as long as the bar is thick, unless that reaches half the length less 3; then
    // they shrink to that, or to 0 when half the length is under 3.
    arrowSize = across;
    if (across >= along / 2 - 3)
        arrowSize = along / 2 < 3 ? 0 : along / 2 - 3;
    // Vertical 16 wide and 20 tall: 16 >= 7, so arrowSize 7 and trackLength 6.
    trackLength = std::max(along - 2 * arrowSize, 0);
    if (vertical) {
        upButton.setRect(v.x, v.y, v.x + v.w, v.y + arrowSize);
        downButton.setRect(v.x, v.y + v.h - arrowSize, v.x + v.w, v.y + v.h);
    } else {
        upButton.setRect(v.x, v.y, v.x + arrowSize, v.y + v.h);
        downButton.setRect(v.x + v.w - arrowSize, v.y, v.x + v.w, v.y + v.h);
    }
    updateThumb();
}

void ScrollBarControl::procLeftDown(int x, int y) {
    // Relative to the full rectangle; the thumb and the arrows are targets of their own.
    int p = (vertical ? y + fullRect.y - visibleRect.y : x + fullRect.x - visibleRect.x) - arrowSize;
    // Before the thumb's middle pages back by end - start: visible 20..29 requests 11; otherwise
    // visibleEnd, here 29.
    if (p < static_cast<int>((thumbStart + thumbEnd) * 0.5f))
        requestStart(2 * visibleStart - visibleEnd);
    else
        requestStart(visibleEnd);
}

void ScrollBarControl::procMouseWheel(int, int, int delta) {
    // Zero or negative delta steps forward, positive steps back.
    requestStart(delta <= 0 ? visibleStart + lineStep : visibleStart - lineStep);
}

Platform::Brush* ScrollBarControl::thumbBrush() { return dragPartBrush(*this, barMouse); }

void ScrollBarControl::procPaint() {
    if (!paintable())
        return;
    {
        // The first scope covers the whole bar for background and arrows; the second covers only
        // the track between the arrows, where the thumb is drawn.
        Media::RenderTarget::DrawScope scope(*this, visibleRect.x, visibleRect.y, visibleRect.x + visibleRect.w,
                                             visibleRect.y + visibleRect.h, true);
        fillRectangle(backgroundBrush);
        upButton.procPaint();
        downButton.procPaint();
    }
    const Window::Rect& v = visibleRect;
    int left = vertical ? v.x : v.x + arrowSize;
    int top = vertical ? v.y + arrowSize : v.y;
    int right = vertical ? v.x + v.w : v.x + v.w - arrowSize;
    int bottom = vertical ? v.y + v.h - arrowSize : v.y + v.h;
    // Nothing to draw when the arrows use up the whole length.
    if (right <= left || bottom <= top)
        return;
    Media::RenderTarget::DrawScope track(*this, left, top, right, bottom, true);
    float cross = static_cast<float>(vertical ? v.w : v.h);
    // The thumb is inset across the bar by a fifth of its thickness, at least half a pixel.
    float g = std::max(0.2f * cross, 0.5f);
    if (vertical)
        fillRectangle(g, thumbStart, v.w - g, thumbEnd, thumbBrush());
    else
        fillRectangle(thumbStart, g, thumbEnd, v.h - g, thumbBrush());
}

// ---- track bar ---------------------------------------------------------------------------------

TrackBarControl::BarMouse::BarMouse(TrackBarControl& bar) : WindowMouse(bar.window, &area, 300), owner(bar) {}

void TrackBarControl::BarMouse::procLeftDown(int x, int y) {
    if (service)
        service->beginDrag(x, y, nullptr);
    // As for the scroll bar, drags are measured from the position at the press.
    owner.dragStartPosition = owner.position;
    owner.procPaint();
}

// Horizontal only; the vertical offset is ignored.
void TrackBarControl::BarMouse::procMouseDrag(int dx, int) {
    if (owner.trackLength <= 0)
        return;
    owner.requestPosition(owner.dragStartPosition +
                          static_cast<int>(std::trunc(static_cast<double>(owner.rangeMax - owner.rangeMin) * dx /
                                                      owner.trackLength)));
}

void TrackBarControl::BarMouse::procMouseEnter() { owner.procPaint(); }
void TrackBarControl::BarMouse::procMouseLeave() { owner.procPaint(); }
void TrackBarControl::BarMouse::procCaptureLost() { owner.procPaint(); }

TrackBarControl::TrackBarControl(ControlContainer& container, int x, int y, int w, int h)
    : WindowControlRenderTarget(container, x, y, w, h), barMouse(*this) {
    // A no-op default so requestPosition can call it unconditionally.
    changeCallback = [](TrackBarControl&, int) {};
    updatePositions();
}

// Clamps a sub-range into the range with its end at or after its start; the end fraction has no
// +1, so range 0..99 with 10..20 gives 0.1 and 0.2.
void TrackBarControl::clampRange(int& start, int& end, float (&fractions)[2]) {
    start = std::clamp(start, rangeMin, rangeMax);
    end = std::clamp(end, start, rangeMax);
    float n = static_cast<float>(rangeMax - rangeMin + 1);
    fractions[0] = (start - rangeMin) / n;
    fractions[1] = (end - rangeMin) / n;
}

void TrackBarControl::setRange(int n) {
    // A negative n gives [n, 0]: n = -5 yields -5..0.
    rangeMin = std::min(n, 0);
    rangeMax = std::max(n, 0);
    position = std::clamp(position, rangeMin, rangeMax);
    positionFraction = static_cast<float>(position - rangeMin) / static_cast<float>(rangeMax - rangeMin + 1);
    clampRange(highlightStart, highlightEnd, highlightFractions);
    clampRange(highlightStart2, highlightEnd2, highlightFractions2);
    updatePositions();
}

void TrackBarControl::setHighlightRange(int start, int end) {
    highlightStart = start;
    highlightEnd = end;
    clampRange(highlightStart, highlightEnd, highlightFractions);
    updatePositions();
}

void TrackBarControl::setHighlightRange2(int start, int end) {
    highlightStart2 = start;
    highlightEnd2 = end;
    clampRange(highlightStart2, highlightEnd2, highlightFractions2);
    updatePositions();
}

void TrackBarControl::updatePositions() {
    const Window::Rect& v = visibleRect;
    float H = static_cast<float>(v.h), W = static_cast<float>(v.w);
    // insetY is an eighth of the height; the knob's half width is a fifth of the rest, at least 3.
    insetY = H * 0.125f;
    knobHalfWidth = std::max((H - 2 * insetY) * 0.2f, 3.0f);
    int kw = roundHalfAway(2 * knobHalfWidth);
    // The knob's width is taken off so it stays inside: H 40 and W 200 give insetY 5, half width
    // 6, knob 12 and trackLength 188.
    trackLength = static_cast<int>(W) - kw;
    positionX = trackLength * positionFraction;
    for (int i = 0; i < 2; ++i) {
        // Highlight edges are offset by half a knob so they line up with the knob's centre.
        highlightX[i] = trackLength * highlightFractions[i] + knobHalfWidth;
        highlightX2[i] = trackLength * highlightFractions2[i] + knobHalfWidth;
    }
    barMouse.area = {v.x + roundHalfAway(positionX), v.y, kw, v.h};
}

void TrackBarControl::requestPosition(int value) {
    // Like requestStart, calls the callback only for a changed value and applies nothing itself.
    int clamped = std::clamp(value, rangeMin, rangeMax);
    if (clamped != position)
        changeCallback(*this, clamped);
}

void TrackBarControl::procLeftDown(int x, int y) {
    // The press is taken as the knob's centre: x - knobHalfWidth over trackLength, scaled to the
    // span and truncated.
    if (trackLength > 0)
        requestPosition(static_cast<int>(
            std::trunc(static_cast<double>(rangeMax - rangeMin) * (x - knobHalfWidth) / trackLength)));
    // The knob takes the press from here, so it follows the pointer.
    if (service && service->pressed == this) {
        // Hands the held press to the knob and gives it the press in its own coordinates, via
        // window ones; the drag then starts from position as it stands once changeCallback has
        // returned.
        service->pressed = &barMouse;
        int windowX = x + fullRect.x, windowY = y + fullRect.y;
        barMouse.procLeftDown(windowX - barMouse.area.x, windowY - barMouse.area.y);
    }
}

void TrackBarControl::procMove() { updatePositions(); }

Platform::Brush* TrackBarControl::knobBrush() { return dragPartBrush(*this, barMouse); }

void TrackBarControl::procPaint() {
    if (!paintable())
        return;
    const Window::Rect& v = visibleRect;
    Media::RenderTarget::DrawScope scope(*this, v.x, v.y, v.x + v.w, v.y + v.h, true);
    float W = static_cast<float>(v.w), H = static_cast<float>(v.h);
    fillRectangle(brush(Brushes::Background));
    if (highlightStart != highlightEnd) {
        // The first highlight fills the full height between its edges, with a line at each edge
        // and, when insetY exceeds 1, a triangle pointing inward at top and bottom.
        fillRectangle(highlightX[0], 1, highlightX[1], H - 1, brush(Brushes::TrackBarRange));
        Platform::Brush* mark = brush(Brushes::ButtonBodyDisable);
        float ox = static_cast<float>(originX), oy = static_cast<float>(originY);
        for (float x : highlightX) {
            // The line goes to the raw target, so originX and originY are added here; the other
            // shapes take control coordinates.
            target->drawLine({x + ox, oy}, {x + ox, H + oy}, *mark, 1);
            if (insetY > 1) {
                float g = insetY;
                float top[6] = {x - g, 0, x + g, 0, x, g};
                float bottom[6] = {x - g, H, x + g, H, x, H - g};
                fillPath(top, mark);
                fillPath(bottom, mark);
            }
        }
    }
    // The thin track, as high as half a knob width, centred vertically; the second highlight lies
    // on it.
    fillRectangle(knobHalfWidth, (H - knobHalfWidth) * 0.5f, W - knobHalfWidth, (H + knobHalfWidth) * 0.5f,
                  brush(Brushes::ButtonBodyDisable));
    if (highlightStart2 != highlightEnd2)
        fillRectangle(highlightX2[0], (H - knobHalfWidth) * 0.5f, highlightX2[1], (H + knobHalfWidth) * 0.5f,
                      brush(Brushes::FrameRangeSelect));
    // Drawn last so the knob covers the highlights, reaching 1 pixel past insetY at top and
    // bottom.
    fillRectangle(positionX, insetY - 1, positionX + 2 * knobHalfWidth, H - insetY + 1, knobBrush());
}

} // namespace Control
