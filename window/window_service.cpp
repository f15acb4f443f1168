/*
 * Runs the program's main frame window and routes the messages of every framework window. The
 * constructor loads the saved placement, creates and shows the window, and installs hooks for
 * layout, error boxes, paint failures, the floating-window list and translation; the destructor
 * clears the same hooks before it decides the window's fate. windowProc applies the input lock and
 * an open list box, offers each message to the mouse service, and then hands it to the receiver
 * stored in the window's user data, with defaultWindowProc as the shared fallback. paintWindow
 * draws the visible docked clients, then the empty area, the footer and the separators. paintHeld_
 * and mainPainted_ hold back drawing until the main window's own paint.
 */
#include "window/window_service.h"

#include "core/application_flags.h"
#include "core/error_box.h"
#include "core/exception.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "media/resource_service.h"
#include "media/text_resources.h"
#include "platform/window/edit_colors.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "platform/window/message_loop.h"
#include "platform/window/popups.h"
#include "window/dialog/message_box.h"
#include "window/drop_target.h"
#include "window/list_box.h"
#include "window/modal_scope.h"
#include "window/tool_tips.h"
#include "window/window_floating.h"
#include "window/window_group_tab.h"
#include "window/window_hooks.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <unordered_set>

namespace Window {

namespace {

// Set only at the very end of the constructor and cleared first in the destructor, so current() is
// null while either of them runs.
WindowService* liveWindowService = nullptr;

// Holds the docked windows' paints while it lives (paintHeld).
class PaintHold {
public:
    // Sets the flag for the life of the scope. The destructor sets it to false regardless of what
    // it was before.
    explicit PaintHold(bool& held) : held_(held) { held_ = true; }
    ~PaintHold() { held_ = false; }
    PaintHold(const PaintHold&) = delete;
    PaintHold& operator=(const PaintHold&) = delete;

private:
    // Refers to the service's flag, so a hold must not outlive the service.
    bool& held_;
};

// The failure texts of paints already told while this service lives.
std::unordered_set<std::string>& toldPaintErrors() {
    // A function-local static that lives past any one service. The constructor clears it, so each
    // new service reports every failure once again.
    static std::unordered_set<std::string> told;
    return told;
}

// A window that cannot paint is told once per failure: logged and shown in the box of an exception
// the program survives. The same failure at the next paints (each box over the window brings one)
// is not told again.
void reportPaintError(std::exception_ptr error) {
    // Rethrowing is the way to reach the stored exception's text. Only std::exception-derived
    // failures are caught; anything else leaves this function.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        // The insert's second member is false when the same what() text was already recorded, so a
        // repeat returns here without logging or showing a box.
        if (!toldPaintErrors().insert(e.what()).second)
            return;
        System::Log::error("Window::WindowService::reportPaintError", "paint failed.\n%s", e.what());
        Dialog::postException(e);
    }
}

} // namespace

// windowProc only tests for 0, so any non-zero value leaves input unlocked.
uint8_t WindowService::inputEnabled = 1;
std::function<bool(Platform::WindowHandle, uint32_t, Platform::WPARAM, Platform::LPARAM)> WindowService::inputFilter;

WindowService* WindowService::current() { return liveWindowService; }

