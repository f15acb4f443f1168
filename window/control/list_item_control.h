#pragma once
// A vertically scrolling list of row controls of varying height: a scroll bar shown only while the
// rows do not fit, panning with the right mouse button, and reordering by dragging a row (the list
// scrolls while a row is held above or below it). A row is any control that also derives from
// Control::ListItemBase; the list owns its rows. UI thread only.

#include "window/control/scroll_bar_control.h"

#include <memory>
#include <vector>

namespace Control {

class ListItemControl;

class ListItemBase {
public:
    virtual ~ListItemBase() = default;
    virtual int getOrder() { return 0; }
    virtual void setOrder(int) {}
    virtual bool canMove() { return false; }

    ListItemControl* list = nullptr;
    Window::WindowControl* control = nullptr;
    bool dragging = false; // set by the row while its press is held
};

class ListItemControl : public Window::WindowControlRenderTarget {
public:
    // At (0, y), full width, to the container's bottom.
    ListItemControl(ControlContainer& container, int y);
    ~ListItemControl() override;

    void layoutItems();
    void setScroll(int y);
    int scrollPosition() const { return rowsContainer.scrollY; }
    int indexOf(ListItemBase* row) const;
    // Called by a held row with the pointer's vertical position in window coordinates.
    void dragItem(ListItemBase* row, int y);
    void swapRows(ListItemBase* row, ListItemBase* other);

    void procMouseDrag(int x, int y) override;
    void procRightDown(int x, int y) override;
    void procMouseWheel(int x, int y, int delta) override;
    void procPaint() override;
    void procMove() override;

    int contentHeight = 0;
    int panStartScroll = 0;
    Window::ControlContainer barContainer;
    Window::ControlContainer rowsContainer;
    std::vector<std::unique_ptr<ListItemBase>> rows;
    ScrollBarControl scrollBar;
};

} // namespace Control
