/*
 * Draws and handles the tab strip of a grouped client: a single control in a container over the
 * client's rectangle occupies the band of stripHeight pixels just above it. Before each paint and
 * pointer event the tab list is rebuilt from the service's docked clients grouped in the owner's
 * area, ordered by group and renumbered 1 to n. Tabs split the strip width evenly; a click shows
 * another tab's client or starts dragging the owner's tab, dragging over another tab swaps the two
 * group numbers, and the context menu combines the clicked tab's items with the owner's move
 * submenu.
 */
#include "window/window_group_tab.h"

#include "core/setting_service.h"
#include "core/ui_metrics.h"
#include "media/resource_service.h"
#include "window/window_client.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

// Zero until the settings bind a value; tabHeight falls back to 20 for zero or negative values.
int groupTabHeight = 0;

// Read with the other style metrics, so a reload of the settings takes a new value too.
const bool bound = [] {
    Setting::bindValue(groupTabHeight, [](Setting::SettingService& s) {
        return s.styleLayout.findValue("GroupTabHeight").toInt(20);
    });
    return true;
}();

} // namespace

int WindowGroupTab::tabHeight() { return groupTabHeight > 0 ? groupTabHeight : 20; }

WindowGroupTab::WindowGroupTab(WindowClient* owner)
    : client(owner), container(owner, 200, &owner->rect, &owner->rect) {
    strip = std::make_unique<Control>(*this);
}

// Resetting the strip first unregisters it while the container still exists.
WindowGroupTab::~WindowGroupTab() { strip.reset(); }

void WindowGroupTab::layout() { container.updateChildLayout(); }

void WindowGroupTab::paint() {
    if (strip)
        strip->procPaint();
}

// ---- the strip ---------------------------------------------------------------------------------

WindowGroupTab::Control::Control(WindowGroupTab& tabOwner)
    : WindowControlRenderTarget(tabOwner.container, 0, 0, 0, tabOwner.stripHeight), owner(tabOwner) {
    takesContextMenu = true;
    depth = 201;
}

void WindowGroupTab::Control::updateRect() {
    const Rect& inner = owner.container.inner;
    int h = owner.stripHeight;
    // The strip spans the inner width in the band of h pixels above it: inner {0, 40, 300, 200}
    // with h 20 gives {0, 20, 300, 20}. The visible rectangle ignores the clip because that band
    // lies outside the client's rectangle.
    fullRect = {inner.x, inner.y - h, inner.w, h};
    visibleRect = fullRect;
}

void WindowGroupTab::Control::rebuildTabs() {
    tabs.clear();
    WindowService* service = owner.client->service;
    if (!service)
        return;
    for (WindowClient* c : service->dockedClients)
        if (c->isGrouped() && c->area == owner.client->area)
            tabs.push_back(c);
    // stable_sort keeps service order for equal groups, and renumbering closes gaps and
    // duplicates: groups 3, 1, 3 in service order become 2, 1, 3.
    std::stable_sort(tabs.begin(), tabs.end(), [](WindowClient* a, WindowClient* b) { return a->group < b->group; });
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i]->group = static_cast<int>(i + 1);
}

int WindowGroupTab::Control::tabAt(int px) const {
    int n = static_cast<int>(tabs.size());
    if (n == 0 || fullRect.w <= 0)
        return -1;
    // Equal slots: with 3 tabs and width 300, x 150 gives 3 * 150 / 300 = 1; points left of or
    // past the strip map to the end tabs.
    return std::clamp(n * px / fullRect.w, 0, n - 1);
}

