#pragma once
// What the window framework asks of neighbours it does not own: the edit model, the shortcut-key
// registry, the script engine and the object setting window. Each hook is installed by its owner
// (or the entry function) while the neighbour lives; an empty hook gives the answer noted, and one that
// is not a mere override is reported once as missing (System::Hook). UI thread.

#include "core/hook.h"
#include "platform/window/menu.h"

#include <functional>
#include <string>

namespace Window {

struct SliderSettings {
    int moveMode = 1;     // "SliderMoveMode": 0 fixed amount, 1 range over the screen, 2 over the slider
    int moveRatio = 100;  // "SliderMoveRatio" in percent
    bool directMove = false; // "SliderDirectMove"
};

struct WindowHooks {
    // The edit service's save prompt before the main window closes; empty: close.
    System::Hook<bool()> confirmSaveModified{"Window::WindowHooks::confirmSaveModified"};
    // The shortcut-key registry: runs the command of a key (with the held modifiers), true when one
    // ran; empty: no shortcut keys.
    System::Hook<bool(int vk)> processShortcutKey{"Window::WindowHooks::processShortcutKey"};
    // The shortcut-key registry: the command of a key with the modifiers now held (drags ask it for
    // the keys they take). Empty: the key's own code with the modifiers (Ctrl 0x4000, Shift 0x2000,
    // Alt 0x1000).
    System::Hook<int(int vk)> getCommand{"Window::WindowHooks::getCommand"};
    // Registers a menu item's command under a name with a default key; the registry writes the key
    // name of the code it settles on into the item's caption. Empty: nothing is registered.
    System::Hook<void(const std::wstring& name, int defaultCode, std::function<void()> handler,
                      Platform::MenuHandle menu, int id)>
        registerShortcut{"Window::WindowHooks::registerShortcut"};
    // The registry's pass over its entries when the menu bar is rebuilt for a new language.
    System::Hook<void()> refreshShortcutNames{"Window::WindowHooks::refreshShortcutNames"};
    // The default script engine: the value of "return " + the UTF-8 text. Empty: throws
    // "no default script plugin." at "Plugin::ScriptService::executeCalc".
    System::Hook<double(const std::string& text)> executeCalc{"Window::WindowHooks::executeCalc"};
    // The slider settings of the object setting window; empty: the defaults.
    System::Hook<SliderSettings()> sliderSettings{"Window::WindowHooks::sliderSettings"};
};

WindowHooks& windowHooks();

} // namespace Window
