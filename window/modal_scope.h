#pragma once
// A scope around a modal box or dialog: playback stops and the program's windows are disabled
// while it lasts, so nothing behind the modal one can be used. Scopes may nest; an inner scope
// finds the windows already disabled and leaves them to the outer one. UI thread only.

#include "platform/window/message_loop.h"

#include <functional>
#include <utility>
#include <vector>

namespace Window {

class ModalScope {
public:
    // Set by the owners of the floating windows and of playback (the window service, the player)
    // while they exist; empty hooks mean no floating windows and nothing to stop. UI thread only.
    static std::function<std::vector<Platform::WindowHandle>()> floatingWindows;
    static std::function<void()> stopPlayback;

    // Stops playback, then records and disables the main window and every floating window that
    // is enabled.
    ModalScope();
    // Enables again the windows this scope disabled; the main window comes to the foreground.
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    // Each window once, in the order recorded, with its state at the start of the scope.
    std::vector<std::pair<Platform::WindowHandle, bool>> windows_;
};

} // namespace Window
