#pragma once
// The record through which a dialog field filters the messages of its control: while installed,
// every message of the control reaches the handler first; the handler's result is the message's.
// The control's WM_DESTROY removes the record before the handler sees it. One record serves one
// control. UI thread only.

#include "platform/window/dialog_window.h"

#include <functional>

namespace Window {

class Subclass {
public:
    using Handler = std::function<Platform::LRESULT(Subclass&, Platform::WindowHandle, uint32_t, Platform::WPARAM,
                                                     Platform::LPARAM)>;
    Subclass() = default;
    ~Subclass() { removeProc(); }
    Subclass(const Subclass&) = delete;
    Subclass& operator=(const Subclass&) = delete;

    // Installs the record on the control ("SetWindowSubclass" at "Window::Subclass::registerProc";
    // the handler is dropped then).
    void registerProc(Platform::WindowHandle control, Handler handler);
    void removeProc();

    Handler handler;
    Platform::WindowHandle window = 0;
};

} // namespace Window
