#pragma once
// The Setting menu of the menu bar: the settings dialogs, each item registered as a shortcut under
// "設定:" and its caption with no default key, then a submenu of the plug-ins' own settings
// (greyed when no plug-in offers any). Built again after each language change. UI thread only.

#include <functional>

namespace Window {
class WindowMenuManager;
}

namespace Menu {

class SettingMenu {
public:
    // The dialogs of the menu owned by other parts of the interface; an item whose opener is not
    // installed is greyed.
    struct Openers {
        std::function<void()> effectMenu;
        std::function<void()> movementMenu;
        std::function<void()> movementParamsMenu;
        std::function<void()> presetColorMenu;
        std::function<void()> fontMenu;
        std::function<void()> inputPlugin;
        std::function<void()> language;
    };
    static Openers& openers();

    explicit SettingMenu(Window::WindowMenuManager& bar) : bar_(bar) {}
    // Fills the fourth submenu of the bar.
    void createMenu();

private:
    Window::WindowMenuManager& bar_;
};

} // namespace Menu