// WindowMouse starts with no rect. The body points it at mouseRect_, which sizeChanged keeps equal
// to the client area.
WindowService::WindowService() : WindowMouse(0, nullptr, 0), Event::EventInstance() {
    rect = &mouseRect_;
    // Without an ini instance, every placement parameter falls back to its declared default
    // instead of a saved value.
    if (System::IniFile* ini = System::Singleton<System::IniFile>::instance())
        placement.load(*ini);
    else
        for (auto* parameter : placement.parameters)
            parameter->reset();
    // Must come after the placement is loaded, because it fits and then uses placementX,
    // placementY, placementW, placementH and placementZoom.
    createWindowManager();
    setWindow(mainWindow);
    // Published only after the window exists. Messages sent while it was created saw current() as
    // null, so, for example, WM_GETMINMAXINFO used the 256 minimum through the !self branch.
    liveWindowService = this;

    // What others reach the main window through.
    Platform::setMainWindow(mainWindow);
    if (auto* events = eventService())
        events->commandHooks.updateLayout = [this] { updateLayout(); };
    auto& errorBoxes = System::errorBoxHooks();
    errorBoxes.showExceptionText = [](const char* text) { Dialog::showExceptionTextA(text); };
    errorBoxes.showErrorText = [](const std::wstring& text) { Dialog::showErrorText(text); };
    // Each new service starts with no failures already told.
    toldPaintErrors().clear();
    Platform::setPaintErrorHandler(
        [](Platform::WindowHandle, std::exception_ptr error) { reportPaintError(error); });
    // Returns the floating frames' handles in first-registration order. It skips references whose
    // client is gone (null) and clients that are docked.
    ModalScope::floatingWindows = [this] {
        std::vector<Platform::WindowHandle> windows;
        for (const WindowClientReference& ref : orderedClients())
            if (ref.client && ref.client->floatingWindow)
                windows.push_back(ref.client->floatingWindow->hwnd);
        return windows;
    };
    auto& interfaceHooks = Translate::interfaceHooks();
    interfaceHooks.rebuildMenus = [this] { rebuildMenus(); };
    interfaceHooks.updateWindowTexts = [this] { updateClientTexts(); };
    interfaceHooks.updateLayout = [this] { updateLayout(); };
}

// Clears current() before anything else, then removes each hook the constructor installed, so no
// hook can reach a service being torn down.
WindowService::~WindowService() {
    liveWindowService = nullptr;
    auto& interfaceHooks = Translate::interfaceHooks();
    interfaceHooks.rebuildMenus = nullptr;
    interfaceHooks.updateWindowTexts = nullptr;
    interfaceHooks.updateLayout = nullptr;
    ModalScope::floatingWindows = nullptr;
    auto& errorBoxes = System::errorBoxHooks();
    errorBoxes.showExceptionText = nullptr;
    errorBoxes.showErrorText = nullptr;
    Platform::setPaintErrorHandler(nullptr);
    if (auto* events = eventService())
        events->commandHooks.updateLayout = nullptr;
    // Emptied before removeTrayNotification runs, so that call finds no footer notice and does not
    // call footerChanged to paint.
    footer.noticeText.clear(); // nothing is painted any more
    removeTrayNotification();
    // Reset only after removeTrayNotification, which still uses the timer to clear it.
    trayTimer_.reset();
    for (auto& [fd, id] : waitHandles_)
        Platform::unregisterWaitable(id);
    waitHandles_.clear();
    // Only clears the platform's main window when it is still this service's window.
    if (Platform::mainWindow() == mainWindow)
        Platform::setMainWindow(0);
    // After a crash or before a restart the window is left to the end of the process, without this
    // service as its receiver: boxes later in the shutdown still dispatch its messages.
    if (Platform::isWindow(mainWindow)) {
        // The window is destroyed here, or it has its user data nulled. With null user data, later
        // messages go through windowProc straight to defaultWindowProc.
        if (!Core::abnormalEnd && !Core::restartRequested)
            Platform::destroyFrameWindow(mainWindow);
        else
            Platform::setWindowUserData(mainWindow, nullptr);
    }
    // Saves after the window has been handled. The placement values are the ones
    // WM_WINDOWPOSCHANGED kept up to date.
    if (System::IniFile* ini = System::Singleton<System::IniFile>::instance())
        placement.save(*ini);
    if (service)
        service->setMainWindow(0);
}

