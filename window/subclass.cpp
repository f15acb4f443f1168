/*
 * Installs a per-control message hook that forwards each message to the stored handler, falling
 * back to default processing when the handler is empty.
 */
#include "window/subclass.h"

#include "core/exception.h"

namespace Window {

void Subclass::registerProc(Platform::WindowHandle control, Handler newHandler) {
    if (!Platform::isWindow(control))
        throw System::makeLastErrorException("SetWindowSubclass", "Window::Subclass::registerProc");
    handler = std::move(newHandler);
    window = control;
    Platform::setWindowSubclass(control, [this](Platform::WindowHandle w, uint32_t message, Platform::WPARAM wparam,
                                                Platform::LPARAM lparam) -> Platform::LRESULT {
        if (message == Platform::WM_DESTROY) {
            // The handler is copied and the hook removed before the call, so the control's last
            // message reaches the handler with the record already detached and window reset to 0.
            Handler copy = handler;
            removeProc();
            return copy ? copy(*this, w, message, wparam, lparam) : Platform::defSubclassProc(w, message, wparam, lparam);
        }
        if (!handler)
            return Platform::defSubclassProc(w, message, wparam, lparam);
        return handler(*this, w, message, wparam, lparam);
    });
}

void Subclass::removeProc() {
    if (!window)
        return;
    Platform::removeWindowSubclass(window);
    window = 0;
}

} // namespace Window
