/*
 * Disables the program's windows for the lifetime of a ModalScope and restores them when it ends.
 * The constructor collects the main window and whatever the floatingWindows hook returns. It drops
 * invalid and repeated handles, records each one's enabled state and disables those that were
 * enabled, and the destructor re-enables only those.
 */
#include "window/modal_scope.h"

#include <algorithm>

namespace Window {

std::function<std::vector<Platform::WindowHandle>()> ModalScope::floatingWindows;
std::function<void()> ModalScope::stopPlayback;

ModalScope::ModalScope() {
    if (stopPlayback)
        stopPlayback();
    std::vector<Platform::WindowHandle> candidates;
    if (Platform::WindowHandle main = Platform::mainWindow())
        candidates.push_back(main);
    if (floatingWindows) {
        auto floating = floatingWindows();
        candidates.insert(candidates.end(), floating.begin(), floating.end());
    }
    for (Platform::WindowHandle window : candidates) {
        if (!Platform::isWindow(window))
            continue;
        // A handle listed twice keeps its first recorded state, so it is disabled and re-enabled
        // only once.
        bool seen = std::any_of(windows_.begin(), windows_.end(), [window](auto& w) { return w.first == window; });
        if (!seen)
            windows_.emplace_back(window, Platform::isWindowEnabled(window));
    }
    for (auto& [window, enabled] : windows_) {
        if (enabled)
            Platform::enableWindow(window, false);
    }
}

ModalScope::~ModalScope() {
    Platform::WindowHandle main = Platform::mainWindow();
    for (auto& [window, enabled] : windows_) {
        if (!enabled)
            continue;
        Platform::enableWindow(window, true);
        if (window == main)
            Platform::setForegroundWindow(window);
    }
}

} // namespace Window
