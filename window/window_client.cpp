/*
 * Implements the common base of client panes. Its layout fields are bound to named parameters that
 * load from a settings section at construction and save back at destruction. They are checked
 * against the defaults and the screen, and they decide whether the pane is docked in the main
 * window or lives in its own floating window. updateLayout computes the pane's rectangle from
 * those fields, gives the top strip to a group tab when grouped, and then calls procMove and
 * procPaint. The window menu built here calls back into the WindowService to change area, order,
 * grouping and visibility.
 */
#include "window/window_client.h"

#include "core/event_service.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "platform/window/frame_window.h"
#include "window/window_floating.h"
#include "window/window_group_tab.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

System::IniFile* settingsIni() { return System::Singleton<System::IniFile>::instance(); }

} // namespace

WindowClient::WindowClient(const wchar_t* clientTitle, const char* section, const DefaultLayout& defaults, int clientKind)
    : WindowMouse(0, nullptr, 100), service(WindowService::current()), title(clientTitle), kind(clientKind),
      sectionName(section ? section : ""), layout(sectionName.empty() ? nullptr : sectionName.c_str()),
      leftParameter_(layout, "left", fractions.left, defaults.left),
      topParameter_(layout, "top", fractions.top, defaults.top),
      rightParameter_(layout, "right", fractions.right, defaults.right),
      bottomParameter_(layout, "bottom", fractions.bottom, defaults.bottom),
      areaParameter_(layout, "area", area, defaults.area),
      hideParameter_(layout, "hide", hide, defaults.visible ? 0 : 1), groupParameter_(layout, "group", group, 0),
      floatingParameter_(layout, "floating", floating, 0), xParameter_(layout, "x", floatingX, 0),
      yParameter_(layout, "y", floatingY, 0), wParameter_(layout, "w", floatingW, 0),
      hParameter_(layout, "h", floatingH, 0), zoomParameter_(layout, "zoom", floatingZoom, 0), defaults_(defaults) {
    // WindowMouse is pointed at this object's rect, so every later assignment to rect is what
    // WindowMouse sees.
    WindowMouse::rect = &rect;
    System::IniFile* ini = settingsIni();
    // Without a settings file or a section name, every parameter takes its default instead of
    // being loaded.
    if (ini && layout.section)
        layout.load(*ini);
    else
        for (auto* parameter : layout.parameters)
            parameter->reset();
    validateLayout();
    // Only a kind other than 0 may float; a saved floating flag for kind 0 is cleared here, so the
    // next save writes 0.
    if (floating == 1 && kind != 0)
        floatingWindow = std::make_unique<WindowFloating>(this);
    else
        floating = 0;
    // Needs floatingWindow decided first: the handle is the floating window's, or else the main
    // window's.
    setWindow(clientWindow());
    if (service)
        service->registerClient(this);
}

WindowClient::~WindowClient() {
    if (service)
        service->unregisterClient(this);
    System::IniFile* ini = settingsIni();
    // Layout fields are written back only when both a settings file and a section exist, matching
    // the load in the constructor.
    if (ini && layout.section)
        layout.save(*ini);
    groupTab.reset();
    floatingWindow.reset();
}

void WindowClient::validateLayout() {
    Dock::Placement placement{fractions, area, hide, group, floating, floatingX, floatingY, floatingW, floatingH,
                              floatingZoom};
    // The placement is copied back into the fields in either case; when the check fails, the log
    // says the defaults were used.
    if (!Dock::checkPlacement(placement, {defaults_.left, defaults_.top, defaults_.right, defaults_.bottom},
                              defaults_.area, Platform::screenLayout()))
        System::Log::warn("Window::WindowClient::WindowClient", "damaged window layout [%s], default layout used.",
                          sectionName.c_str());
    fractions = placement.fractions;
    area = placement.area;
    hide = placement.hide;
    group = placement.group;
    floating = placement.floating;
    floatingX = placement.x;
    floatingY = placement.y;
    floatingW = placement.w;
    floatingH = placement.h;
    floatingZoom = placement.zoom;
}