void WindowService::createWindowManager() {
    // A saved placement fits the screens as they are now (a setting may come from a larger screen, or
    // be damaged); a placement off every screen comes back onto the primary screen; sizes keep a
    // usable minimum.
    const Platform::Rect placed = Platform::fitToScreens(placementX, placementY, placementW, placementH, 256, 256);
    placementX = placed.left;
    placementY = placed.top;
    placementW = placed.width();
    placementH = placed.height();
    // Any non-zero stored zoom becomes 1; for example, a damaged value of 7 reads as maximised.
    placementZoom = placementZoom != 0 ? 1 : 0;

    Platform::FrameWindowOptions options;
    options.caption = title;
    options.x = placementX;
    options.y = placementY;
    options.width = placementW;
    options.height = placementH;
    // While the window is being created it has no user data yet, so windowProc sends WM_CREATE to
    // defaultWindowProc, which registers the drop target.
    mainWindow = Platform::createFrameWindow(&WindowService::windowProc, options);
    if (!mainWindow)
        throw System::makeLastErrorException("CreateWindowExW", "Window::WindowService::createWindowManager");
    // Stored as WindowProcHook* so that windowProc's cast back from the user data lands on the
    // same base subobject. With several base classes, that subobject's address can differ from
    // this.
    Platform::setWindowUserData(mainWindow, static_cast<WindowProcHook*>(this));
    Platform::setWindowIcon(mainWindow, 107);
    if (service) {
        service->setMainWindow(mainWindow);
        service->applyCursor();
    }
    // Created before the show, so the show's WM_SIZE can resize an existing render target.
    createRenderTarget(mainWindow);
    // The toolkit's edit fields (dialogs) select text as the drawn fields do.
    if (const Platform::Brush* selection = brushes.get(Resource::StyleBrushList::TextSelect))
        if (const Platform::Brush* text = brushes.get(Resource::StyleBrushList::Text))
            Platform::setEditSelectionColors(selection->color(), text->color());
    WindowMenuManager::setWindowMenu(mainWindow);
    {
        // The show's size message lays out the dock area; the paint scheduled next paints it.
        PaintHold hold(paintHeld_);
        // Under the hold, the WM_SIZE sent by the show only lays out the clients and draws
        // nothing.
        Platform::showWindow(mainWindow, placementZoom ? Platform::SW_SHOWMAXIMIZED : Platform::SW_SHOWNORMAL);
    }
    // Schedules the full paint that draws what the held layout skipped.
    Platform::invalidateWindow(mainWindow);
}

int WindowService::processMessage() { return Platform::runMessageLoop(); }

void WindowService::drawing(int x, int y, int width, int height) {
    ToolTips::windowDrawn(hwnd, {x, y, width, height});
}

void WindowService::registerWaitHandle(Platform::Waitable handle, std::function<void()> callback) {
    // Keyed by descriptor: a second registration of the same fd returns here and keeps the first
    // callback.
    if (waitHandles_.count(handle.fd))
        return;
    uint64_t id = Platform::registerWaitable(handle, std::move(callback));
    // A zero id means registration failed, and nothing is recorded.
    if (!id)
        throw System::makeLastErrorException("MsgWaitForMultipleObjects", "Window::WindowService::processMessage");
    waitHandles_[handle.fd] = id;
}

void WindowService::unregisterWaitHandle(Platform::Waitable handle) {
    auto it = waitHandles_.find(handle.fd);
    if (it == waitHandles_.end())
        return;
    // Unregisters with the platform before erasing, using the id kept at registration. An unknown
    // fd has already returned above.
    Platform::unregisterWaitable(it->second);
    waitHandles_.erase(it);
}

// ---- clients -----------------------------------------------------------------------------------

void WindowService::registerClient(WindowClient* client) {
    // A null title is keyed the same way as an empty one.
    std::wstring key = client->title ? client->title : L"";
    auto it = clientsByTitle.find(key);
    if (it == clientsByTitle.end())
        clientsByTitle.emplace(key, WindowClientReference{static_cast<int>(clientsByTitle.size()), client});
    else
        it->second.client = client; // a re-created client keeps its first order
    // Floating clients are kept out of dockedClients, so they are neither painted nor given
    // separators here.
    if (!client->isFloating())
        dockedClients.push_back(client);
}

void WindowService::unregisterClient(WindowClient* client) {
    // Nulls the reference instead of erasing it, so a client re-created under the same title keeps
    // its first order.
    for (auto& [title, ref] : clientsByTitle)
        if (ref.client == client)
            ref.client = nullptr;
    // The erase-remove idiom drops every occurrence of the pointer, not just the first.
    dockedClients.erase(std::remove(dockedClients.begin(), dockedClients.end(), client), dockedClients.end());
    separatorClients.erase(std::remove(separatorClients.begin(), separatorClients.end(), client),
                           separatorClients.end());
}

