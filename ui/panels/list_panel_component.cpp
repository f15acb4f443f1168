/*
 * Builds the shared list-panel window: the constructor turns the table placement into the
 * first-start layout and places the header and the row list in one control container. The row list
 * starts below the header only when the window is docked. Showing or hiding lays the window out
 * again and asks the subclass to rebuild its rows; showRows sorts them stably by getOrder, lays
 * them out and repaints. drawListRow and listRowHeight are the per-row helpers the panels share.
 */
#include "ui/panels/list_panel_component.h"

#include "core/ui_metrics.h"
#include "media/style_set.h"
#include "media/text_resources.h"

#include <algorithm>

namespace Component {

namespace ListPanelParts {

Window::WindowClient::DefaultLayout defaultLayout(const System::Table::WindowPlacement& p) {
    // shown is an integer in the table; any non-zero value starts the window visible.
    return {p.left, p.top, p.right, p.bottom, p.area, p.shown != 0};
}

} // namespace ListPanelParts

ListPanelComponent::ListPanelComponent(const wchar_t* title, const char* section,
                                       const System::Table::WindowPlacement& placement)
    : WindowClientRenderTarget(title, section, ListPanelParts::defaultLayout(placement), 1), EventInstance(Event::EventService::current()),
      children(this, 200, &rect, &rect), header(children, title),
      // A floating window has a real title bar and no header.
      list(children, isFloating() ? 0 : Control::TitleHeaderControl::headerHeight()) {
    takesContextMenu = true;
    children.updateChildLayout();
}

void ListPanelComponent::setVisible(bool visible) {
    WindowClient::setVisible(visible);
    // The layout is refreshed first, then rebuild, which by its contract does nothing while
    // hidden, remakes the rows.
    procMove();
    rebuild();
}

void ListPanelComponent::showRows() {
    // stable_sort keeps rows with equal keys in their previous order.
    std::stable_sort(list.rows.begin(), list.rows.end(),
                     [](const auto& a, const auto& b) { return a->getOrder() < b->getOrder(); });
    list.layoutItems();
    list.procMove();
    procPaint();
}

void ListPanelComponent::procMove() { children.updateChildLayout(); }

void ListPanelComponent::procPaint() {
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    header.procPaint();
    list.procPaint();
}

int listRowHeight() { return Setting::ListItemHeight + 2; }

void drawListRow(Control::ButtonControl& row, Resource::TextFormatList& formats, Platform::Brush* background,
                 int iconResource, const std::wstring& name, int nameWidth) {
    const int H = Setting::ListItemHeight;
    const float W = static_cast<float>(row.fullRect.w);
    row.fillRectangle(0, 0, W, static_cast<float>(H), background);
    const auto& ids = Resource::StyleBitmapList::resourceIds();
    const auto icon = std::find(ids.begin(), ids.end(), iconResource);
    // The icon's bitmap is found by the position of its resource id in the style's id list; an id
    // not in the list, or a row without bitmaps, draws no icon.
    if (row.bitmaps && icon != ids.end())
        row.drawBitmap(row.bitmaps->get(static_cast<size_t>(icon - ids.begin())), 3, 3, H - 3, H - 3, 1.0f);
    Resource::TextFormat& format = formats[Resource::TextFormatList::Control];
    Resource::TextLayout layout(format.get(), name.c_str());
    layout.setTrimming(nameWidth, format.getTrimmingSign());
    const float textHeight = layout.getSize().height;
    // Example: with H = 20 and a text 14 high, the name starts at x = 20 and y = 3.
    row.drawTextLayout(layout.get(), static_cast<float>(H), (static_cast<float>(H) - textHeight) / 2,
                       row.textBrush(), true);
    row.fillRectangle(0, static_cast<float>(H), W, static_cast<float>(row.fullRect.h),
                      row.brush(Resource::StyleBrushList::Grouping));
}

} // namespace Component
