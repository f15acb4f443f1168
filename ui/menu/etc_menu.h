#pragma once
// The Etc menu of the menu bar: which plug-ins and scripts are loaded, the program's data folders
// opened in the desktop's file manager, the web site (caption and address from system.conf [Config]
// "WebSiteCaption" and "WebSiteAddress") and the version box. No item has a shortcut key. Built at
// start-up and again after a language change. UI thread only.

#include "window/window_menu.h"

#include <string>
#include <vector>

namespace Window {
class WindowService;
}

namespace Menu {

class EtcMenu {
public:
    explicit EtcMenu(Window::WindowMenu& menu) : menu(menu) {}
    void createMenu();

    Window::WindowMenu& menu;
};

// The rows of the information lists: (information text, kind text).
using InformationRows = std::vector<std::vector<std::wstring>>;
// Every loaded plug-in with a non-empty information text: input, output, filter plug-ins, script
// modules, generic plug-ins.
InformationRows pluginInformationRows();
// Shows the lists in their dialogs.
void showPluginInformation();
void showScriptInformation();

// The folder items: caption and path variable, in menu order.
struct FolderItem {
    const wchar_t* caption;
    const wchar_t* folder;
};
extern const FolderItem FolderItems[11];

// Registers the Etc menu's builder with the menu bar and builds it once.
void installEtcMenu(Window::WindowService& windows);

} // namespace Menu