std::vector<WindowService::WindowClientReference> WindowService::orderedClients() const {
    std::vector<WindowClientReference> refs;
    for (const auto& [title, ref] : clientsByTitle)
        refs.push_back(ref);
    // unordered_map iteration order is arbitrary, so sorting by order restores registration order.
    std::sort(refs.begin(), refs.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
    return refs;
}

// ---- messages ----------------------------------------------------------------------------------

Platform::LRESULT WindowService::windowProc(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                            Platform::LPARAM lparam) {
    using namespace Platform;
    // The user data is null before createWindowManager stores it and after an abnormal end clears
    // it; such windows get only the shared default handling.
    auto* receiver = static_cast<WindowProcHook*>(windowUserData(window));
    if (!receiver)
        return defaultWindowProc(window, message, wparam, lparam);
    // The filter runs first and may take any message, locked or not. If it does, the message is
    // answered with 0 and goes no further.
    if (inputEnabled == 0) {
        if (inputFilter && inputFilter(window, message, wparam, lparam))
            return 0;
        // Ranges of message codes: every keyboard message from WM_KEYDOWN to WM_UNICHAR, every
        // mouse message from WM_MOUSEMOVE to WM_MOUSEHWHEEL, and the file-drag messages.
        bool locked = message == WM_CLOSE || (message >= WM_KEYDOWN && message <= WM_UNICHAR) ||
                      message == WM_COMMAND || (message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL) ||
                      (message >= WM_DRAGOVER_FILES && message <= WM_DRAGLEAVE_FILES);
        if (locked)
            return 0;
    }
    // While the list box is open, a left press closes it. Left presses, right presses and context
    // menus then skip the mouse service and the receiver.
    if (ListBox::visible()) {
        if (message == WM_LBUTTONDOWN)
            ListBox::hide();
        if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_CONTEXTMENU)
            return defWindowProc(window, message, wparam, lparam);
    }
    // A message the mouse service consumes is answered with 0 and never reaches the receiver.
    if (auto* mouse = WindowMouseService::current())
        if (mouse->dispatchMessage(window, message, wparam, lparam))
            return 0;
    return receiver->procMessage(window, message, wparam, lparam);
}

Platform::LRESULT WindowService::defaultWindowProc(Platform::WindowHandle window, uint32_t message,
                                                   Platform::WPARAM wparam, Platform::LPARAM lparam) {
    using namespace Platform;
    // May be null: during the service's construction and destruction, and for windows that outlive
    // it.
    WindowService* self = current();
    switch (message) {
    case WM_CREATE:
        DropTarget::registerWindow(window);
        return 0;
    case WM_DESTROY:
        DropTarget::revokeWindow(window);
        // With no service, any destroyed window ends the loop; otherwise only the main window
        // does.
        if (!self || window == self->mainWindow)
            postQuitMessage(0);
        return 0;
    case WM_MOUSEACTIVATE: {
        // Hit-tests the widget under the cursor. A click on the widget that took the last left
        // press activates the window, but the click itself is discarded.
        auto* mouse = WindowMouseService::current();
        if (self && mouse) {
            Point p = screenToClient(window, cursorPos());
            WindowMouse* target = mouse->hitTest(window, p.x, p.y);
            WindowMouseService::dispatching = false;
            if (target == mouse->lastLeftDownTarget)
                return MA_ACTIVATEANDEAT;
        }
        return defWindowProc(window, message, wparam, lparam);
    }
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MinMaxInfo*>(lparam);
        // Example: the main window, or any window when no service is live, cannot be dragged below
        // 256 by 256; any other window cannot go below 128 by 128.
        int minimum = !self || window == self->mainWindow ? 256 : 128;
        if (info)
            info->minTrackSize = {minimum, minimum};
        return defWindowProc(window, message, wparam, lparam);
    }
    default:
        return defWindowProc(window, message, wparam, lparam);
    }
}