Platform::WindowHandle WindowClient::clientWindow() const {
    // A floating client draws in its own window; otherwise it uses the service's main window, or
    // the platform's main window when there is no service.
    if (floatingWindow)
        return floatingWindow->hwnd;
    return service ? service->mainWindow : Platform::mainWindow();
}

Media::RenderTargetWindow& WindowClient::renderWindow() const {
    if (floatingWindow)
        return *floatingWindow;
    return *service;
}

int WindowClient::tabStripHeight() const { return groupTab ? groupTab->stripHeight : 0; }

void WindowClient::procMove() {}

Dock::PixelSize WindowClient::minimumSize() {
    return {};
}

std::wstring WindowClient::getTitle() { return Translate::menuText(title ? title : L""); }

std::wstring WindowClient::getTabTitle() { return getTitle(); }

void WindowClient::updateTexts() {
    if (floatingWindow)
        floatingWindow->updateTexts();
}

void WindowClient::setVisible(bool visibleNow) {
    hide = visibleNow ? 0 : 1;
    updateLayout(false);
}

void WindowClient::updateLayout(bool forced) {
    if (isHidden()) {
        groupTab.reset();
        // Hidden clients move to HiddenPosition with zero size, and procMove runs only when that
        // changes or forced is set.
        Rect hiddenRect{HiddenPosition, HiddenPosition, 0, 0};
        if (!(rect == hiddenRect)) {
            rect = hiddenRect;
            procMove();
        } else if (forced) {
            procMove();
        }
        return;
    }
    Rect candidate;
    if (floatingWindow) {
        // A floating client fills its window's whole client area from origin 0,0.
        Platform::Rect client = Platform::clientRect(floatingWindow->hwnd);
        candidate = {0, 0, client.width(), client.height()};
    } else if (service) {
        // Docked: the fractions are scaled to the service's area in pixels, with the separator
        // size passed along.
        Dock::PixelRect p = Dock::pixelRect(fractions, service->areaWidth, service->areaHeight,
                                            Setting::WindowSeparatorSize);
        candidate = {p.x, p.y, p.w, p.h};
    }
    // The tab strip takes the top of a grouped docked client's cell.
    if (!floatingWindow && isGrouped()) {
        if (!groupTab)
            groupTab = std::make_unique<WindowGroupTab>(this);
        // The strip is at most half the cell: a 30-pixel cell with 24-pixel tabs gets a 15-pixel
        // strip, leaving y+15 and h 15.
        int strip = std::min(candidate.h / 2, WindowGroupTab::tabHeight());
        groupTab->stripHeight = strip;
        candidate.y += strip;
        candidate.h -= strip;
    } else {
        groupTab.reset();
    }
    // Nothing moves or paints when the rectangle is unchanged, unless forced.
    if (!(candidate == rect) || forced) {
        rect = candidate;
        if (groupTab)
            groupTab->layout();
        procMove();
        // While the service holds painting, docked clients stop after procMove; floating ones
        // always paint.
        if (paintWaits())
            return;
        procPaint();
        if (groupTab)
            groupTab->paint();
    }
}

bool WindowClient::paintWaits() const { return !floatingWindow && service && service->paintHeld(); }

bool WindowClient::setFloating(bool toFloating) {
    if (isFloating() == toFloating)
        return false;
    // Leaving a group: if no other visible member remains in the old area, the first other member
    // of that area is unhidden, so the group still shows a pane.
    if (isGrouped() && service) {
        int oldArea = area;
        group = 0;
        if (isHidden())
            hide = 0;
        bool anyVisible = false;
        for (WindowClient* other : service->dockedClients)
            if (other != this && other->isGrouped() && other->area == oldArea && !other->isHidden())
                anyVisible = true;
        if (!anyVisible) {
            for (WindowClient* other : service->dockedClients) {
                if (other != this && other->isGrouped() && other->area == oldArea) {
                    other->hide = 0;
                    break;
                }
            }
        }
        service->updateLayout();
    }
    floating = toFloating ? 1 : 0;
    if (toFloating) {
        // The docked rectangle, converted to screen coordinates, becomes the floating window's
        // starting position and size.
        Platform::Point topLeft = Platform::clientToScreen(clientWindow(), {rect.x, rect.y});
        floatingX = topLeft.x;
        floatingY = topLeft.y;
        floatingW = rect.w;
        floatingH = rect.h;
    } else if (service) {
        service->dockClient(this);
    }
    // The whole layout is refreshed later through the posted event, while recreateClient runs now.
    Event::postEventCommand(Event::UpdateLayout, 0);
    recreateClient();
    return true;
}

