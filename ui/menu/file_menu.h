#pragma once
// The File menu of the menu bar: projects made, opened, closed and saved, the recent and backed-up
// project lists, file output through the output plug-ins, the import and export entries generic
// plug-ins register, and the program's end. Built at start-up and again after a language change
// (the menu bar's builders); every command is a callable, none has an enable or check handler.
// UI thread only.

#include "window/window_menu.h"

#include <string>

namespace Core {
class ServiceStack;
}
namespace Window {
class WindowService;
}

namespace Menu {

class FileMenu {
public:
    explicit FileMenu(Window::WindowMenu& menu) : menu(menu) {}
    // Fills the menu (emptied by the caller before a rebuild).
    void createMenu();

    Window::WindowMenu& menu;
};

// The filter of the project open and save dialogs (the system's form).
extern const std::wstring ProjectFileFilter;

// Registers the File menu's builder with the menu bar and builds it once; installs the project
// save-file dialog of the edit model when nothing else did (removed again with the services).
void installFileMenu(Core::ServiceStack& services, Window::WindowService& windows);

} // namespace Menu