Platform::LRESULT WindowService::procMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                             Platform::LPARAM lparam) {
    using namespace Platform;
    switch (message) {
    case WM_SIZE:
        // The low word of lparam is the new client width and the high word is the height.
        sizeChanged(loWord(static_cast<uintptr_t>(lparam)), hiWord(static_cast<uintptr_t>(lparam)));
        return 0;
    case WM_PAINT:
        // Set before painting, so footerChanged from then on paints the footer immediately.
        mainPainted_ = true;
        paintWindow();
        return 0;
    case WM_CLOSE: {
        // Closing ends the message loop but leaves the window to this service's release: the windows
        // released before it still have their widgets (the explorer's folder view, plug-in windows,
        // floating frames) when they save their state.
        if (windowHooks().confirmSaveModified.callOr(true))
            postQuitMessage(0);
        return 0;
    }
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WindowPos*>(lparam);
        // Minimised positions are never saved. When maximised only the zoom flag changes, so the
        // last normal rectangle is what gets restored.
        if (!isIconic(window)) {
            if (isZoomed(window)) {
                placementZoom = 1;
            } else if (pos) {
                placementZoom = 0;
                // A move-only change keeps the stored size, and a size-only change keeps the
                // stored position.
                if (!(pos->flags & SWP_NOMOVE)) {
                    placementX = pos->x;
                    placementY = pos->y;
                }
                if (!(pos->flags & SWP_NOSIZE)) {
                    placementW = pos->cx;
                    placementH = pos->cy;
                }
            }
        }
        return defWindowProc(window, message, wparam, lparam);
    }
    case WM_COMMAND:
        if (lparam == 0)
            runCommand(menuCommandId(wparam)); // a menu's: the whole identifier
        return 0;
    case WM_INITMENUPOPUP:
        if (wparam != 0)
            initMenuPopup();
        return 0;
    // Event commands posted to the main window are handed to the event system and answered with 0.
    case WM_USER:
        Event::dispatchEventCommand(message, wparam, lparam);
        return 0;
    default:
        return defaultWindowProc(window, message, wparam, lparam);
    }
}

void WindowService::sizeChanged(int width, int height) {
    // The render target is resized only when the dimensions actually change.
    if (width != RenderTargetWindow::width || height != RenderTargetWindow::height)
        resizeRenderTarget(width, height);
    mouseRect_ = {0, 0, width, height};
    // The area includes one separator beyond the window. For example, if WindowSeparatorSize were
    // 4, a 1000-pixel width would give areaWidth 1002.
    areaWidth = width - 2 + Setting::WindowSeparatorSize;
    areaHeight = height - Setting::FooterHeight + Setting::WindowSeparatorSize;
    if (paintHeld_) {
        // Nothing is painted now: no draw opened, so the back buffer is first made by the paint.
        layoutDocked();
        return;
    }
    // layoutDocked draws as it lays out, so it runs inside a whole-window draw scope.
    Media::RenderTarget::DrawScope scope(*this, 0, 0, width, height, true);
    layoutDocked();
}

void WindowService::updateLayout() {
    Platform::Rect client = Platform::clientRect(mainWindow);
    sizeChanged(client.width(), client.height());
    // Walks in registration order. Docked clients and removed references are skipped.
    for (const WindowClientReference& ref : orderedClients()) {
        WindowClient* client = ref.client;
        if (!client || !client->floatingWindow)
            continue;
        Platform::WindowHandle floating = client->floatingWindow->hwnd;
        if (!client->isHidden()) {
            // Shows a hidden frame maximised when the client remembers it was zoomed, and
            // otherwise plainly.
            if (!Platform::isWindowVisible(floating))
                Platform::showWindow(floating, client->floatingZoom ? Platform::SW_SHOWMAXIMIZED : Platform::SW_SHOW);
            client->updateLayout(true);
        } else if (Platform::isWindowVisible(floating)) {
            Platform::showWindow(floating, Platform::SW_HIDE);
        }
    }
}

void WindowService::updateClientTexts() {
    for (const WindowClientReference& ref : orderedClients())
        if (ref.client)
            ref.client->updateTexts();
}

// Places everything under the hold, then invalidates, so the next WM_PAINT draws it all at once.
void WindowService::updateLayoutPaintingLater() {
    {
        PaintHold hold(paintHeld_);
        updateLayout();
    }
    Platform::invalidateWindow(mainWindow);
}

// ---- painting ----------------------------------------------------------------------------------

void WindowService::paintWindow() {
    Media::RenderTarget::DrawScope scope(*this, 0, 0, RenderTargetWindow::width, RenderTargetWindow::height, true);
    // The order of dockedClients is the paint order, and hidden clients are skipped along with
    // their group tabs.
    for (WindowClient* client : dockedClients) {
        if (client->isHidden())
            continue;
        client->procPaint();
        if (client->groupTab)
            client->groupTab->paint();
    }
    paintEmptyArea();
    paintFooter();
    paintSeparators();
}