void WindowClient::procContextMenu(int, int) {
    PopupMenu menu;
    appendWindowMenu(menu);
    menu.show();
}

void WindowClient::appendAreaItems(BaseMenu& menu) {
    static const wchar_t* const areaNames[5] = {L"左側エリア", L"右側エリア", L"上側エリア", L"下側エリア",
                                                L"中央エリア"};
    WindowService* svc = service;
    for (int i = 0; i < 5; ++i) {
        // Five radio items pass index 0 to 4 to setArea; the one equal to area is checked.
        auto item = menu.setRadioCheck(menu.insertItem(areaNames[i], [svc, this, i] {
            if (svc)
                svc->setArea(this, i);
        }));
        item.check(area == i);
    }
}

void WindowClient::appendMoveMenu(BaseMenu& menu) {
    BaseMenu move(menu, L"ウィンドウの移動");
    WindowService* svc = service;
    if (!svc)
        return;
    std::vector<WindowClient*> clients = svc->areaClients(area);
    auto at = std::find(clients.begin(), clients.end(), this);
    if (at == clients.end())
        return;
    // First and up are disabled for the first client, down and last for the last one, and all four
    // when it is alone.
    bool single = clients.size() <= 1;
    bool first = at == clients.begin();
    bool last = at + 1 == clients.end();
    move.insertItem(L"先頭に移動", [svc, this] { svc->moveFirst(this); }).enable(!single && !first);
    move.insertItem(L"上に移動", [svc, this] { svc->moveUp(this); }).enable(!single && !first);
    move.insertItem(L"下に移動", [svc, this] { svc->moveDown(this); }).enable(!single && !last);
    move.insertItem(L"最後に移動", [svc, this] { svc->moveLast(this); }).enable(!single && !last);
}

void WindowClient::appendFloatGroupItems(BaseMenu& menu) {
    WindowService* svc = service;
    // Only clients of nonzero kind get the float item, matching the constructor's rule.
    if (kind != 0)
        menu.insertItem(L"ウィンドウを分離", [this] { setFloating(true); });
    menu.insertItem(L"ウィンドウのグループ化", [svc, this] {
            if (svc)
                svc->toggleGroup(this);
        }).check(isGrouped());
}

void WindowClient::appendWindowMenu(PopupMenu& menu) {
    BaseMenu sub(menu, L"ウィンドウ配置");
    WindowService* svc = service;
    // A floating client's menu offers only docking back and closing.
    if (isFloating()) {
        sub.insertItem(L"ウィンドウを統合", [this] { setFloating(false); });
    } else {
        appendAreaItems(sub);
        sub.insertSeparator();
        appendMoveMenu(sub);
        appendFloatGroupItems(sub);
    }
    sub.insertSeparator();
    sub.insertItem(L"ウィンドウを閉じる", [svc, this] {
        if (svc)
            svc->toggleClient(this);
    });
}

// ---- WindowClientRenderTarget ------------------------------------------------------------------

WindowClientRenderTarget::WindowClientRenderTarget(const wchar_t* clientTitle, const char* section,
                                                   const DefaultLayout& defaults, int clientKind)
    : WindowClient(clientTitle, section, defaults, clientKind) {
    Media::RenderTargetWindow& window = renderWindow();
    // Target, brushes and bitmaps come from the window chosen by the base constructor and are
    // taken once, here.
    target = window.target;
    owner = &window;
    brushes = &window.brushes;
    bitmaps = &window.bitmaps;
}

// Null when no brush set is attached.
Platform::Brush* WindowClientRenderTarget::brush(size_t index) { return brushes ? brushes->get(index) : nullptr; }

} // namespace Window
