/*
 * Implements controls and their containers: a container keeps its children in layout order, and
 * each control resolves its full rectangle from its placement against a base rectangle, then clips
 * it to a clip rectangle. Construction registers a control in its container's list (after its
 * parent when it has one) and resolves its rectangle at once; destruction removes it and, during a
 * layout pass, records it so the pass skips it. Render-target controls borrow the target and style
 * lists of the window their container lives in, and ControlPaintScope opens a clipped draw scope
 * whose origin is the full rectangle's top-left corner.
 */
#include "window/window_control.h"

#include "media/render_target_window.h"
#include "window/tool_tips.h"
#include "window/window_client.h"
#include "window/window_service.h"

#include <algorithm>
#include <iterator>

namespace Window {

// ---- ControlContainer --------------------------------------------------------------------------

ControlContainer::ControlContainer(WindowClient* owner, int depth, const Rect* clip, const Rect* outer)
    : owner(owner), depth(depth), clip(clip), outer(outer), inner(outer ? *outer : Rect{}) {}

// Children still listed are only detached, not destroyed, so their own destructors later skip the
// list.
ControlContainer::~ControlContainer() {
    for (WindowControl* child : children)
        child->container = nullptr;
}

void ControlContainer::updateChildLayout() {
    // With outer {10, 20, 300, 200} and scrollY 50, inner becomes {10, -30, 300, 200}, so children
    // placed in it move up by the scrolled amount.
    if (outer)
        inner = {outer->x - scrollX, outer->y - scrollY, outer->w, outer->h};
    // Copy: a procMove may add or remove controls.
    const std::vector<WindowControl*> list = children;
    // Pass counts nested passes, since a procMove may lay out this container again; the destroyed
    // set is cleared only when the outermost pass ends, so an inner pass cannot forget a control
    // an outer one must still skip, and the destructor also runs when an exception leaves the
    // loop.
    struct Pass {
        ControlContainer& container;
        explicit Pass(ControlContainer& c) : container(c) { ++container.layoutPasses_; }
        ~Pass() {
            if (--container.layoutPasses_ == 0)
                container.destroyedInPass_.clear();
        }
    } pass(*this);
    for (WindowControl* child : list) {
        // A child destroyed by an earlier procMove in this pass is skipped, as its pointer in the
        // copy no longer refers to a live control.
        if (destroyedInPass_.count(child))
            continue;
        // The rectangle is resolved before procMove, so the child lays out its own controls
        // against its new rectangle.
        child->updateRect();
        child->procMove();
    }
}

Platform::WindowHandle ControlContainer::window() const { return owner ? owner->clientWindow() : Platform::mainWindow(); }

Media::RenderTargetWindow* ControlContainer::renderWindow() const {
    if (owner)
        return &owner->renderWindow();
    // Without an owner, the window service itself serves as the main window's render window; null
    // when no service exists.
    auto* service = WindowService::current();
    return service;
}

// ---- WindowControl -----------------------------------------------------------------------------

WindowControl::WindowControl(ControlContainer& c, int px, int py, int pw, int ph)
    : WindowMouse(c.window(), &visibleRect, c.depth + 1), container(&c), x(px), y(py), w(pw), h(ph), clip(c.clip),
      base(&c.inner) {
    // Appended last, so it is laid out after every control already in the container.
    c.children.push_back(this);
    updateRect();
}

WindowControl::WindowControl(WindowControl& parent, int px, int py, int pw, int ph)
    : WindowMouse(parent.container->window(), &visibleRect, parent.depth + 1), container(parent.container), x(px),
      y(py), w(pw), h(ph), clip(&parent.visibleRect), base(&parent.fullRect) {
    auto& list = container->children;
    // After the parent (and after the parent's earlier children), so it is laid out after it. A
    // parent makes its children right after itself: it is looked for from the end.
    auto found = std::find(list.rbegin(), list.rend(), &parent);
    if (found == list.rend()) {
        // A parent that is not listed puts the child at the end.
        list.push_back(this);
    } else {
        // found.base() points just past the parent; the loop skips the parent's existing children,
        // recognised by having its full rectangle as base, so siblings keep creation order: in [P,
        // A, Q] with A a child of P, a new child B goes between A and Q.
        auto at = found.base();
        while (at != list.end() && (*at)->base == &parent.fullRect)
            ++at;
        list.insert(at, this);
    }
    updateRect();
}

WindowControl::~WindowControl() {
    if (!container)
        return;
    auto& list = container->children;
    // Searched from the end, where recently made controls sit; std::next(it).base() is the forward
    // iterator of the same element.
    auto it = std::find(list.rbegin(), list.rend(), this);
    if (it != list.rend())
        list.erase(std::next(it).base());
    // Recorded only while a layout pass runs, so that pass skips this control.
    if (container->layoutPasses_ > 0)
        container->destroyedInPass_.insert(this);
}

void WindowControl::procMove() {}

void WindowControl::updateRect() {
    // With no base all four base values are 0. Example: base {0, 0, 400, 300} and placement x
    // -100, y 10, w 0, h -10 give left 400 - 100 = 300, right 400 + 0 = 400, top 10, bottom 300 -
    // 10 = 290, so fullRect {300, 10, 100, 280}.
    int bx = base ? base->x : 0, by = base ? base->y : 0, bw = base ? base->w : 0, bh = base ? base->h : 0;
    int ox = x < 0 ? bx + bw : bx;
    int oy = y < 0 ? by + bh : by;
    int left = ox + x;
    int top = oy + y;
    int right = w > 0 ? left + w : bx + bw + w;
    right = std::max(right, left);
    int bottom = h > 0 ? top + h : by + bh + h;
    bottom = std::max(bottom, top);
    setRect(left, top, right, bottom);
}

void WindowControl::setRect(int left, int top, int right, int bottom) {
    fullRect = {left, top, right - left, bottom - top};
    if (!clip) {
        visibleRect = fullRect;
        return;
    }
    int cx = clip->x, cy = clip->y, cr = clip->x + clip->w, cb = clip->y + clip->h;
    // Each edge is clamped into the clip; max keeps the range valid for a clip of negative size. A
    // control wholly right of the clip gets vx = vr = cr, an empty visible rectangle.
    int vx = std::clamp(left, cx, std::max(cx, cr));
    int vy = std::clamp(top, cy, std::max(cy, cb));
    int vr = std::clamp(right, cx, std::max(cx, cr));
    int vb = std::clamp(bottom, cy, std::max(cy, cb));
    visibleRect = {vx, vy, vr - vx, vb - vy};
}

void WindowControl::setPlacement(int px, int py, int pw, int ph) {
    x = px;
    y = py;
    w = pw;
    h = ph;
    updateRect();
}

void WindowControl::showToolTip(const std::wstring& text) {
    // Two pixels right of the full rectangle's top-right corner, converted from the control
    // window's client coordinates to screen coordinates.
    Platform::Point p = Platform::clientToScreen(window, {fullRect.x + fullRect.w + 2, fullRect.y});
    ToolTips::show(p, text, 0);
}

// ---- WindowControlRenderTarget -----------------------------------------------------------------

WindowControlRenderTarget::WindowControlRenderTarget(ControlContainer& c, int px, int py, int pw, int ph)
    : WindowControl(c, px, py, pw, ph) {
    bind();
}

WindowControlRenderTarget::WindowControlRenderTarget(WindowControl& parent, int px, int py, int pw, int ph)
    : WindowControl(parent, px, py, pw, ph) {
    bind();
}

void WindowControlRenderTarget::bind() {
    Media::RenderTargetWindow* window = container->renderWindow();
    // With no render window, target and style lists stay null and brush returns null.
    if (!window)
        return;
    target = window->target;
    owner = window;
    brushes = &window->brushes;
    bitmaps = &window->bitmaps;
}

Platform::Brush* WindowControlRenderTarget::brush(size_t index) { return brushes ? brushes->get(index) : nullptr; }

// ---- ControlPaintScope -------------------------------------------------------------------------

ControlPaintScope::ControlPaintScope(WindowControlRenderTarget& control)
    : control_(control), scope_(control, control.visibleRect.x, control.visibleRect.y,
                                control.visibleRect.x + control.visibleRect.w,
                                control.visibleRect.y + control.visibleRect.h, true) {
    // Set after the scope opens, so coordinates in procPaint are relative to the full rectangle's
    // corner even when part of it is clipped away.
    control_.originX = control_.fullRect.x;
    control_.originY = control_.fullRect.y;
}

// noexcept(false) lets an exception thrown while scope_ is destroyed propagate instead of
// terminating.
ControlPaintScope::~ControlPaintScope() noexcept(false) = default;

} // namespace Window
