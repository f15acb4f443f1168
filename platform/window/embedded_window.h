#pragma once
// A window made outside the program's toolkit (a plug-in's X11 window, made through its own
// connection to the X server) shown inside the client area of a frame window. Only the xcb platform
// takes such windows in; elsewhere canEmbedWindows() is false and embedWindow makes nothing.
//
// The window stays its maker's: the program never destroys it. Releasing the embedding (destroying
// the EmbeddedWindow) hides it and hands it back to the root window, so destroying the frame window
// afterwards cannot take it along. UI thread only.

#include "platform/window/window_messages.h"

#include <memory>
#include <string>

namespace Platform {

// Whether windows of other clients of the display can be embedded (the xcb platform).
bool canEmbedWindows();
// The toolkit's platform name ("xcb", "offscreen", ...).
std::wstring windowPlatformName();
// The X11 id of a frame window's top-level window on the xcb platform (what a plug-in is given as
// its parent); 0 elsewhere and for other handles.
uintptr_t nativeWindowId(WindowHandle window);

class EmbeddedWindow {
public:
    ~EmbeddedWindow();
    EmbeddedWindow(const EmbeddedWindow&) = delete;
    EmbeddedWindow& operator=(const EmbeddedWindow&) = delete;

    // Places the window at a rectangle of the frame window's client area (device pixels).
    void place(int x, int y, int width, int height);
    void show(bool visible);
    bool isShown() const;
    uintptr_t nativeId() const { return nativeId_; }

    struct Parts;

private:
    friend std::unique_ptr<EmbeddedWindow> embedWindow(WindowHandle parent, uintptr_t nativeId);
    EmbeddedWindow(std::unique_ptr<Parts> parts, uintptr_t nativeId);
    std::unique_ptr<Parts> parts_;
    uintptr_t nativeId_;
};

// Takes the window nativeId in, hidden, as a child of the frame window parent's client area. Null
// when the platform cannot embed, the id is 0 or parent is not a frame window.
std::unique_ptr<EmbeddedWindow> embedWindow(WindowHandle parent, uintptr_t nativeId);

} // namespace Platform