void WindowService::paintEmptyArea() {
    // Returns as soon as any docked client is visible. With no docked clients at all, the empty
    // area is painted.
    for (WindowClient* client : dockedClients)
        if (!client->isHidden())
            return;
    int w = RenderTargetWindow::width, h = RenderTargetWindow::height;
    int footerTop = h - Setting::FooterHeight;
    Media::RenderTarget::DrawScope scope(*this, 0, 0, w, h, true);
    // The fill starts at x = 1, leaving the left border column to drawRectangle.
    fillRectangle(1, 0, static_cast<float>(w - 1), static_cast<float>(footerTop),
                  brushes.get(Resource::StyleBrushList::Background));
    // The top edge at y = -1 lies outside the window, so only the left, right and bottom edges
    // show.
    drawRectangle(0, -1, w, footerTop + 1, brushes.get(Resource::StyleBrushList::WindowBorder), 1);
}

void WindowService::paintFooter() {
    int w = RenderTargetWindow::width, h = RenderTargetWindow::height;
    int fh = Setting::FooterHeight;
    if (w <= 0 || fh <= 0)
        return;
    // Later drawing in this function uses footer-relative coordinates, from 0 down to fh.
    Media::RenderTarget::DrawScope scope(*this, 0, h - fh, w, h, true);
    bool status = !footer.statusText.empty();
    if (status) {
        fillRectangle(brushes.get(Resource::StyleBrushList::FooterProgress));
        if (footer.progress > 0) {
            // Example: w = 800 and progress = 0.25 give a 200-pixel bar. With progress above 1,
            // std::min keeps the bar at w.
            int bar = static_cast<int>(w * footer.progress);
            fillRectangle(0, 0, static_cast<float>(std::min(bar, w)), static_cast<float>(fh),
                          brushes.get(Resource::StyleBrushList::FooterProgressBar));
        }
    } else {
        fillRectangle(brushes.get(Resource::StyleBrushList::Footer));
    }
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    if (!resources)
        return;
    Platform::TextFormat* format = resources->textFormats[Resource::TextFormatList::Footer].get();
    // The margin is a third of the footer height: a 24-pixel footer gives m = 8.
    int m = fh / 3;
    int rightX = w;
    Platform::Brush* text = brushes.get(Resource::StyleBrushList::Text);
    if (!footer.rightText.empty()) {
        Resource::TextLayout layout(format, footer.rightText.c_str());
        Platform::SizeF size = layout.getSize();
        // Right-aligned with margin m. For example, w = 800, a text 101.2 wide and m = 8 give
        // rightX = 800 - 102 - 8 = 690.
        rightX = w - static_cast<int>(std::ceil(size.width)) - m;
        drawTextLayout(layout.get(), static_cast<float>(rightX),
                       static_cast<float>((fh - static_cast<int>(std::ceil(size.height))) / 2), text, true);
    }
    const std::wstring& left = footer.shownLeftText();
    if (!left.empty()) {
        Resource::TextLayout layout(format, left.c_str());
        Platform::SizeF size = layout.getSize();
        // The left text is clipped m pixels before the right text starts, and the clip is clamped
        // into 0..w.
        int clipRight = std::clamp(rightX - m, 0, w);
        Media::RenderTarget::DrawScope clip(*this, 0, 0, clipRight, fh, false);
        drawTextLayout(layout.get(), static_cast<float>(m),
                       static_cast<float>((fh - static_cast<int>(std::ceil(size.height))) / 2), text, true);
    }
}

void WindowService::paintSeparators() {
    int S = Setting::WindowSeparatorSize;
    Media::RenderTarget::DrawScope scope(*this, 0, 0, RenderTargetWindow::width, RenderTargetWindow::height, true);
    Platform::Brush* separator = brushes.get(Resource::StyleBrushList::WindowSeparator);
    for (WindowClient* client : dockedClients) {
        if (client->isHidden())
            continue;
        const Rect& r = client->rect;
        int t = client->tabStripHeight();
        // A client whose right edge plus S reaches areaWidth sits at the area's right edge and
        // gets no vertical separator. The separator also spans the tab strip above.
        if (r.x + r.w + S < areaWidth)
            fillRectangle(static_cast<float>(r.x + r.w), static_cast<float>(r.y - t), static_cast<float>(r.x + r.w + S),
                          static_cast<float>(r.y + r.h), separator);
        // Likewise, no horizontal separator is drawn along the area's bottom edge.
        if (r.y + r.h + S < areaHeight)
            fillRectangle(static_cast<float>(r.x), static_cast<float>(r.y + r.h), static_cast<float>(r.x + r.w + S),
                          static_cast<float>(r.y + r.h + S), separator);
    }
    // Frames are drawn in a second pass, so no separator painted later covers a neighbour's frame.
    for (WindowClient* client : dockedClients) {
        if (client->isHidden())
            continue;
        const Rect& r = client->rect;
        int t = client->tabStripHeight();
        // The focus colour marks only the clients next to the separator being dragged, and only
        // while this service holds the mouse press.
        bool focus = service && service->dragMode && service->pressed == this &&
                     std::find(separatorClients.begin(), separatorClients.end(), client) != separatorClients.end();
        drawRectangle(r.x - 1, r.y - t - 1, r.x + r.w + 1, r.y + r.h + 1,
                      brushes.get(focus ? Resource::StyleBrushList::BorderFocus : Resource::StyleBrushList::WindowBorder),
                      1);
    }
}

