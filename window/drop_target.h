#pragma once
// The file drop target of every framework window (main and floating): it takes lists of files
// dragged from other programs and turns the drag into messages that the dispatcher routes to the
// control under the pointer (Window::WindowMouseService): WM_USER+1 drag over, WM_USER+2 drop,
// WM_USER+3 leave, sent (not posted), so the receiving control runs inside the drag and may accept.
// Data without files is refused at once and sends nothing. Made at the window's WM_CREATE and
// revoked at its WM_DESTROY. UI thread only.

#include "platform/window/frame_window.h"

#include <memory>
#include <string>
#include <vector>

namespace Window {

class DropTarget : public Platform::DropReceiver {
public:
    // The dropped paths, the pointer in screen coordinates and the accept flag the receiving
    // control sets; its address travels in lparam of WM_USER+1 and WM_USER+2.
    struct DropData {
        std::vector<std::wstring> files;
        Platform::Point point;
        bool accept = false;
    };

    explicit DropTarget(Platform::WindowHandle window) : window(window) {}

    // Makes a target for the window and registers it; the window's registry keeps it until revoke.
    static void registerWindow(Platform::WindowHandle window);
    static void revokeWindow(Platform::WindowHandle window);

    bool dragEnter(const std::vector<std::wstring>* files, Platform::Point point) override;
    bool dragOver(Platform::Point point) override;
    void dragLeave() override;
    void drop(Platform::Point point) override;

    Platform::WindowHandle window;
    DropData data;

private:
    bool send(uint32_t message);
};

} // namespace Window
