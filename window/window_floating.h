#pragma once
// The window of a floating client: a top-level window of its own, owned by the main window, with
// its own render target and style lists. Its placement is the client's "x", "y", "w", "h" and
// "zoom", tracked while it moves. Closing it hides the client (the window stays). Its menu of
// window commands ("ウィンドウを統合" and the like) stands for the system menu, which the desktop
// does not let the program extend; the window title control shows it. UI thread only.

#include "media/render_target_window.h"
#include "window/window_service.h"

#include <functional>
#include <unordered_map>

namespace Window {

class WindowClient;

class WindowFloating : public WindowProcHook, public Media::RenderTargetWindow {
public:
    // Creates the window at the client's placement ("CreateWindowExW" at
    // "Window::WindowFloating::createWindow").
    explicit WindowFloating(WindowClient* client);
    // Activates the main window and destroys this one.
    ~WindowFloating() override;
    WindowFloating(const WindowFloating&) = delete;
    WindowFloating& operator=(const WindowFloating&) = delete;

    void createWindow();
    // Adds an item (translated text) at a position of the window's command menu; its command id is
    // 50000 + the number of entries so far.
    void insertSystemMenu(const wchar_t* text, std::function<void()> callback, int position);
    // The caption (the client's title) and the command menu's items in the language now in use.
    void updateTexts();
    Platform::LRESULT procMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                  Platform::LPARAM lparam) override;
    // What the window draws changes what the shared tool tip describes.
    void drawing(int x, int y, int width, int height) override;

    WindowClient* client;
    std::unordered_map<int, std::function<void()>> systemCommands;
    // The untranslated text of each command menu item, by command id.
    std::unordered_map<int, std::wstring> systemTexts;
    // The window's command menu (GetSystemMenu).
    Platform::MenuHandle systemMenu = 0;
};

} // namespace Window