void WindowGroupTab::Control::procPaint() {
    if (!paintable())
        return;
    ControlPaintScope scope(*this);
    int W = fullRect.w, H = fullRect.h;
    fillRectangle(0, 0, static_cast<float>(W), static_cast<float>(H), brush(Resource::StyleBrushList::Grouping));
    // Rebuilt on every paint because other clients may have been grouped, moved or hidden since
    // the last event.
    rebuildTabs();
    int n = static_cast<int>(tabs.size());
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    for (int k = 0; k < n; ++k) {
        WindowClient* tab = tabs[k];
        // Integer slot bounds match tabAt: 3 tabs in 100 pixels give 0 to 33, 33 to 66 and 66 to
        // 100.
        int left = k * W / n, right = (k + 1) * W / n;
        bool shown = !tab->isHidden();
        // A shown client's tab is selected; the hover colour applies only to hidden ones.
        if (shown)
            fillRectangle(static_cast<float>(left), 0, static_cast<float>(right), static_cast<float>(H),
                          brush(Resource::StyleBrushList::GroupingSelect));
        else if (tab == hoverTab)
            fillRectangle(static_cast<float>(left), 0, static_cast<float>(right), static_cast<float>(H),
                          brush(Resource::StyleBrushList::GroupingHover));
        if (resources) {
            std::wstring text = tab->getTabTitle();
            Resource::TextLayout layout(resources->textFormats[Resource::TextFormatList::Control].get(), text.c_str());
            Platform::SizeF size = layout.getSize();
            // Centred in its slot; a margin under 3 pixels sets the text 2 pixels from the slot's
            // left instead. The nested scope clips to the slot, and the text is placed at an
            // offset from the slot's left edge.
            int offset = (right - left - static_cast<int>(std::ceil(size.width))) / 2;
            int tx = offset < 3 ? left + 2 : left + offset;
            int ty = (H - static_cast<int>(std::ceil(size.height))) / 2;
            Media::RenderTarget::DrawScope clip(*this, left, 0, right, H, false);
            drawTextLayout(layout.get(), static_cast<float>(tx - left), static_cast<float>(ty),
                           brush(shown ? Resource::StyleBrushList::Text : Resource::StyleBrushList::TextDisable), true);
        }
        // Only the owner's own tab is ever dragged; it gets the focus border, 2 pixels wide.
        bool dragged = draggingTab && tab == owner.client;
        drawRectangle(left, 0, right, H,
                      brush(dragged ? Resource::StyleBrushList::BorderFocus : Resource::StyleBrushList::WindowBorder),
                      dragged ? 2 : 1);
    }
}

void WindowGroupTab::Control::procMouseMove(int px, int) {
    lastX = px;
    rebuildTabs();
    int index = tabAt(px);
    WindowClient* now = index >= 0 ? tabs[index] : nullptr;
    // Repaints only when the hovered tab changes.
    if (now != hoverTab) {
        hoverTab = now;
        procPaint();
    }
}

void WindowGroupTab::Control::procMouseLeave() {
    hoverTab = nullptr;
    procPaint();
}

void WindowGroupTab::Control::procLeftDown(int px, int) {
    lastX = px;
    rebuildTabs();
    int index = tabAt(px);
    if (index < 0)
        return;
    WindowClient* tab = tabs[index];
    WindowService* svc = owner.client->service;
    // Another client's tab shows that client; only the owner's tab starts a drag.
    if (tab != owner.client) {
        if (svc)
            svc->showClient(tab);
        return;
    }
    if (service) {
        // draggingTab stays set until capture is lost.
        service->beginDrag(0, 0, service->cursor(WindowMouseService::MouseCursor::System32653));
        draggingTab = true;
    }
    procPaint();
}

void WindowGroupTab::Control::procMouseDrag(int px, int) {
    rebuildTabs();
    int index = tabAt(px);
    if (index < 0)
        return;
    WindowClient* other = tabs[index];
    if (other == owner.client)
        return;
    // After the swap and rebuild the owner's tab sits in the slot under the pointer, so further
    // movement within that slot does nothing.
    std::swap(other->group, owner.client->group);
    rebuildTabs();
    procPaint();
}

void WindowGroupTab::Control::procCaptureLost() {
    draggingTab = false;
    // Ends the press begun in procLeftDown.
    if (service)
        service->endPress();
    procPaint();
}

void WindowGroupTab::Control::procContextMenu(int px, int) {
    rebuildTabs();
    int index = tabAt(px);
    if (index < 0)
        return;
    WindowClient* tab = tabs[index];
    PopupMenu menu;
    // Area, detach and group items act on the tab under the pointer, while the move submenu is the
    // owner's.
    tab->appendAreaItems(menu);
    menu.insertSeparator();
    owner.client->appendMoveMenu(menu);
    tab->appendFloatGroupItems(menu);
    menu.show();
}

} // namespace Window
