#pragma once
// The running program's menu bar, as the menu tests click it.

#include "platform/window/frame_window.h"
#include "window/window_service.h"

#include <QMainWindow>
#include <QMenuBar>

namespace MenuTest {

inline QMenuBar* programMenuBar() {
    QMainWindow* top = Platform::frameWidget(Window::WindowService::current()->mainWindow);
    return top ? top->menuBar() : nullptr;
}

} // namespace MenuTest