// ---- footer ------------------------------------------------------------------------------------

void WindowService::setStatusText(const wchar_t* text, const wchar_t* detail, float progress) {
    // A null text gives an empty status, which brings back the arrow cursor and the left or notice
    // text.
    std::wstring value = text ? Translate::messageText(text) : std::wstring();
    if (detail) {
        value += L" ";
        value += detail;
    }
    // Unchanged text updates only the progress, and repaints only when the progress differs.
    if (value == footer.statusText) {
        if (!(progress == footer.progress)) {
            footer.progress = progress;
            footerChanged();
        }
        return;
    }
    footer.statusText = value;
    // The wait cursor shows while any status text is set, and the arrow cursor shows once the text
    // is cleared.
    if (service) {
        auto* cursor = service->cursor(value.empty() ? WindowMouseService::MouseCursor::Arrow
                                                     : WindowMouseService::MouseCursor::Wait);
        service->defaultCursor = cursor;
        if (service->currentCursor != cursor) {
            service->currentCursor = cursor;
            service->applyCursor();
        }
    }
    footer.progress = progress;
    footerChanged();
}

void WindowService::setFooterText(const wchar_t* left, const wchar_t* right) {
    bool changed = false;
    // A null argument, or one equal to the current text, changes nothing and does not repaint.
    if (left && footer.leftText != left) {
        footer.leftText = left;
        changed = true;
    }
    if (right && footer.rightText != right) {
        footer.rightText = right;
        changed = true;
    }
    if (changed)
        footerChanged();
}

void WindowService::footerChanged() {
    // The show has scheduled the main window's first paint, which paints the footer as it is then.
    if (!mainPainted_)
        return;
    paintFooter();
}

// ---- tray --------------------------------------------------------------------------------------

void WindowService::showTrayNotification() {
    // Subscribes once, so the notice is removed at the end event.
    if (!trayListening_) {
        if (auto* events = eventService())
            addListener(events->endEvent, [this] { removeTrayNotification(); });
        trayListening_ = true;
    }
    // Removes any earlier notice first, so each call starts a fresh display time.
    removeTrayNotification();
    std::wstring text = Translate::messageText(L"ファイル出力が完了しました");
    // Cut to 255 characters before it is passed to showTrayNotice.
    if (text.size() > 255)
        text.resize(255);
    // On failure the text is logged and put in the footer's notice, which shownLeftText shows
    // unless a status text is set.
    if (!Platform::showTrayNotice(DefaultTitle, text)) {
        // No notification area on this desktop: the footer, where the export's progress was, shows it.
        System::Log::info("Window::WindowService::showTrayNotification", L"%ls", text.c_str());
        footer.noticeText = text;
        footerChanged();
    }
    // Set in both cases, so removeTrayNotification clears either form.
    trayShown = true;
    if (!trayTimer_)
        trayTimer_ = std::make_unique<System::Timer>();
    // Each call re-arms the timer, so the notice disappears 5000 after the latest call.
    trayTimer_->set(5000, [this] { removeTrayNotification(); });
}

void WindowService::removeTrayNotification() {
    // Does nothing unless a notice is shown, so the timer, the end event and the destructor may
    // all call it.
    if (!trayShown)
        return;
    // Called even when the notice went to the footer.
    Platform::removeTrayNotice();
    if (!footer.noticeText.empty()) {
        footer.noticeText.clear();
        footerChanged();
    }
    trayShown = false;
    if (trayTimer_)
        trayTimer_->clear();
}

} // namespace Window
