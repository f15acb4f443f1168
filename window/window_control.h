#pragma once
// Controls: rectangles inside a window client (or inside another control) placed relative to their
// parent by a rule that also anchors to the right and bottom edges, each an input target. Every
// widget of window/control/ is one. A ControlContainer is the child list of a client or of a
// container control; its owner lays the children out again (updateChildLayout) when it moves.
//
// Geometry rule (updateRect) with the base rectangle {bx, by, bw, bh}: the origin is the base's
// right (bottom) edge for a negative x (y), else its left (top) edge; left = origin + x; right =
// left + w for w > 0, else bx + bw + w (w <= 0 counts from the base's right edge); right is at
// least left; likewise vertically. The visible rectangle is the full one clipped to the clip
// rectangle; a control outside its clip has an empty visible rectangle and is never hit.
//
// Controls are members of their owners and unregister themselves when destroyed; a control is
// looked for from the end of its list, so a list torn down from its end costs time linear in its
// length. UI thread only.

#include "media/render_target.h"
#include "window/window_mouse.h"

#include <unordered_set>
#include <vector>

namespace Media {
class RenderTargetWindow;
}
namespace Resource {
class StyleBrushList;
class StyleBitmapList;
}

namespace Window {

class WindowClient;
class WindowControl;

class ControlContainer {
public:
    // Children get depth + 1 (clients use 200). clip and outer point into the owner's storage.
    ControlContainer(WindowClient* owner, int depth, const Rect* clip, const Rect* outer);
    // Children still listed (a control kept alive past its owner by a handler that ran while the
    // owner went) forget the container: they are destroyed later without it.
    ~ControlContainer();
    ControlContainer(const ControlContainer&) = delete;
    ControlContainer& operator=(const ControlContainer&) = delete;

    // inner = outer moved by (-scrollX, -scrollY); then each child in list order: updateRect, procMove.
    // The children listed when it starts; one destroyed meanwhile by another's procMove is passed over.
    void updateChildLayout();
    // The window the children live in: the owner's floating window, else the main window.
    Platform::WindowHandle window() const;
    Media::RenderTargetWindow* renderWindow() const;

    WindowClient* owner;
    int scrollX = 0;
    int scrollY = 0;
    int depth;
    const Rect* clip;
    const Rect* outer;
    Rect inner;
    std::vector<WindowControl*> children;

private:
    friend class WindowControl;
    // Layout passes running over a copy of children, and the children destroyed meanwhile.
    int layoutPasses_ = 0;
    std::unordered_set<const WindowControl*> destroyedInPass_;
};

class WindowControl : public WindowMouse {
public:
    // In a container: depth = container depth + 1, clipped by the container's clip, placed in its
    // inner rectangle.
    WindowControl(ControlContainer& container, int x, int y, int w, int h);
    // Inside a parent control: the parent's container, depth + 1, clipped by the parent's visible
    // rectangle, placed in its full rectangle; listed after the parent, so laid out after it.
    WindowControl(WindowControl& parent, int x, int y, int w, int h);
    ~WindowControl() override;

    virtual void procPaint() = 0;
    virtual void procMove();
    virtual void updateRect();

    void setRect(int left, int top, int right, int bottom);
    // Places the control again with new placement parameters and resolves its rectangle.
    void setPlacement(int x, int y, int w, int h);
    // The shared tool tip just right of the control, without automatic hiding.
    void showToolTip(const std::wstring& text);

    // Null once the container went before the control.
    ControlContainer* container;
    Rect visibleRect;
    Rect fullRect;
    int x, y, w, h;
    const Rect* clip;
    const Rect* base;
};

// A control that paints with the 2-D layer on its window's target, with that window's style lists.
class WindowControlRenderTarget : public WindowControl, public Media::RenderTarget {
public:
    WindowControlRenderTarget(ControlContainer& container, int x, int y, int w, int h);
    WindowControlRenderTarget(WindowControl& parent, int x, int y, int w, int h);

    // A style brush of the window (Resource::StyleBrushList::Index).
    Platform::Brush* brush(size_t index);
    // Whether the control can paint now: visible with a non-empty visible rectangle.
    bool paintable() const { return visible && visibleRect.w > 0 && visibleRect.h > 0; }

    Resource::StyleBrushList* brushes = nullptr;
    Resource::StyleBitmapList* bitmaps = nullptr;

private:
    void bind();
};

// The common paint frame of the widgets: a draw scope on the visible rectangle with clipping, the
// origin at the top-left corner of the full rectangle. Closed when destroyed.
class ControlPaintScope {
public:
    explicit ControlPaintScope(WindowControlRenderTarget& control);
    ~ControlPaintScope() noexcept(false);
    ControlPaintScope(const ControlPaintScope&) = delete;
    ControlPaintScope& operator=(const ControlPaintScope&) = delete;

private:
    WindowControlRenderTarget& control_;
    Media::RenderTarget::DrawScope scope_;
};

} // namespace Window
