/*
 * Stacks row controls top to bottom in one scrolled column, with a vertical scroll bar that is
 * shown only while the rows are taller than the visible height. setScroll clamps the offset, syncs
 * the bar and shows or hides it, which changes the row width, so layoutItems runs again. Rows are
 * reordered by dragging: dragItem auto-scrolls past the edges and swaps a row with its neighbour
 * through their order values, after which rows is re-sorted by order. A right-button drag pans the
 * list.
 */
#include "window/control/list_item_control.h"

#include "core/ui_metrics.h"
#include "media/style_set.h"

#include <algorithm>

namespace Control {

ListItemControl::ListItemControl(ControlContainer& container, int y)
    : WindowControlRenderTarget(container, 0, y, 0, 0), barContainer(container.owner, depth, &visibleRect, &fullRect),
      rowsContainer(container.owner, depth, &visibleRect, &fullRect), scrollBar(barContainer, -1, -1, -1, -1) {
    takesRightButton = true;
    takesWheel = true;
    scrollBar.visible = false;
    scrollBar.setRect(-1, -1, -1, -1);
    scrollBar.changeCallback = [this](ScrollBarControl&, int start) {
        setScroll(start);
        rowsContainer.updateChildLayout();
        procPaint();
    };
}

ListItemControl::~ListItemControl() { rows.clear(); }

void ListItemControl::layoutItems() {
    contentHeight = 0;
    // Full width, or up to the scroll bar while it is shown.
    int width = scrollBar.visible ? -Setting::ScrollBarSize : 0;
    for (auto& row : rows) {
        Window::WindowControl* control = row->control;
        if (!control)
            continue;
        // A row's own height when set, otherwise the height of its full rectangle.
        int height = control->h > 0 ? control->h : control->fullRect.h;
        control->setPlacement(0, contentHeight, width, height);
        contentHeight += height;
    }
}

void ListItemControl::setScroll(int y) {
    int H = visibleRect.h;
    // For example 500 pixels of rows in a 200-pixel view give an offset from 0 to 300. Rows no
    // taller than the view always give 0.
    int s = std::clamp(y, 0, std::max(contentHeight - H, 0));
    scrollBar.rangeMin = 0;
    scrollBar.rangeMax = contentHeight;
    scrollBar.setPosition(scrollBar.visibleStart, scrollBar.visibleEnd);
    scrollBar.setPosition(s, s + H);
    rowsContainer.scrollY = s;
    if (contentHeight > H && !scrollBar.visible) {
        scrollBar.visible = true;
        scrollBar.setPlacement(-Setting::ScrollBarSize, 0, Setting::ScrollBarSize, 0);
        scrollBar.procMove();
        // The wheel step is twice the average row height: 10 rows totalling 300 pixels give 60.
        scrollBar.lineStep = rows.empty() ? 1 : 2 * contentHeight / static_cast<int>(rows.size());
        layoutItems();
    } else if (contentHeight <= H && scrollBar.visible) {
        scrollBar.visible = false;
        scrollBar.setPlacement(-1, -1, -1, -1);
        scrollBar.setRect(-1, -1, -1, -1);
        layoutItems();
    }
}

int ListItemControl::indexOf(ListItemBase* row) const {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].get() == row)
            return static_cast<int>(i);
    return -1;
}

void ListItemControl::dragItem(ListItemBase* row, int y) {
    if (!row || !row->dragging)
        return;
    int d = y - visibleRect.y;
    int h = visibleRect.h;
    // Past the edges the list scrolls by half the overshoot: 30 pixels below the bottom gives d =
    // 30 and 15 pixels of scroll, 30 above the top gives -15.
    if (d < 0 || d > h) {
        if (d > h)
            d -= h;
        setScroll(scrollPosition() + d / 2);
        rowsContainer.updateChildLayout();
        procPaint();
    }
    if (!row->canMove() || !row->control)
        return;
    int off = y - row->control->fullRect.y;
    int i = indexOf(row);
    if (i < 0 || rows.size() <= 1)
        return;
    int rowHeight = row->control->fullRect.h;
    // Moving up: if the row is taller than the one above, 4 pixels past its top swaps them.
    // Otherwise half the height difference is needed as well, so a 20-pixel row under a 40-pixel
    // one swaps at 14 pixels above its top.
    if (off < 0) {
        if (i == 0)
            return;
        ListItemBase* prev = rows[i - 1].get();
        int half = (rowHeight - prev->control->fullRect.h) / 2;
        int threshold = half > 0 ? -4 : half - 4;
        if (off < threshold)
            swapRows(row, prev);
    } else {
        if (i + 1 == static_cast<int>(rows.size()))
            return;
        ListItemBase* next = rows[i + 1].get();
        int nextHeight = next->control->fullRect.h;
        // Moving down, a 20-pixel row over a 40-pixel one swaps when the pointer is more than
        // min(40, 30) + 4 = 34 pixels below its top.
        int threshold = std::min(nextHeight, (rowHeight + nextHeight) / 2) + 4;
        if (off > threshold)
            swapRows(row, next);
    }
}

void ListItemControl::swapRows(ListItemBase* row, ListItemBase* other) {
    if (!row->canMove() || !other->canMove())
        return;
    int a = row->getOrder();
    row->setOrder(other->getOrder());
    other->setOrder(a);
    // Swapping the two order values and stable-sorting by order moves both rows in rows, which
    // sets the layout order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x->getOrder() < y->getOrder(); });
    layoutItems();
    procMove();
    procPaint();
}

void ListItemControl::procMouseWheel(int x, int y, int delta) { scrollBar.procMouseWheel(x, y, delta); }

void ListItemControl::procRightDown(int x, int y) {
    // Panning starts from the current offset. The drag then sets the offset to the start offset
    // minus dy, so the content follows the pointer.
    if (service)
        service->beginDrag(x, y, service->cursor(Window::WindowMouseService::MouseCursor::SizeAll));
    panStartScroll = scrollPosition();
}

void ListItemControl::procMouseDrag(int, int dy) {
    setScroll(panStartScroll - dy);
    rowsContainer.updateChildLayout();
    procPaint();
}

void ListItemControl::procMove() {
    // A size change can change the offset's range and the bar's visibility, so the offset is
    // applied again before both containers are laid out.
    setScroll(scrollPosition());
    barContainer.updateChildLayout();
    rowsContainer.updateChildLayout();
}

void ListItemControl::procPaint() {
    if (!paintable())
        return;
    // Rows shorter than the view leave a band below them, which is filled with the background
    // before the bar and rows paint.
    if (contentHeight < visibleRect.h) {
        Window::ControlPaintScope scope(*this);
        fillRectangle(0, static_cast<float>(contentHeight), static_cast<float>(fullRect.w),
                      static_cast<float>(fullRect.h), brush(Resource::StyleBrushList::Background));
    }
    if (scrollBar.visible)
        scrollBar.procPaint();
    for (auto& row : rows)
        if (row->control)
            row->control->procPaint();
}

} // namespace Control
