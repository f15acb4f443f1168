/*
 * Creates and runs the top-level window of a floating client: the constructor makes the frame
 * window at the client's stored placement, builds its command menu, stores itself as the window's
 * message hook and creates a render target on it. Messages lead back to the client: sizes resize
 * the target and lay the client out, paints go to procPaint, moves and sizes are written into the
 * client's floating fields, and closing toggles the client through the window service. Each
 * command menu item maps an id to a callback and to its untranslated text, so updateTexts can
 * translate the items again.
 */
#include "window/window_floating.h"

#include "core/exception.h"
#include "core/translate_service.h"
#include "platform/window/frame_window.h"
#include "window/tool_tips.h"
#include "window/window_client.h"

namespace Window {

WindowFloating::WindowFloating(WindowClient* owner) : client(owner) { createWindow(); }

WindowFloating::~WindowFloating() {
    // The main window is activated before this one goes; a handle the system has already destroyed
    // is not touched.
    if (hwnd && Platform::isWindow(hwnd)) {
        if (auto* service = WindowService::current())
            Platform::activateWindow(service->mainWindow);
        Platform::destroyFrameWindow(hwnd);
    }
    systemCommands.clear();
    if (systemMenu)
        Platform::destroyMenu(systemMenu);
}

void WindowFloating::createWindow() {
    Platform::FrameWindowOptions options;
    options.caption = client->getTitle();
    options.x = client->floatingX;
    options.y = client->floatingY;
    options.width = client->floatingW;
    options.height = client->floatingH;
    auto* service = WindowService::current();
    // Owned by the service's main window, or by the platform main window when no service exists.
    options.owner = service ? service->mainWindow : Platform::mainWindow();
    // Kind 2 has no caption bar (the dark frame it asks for has no equivalent here).
    options.noCaption = client->kind == 2;
    Platform::WindowHandle handle = Platform::createFrameWindow(&WindowService::windowProc, options);
    if (!handle)
        throw System::makeLastErrorException("CreateWindowExW", "Window::WindowFloating::createWindow");
    systemMenu = Platform::createPopupMenu();
    // The callback captures the client, not this window: setFloating(false) destroys the client
    // and, with it, this window.
    WindowClient* owner = client;
    insertSystemMenu(L"ウィンドウを統合", [owner] { owner->setFloating(false); }, 0);
    Platform::insertMenu(systemMenu, 1, Platform::MF_SEPARATOR, 0, L"");
    // Stored as WindowProcHook*, so the pointer is read back as that base.
    Platform::setWindowUserData(handle, static_cast<WindowProcHook*>(this));
    createRenderTarget(handle);
}

void WindowFloating::insertSystemMenu(const wchar_t* text, std::function<void()> callback, int position) {
    // The id follows the entry count: with one entry the next id is 50001, and both maps share it.
    int id = 50000 + static_cast<int>(systemCommands.size());
    systemCommands[id] = std::move(callback);
    // A null text is kept as an empty string.
    systemTexts[id] = text ? text : L"";
    Platform::insertMenu(systemMenu, position, Platform::MF_STRING, static_cast<uintptr_t>(id),
                         Translate::menuText(systemTexts[id]));
}

void WindowFloating::updateTexts() {
    Platform::setWindowText(hwnd, client->getTitle());
    for (const auto& [id, text] : systemTexts)
        Platform::setMenuItemText(systemMenu, id, Translate::menuText(text));
}

void WindowFloating::drawing(int x, int y, int width, int height) {
    ToolTips::windowDrawn(hwnd, {x, y, width, height});
}

Platform::LRESULT WindowFloating::procMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                              Platform::LPARAM lparam) {
    using namespace Platform;
    auto* service = WindowService::current();
    switch (message) {
    case WM_SIZE: {
        // The new size comes from lparam's low and high words; the target is resized only when it
        // differs, while the layout is forced on every WM_SIZE.
        int w = loWord(static_cast<uintptr_t>(lparam)), h = hiWord(static_cast<uintptr_t>(lparam));
        if (w != width || h != height)
            resizeRenderTarget(w, h);
        // A hidden client is neither laid out nor painted, although its window stays.
        if (!client->isHidden())
            client->updateLayout(true);
        return 0;
    }
    case WM_PAINT:
        if (!client->isHidden())
            client->procPaint();
        return 0;
    case WM_CLOSE:
        // Returning 0 keeps the default handling from destroying the window; toggleClient decides
        // what closing means.
        if (service)
            service->toggleClient(client);
        return 0;
    case WM_WINDOWPOSCHANGED: {
        auto* pos = reinterpret_cast<const WindowPos*>(lparam);
        // When maximised only zoom is recorded, so x, y, w and h keep the restored placement; when
        // minimised nothing changes; otherwise position and size are each taken only when the
        // flags say they changed.
        if (isZoomed(window)) {
            client->floatingZoom = 1;
        } else if (!isIconic(window) && pos) {
            client->floatingZoom = 0;
            if (!(pos->flags & SWP_NOMOVE)) {
                client->floatingX = pos->x;
                client->floatingY = pos->y;
            }
            if (!(pos->flags & SWP_NOSIZE)) {
                client->floatingW = pos->cx;
                client->floatingH = pos->cy;
            }
        }
        // Passed to the default procedure so the system still sends WM_SIZE and WM_MOVE.
        return defWindowProc(window, message, wparam, lparam);
    }
    case WM_SYSCOMMAND: {
        auto it = systemCommands.find(static_cast<int>(wparam));
        if (it != systemCommands.end()) {
            // The map belongs to this window, so the call runs on a stack copy that outlives a
            // window destroyed by it.
            auto callback = it->second; // the callback may destroy this window
            if (callback)
                callback();
            return 0;
        }
        // Ids not in the map, the ordinary system commands, get the default handling.
        return defWindowProc(window, message, wparam, lparam);
    }
    default:
        // Every other message goes to the service's shared default handling.
        return WindowService::defaultWindowProc(window, message, wparam, lparam);
    }
}

} // namespace Window
