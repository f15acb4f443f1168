#pragma once
// What the edit model asks of the windows, the player, the caches and the dialogs that it does not own.
// Each hook is installed by its owner while it lives. Called empty, a hook logs once that it is missing
// (System::Hook) and is skipped, answering no (false, 0); commandLine alone has a default.
// UI thread.

#include "core/hook.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Window {
class WindowMouse;
}

namespace Edit {

class Object;

struct EditHooks {
    // Stops playback without returning to the cursor (Render::MoviePlayerService::stop(false)).
    System::Hook<void()> stopPlayback{"Edit::EditHooks::stopPlayback"};
    // The object setting window (Component::SettingComponent).
    System::Hook<void()> resetSettingSectionCount{"Edit::EditHooks::resetSettingSectionCount"};
    System::Hook<void()> rebuildSettingPanels{"Edit::EditHooks::rebuildSettingPanels"};
    System::Hook<void()> updateSettingValues{"Edit::EditHooks::updateSettingValues"};
    // The time-control window refreshes when bound to target (or any target when it is empty).
    System::Hook<void(const std::shared_ptr<Object>& target)> refreshTimeWindow{
        "Edit::EditHooks::refreshTimeWindow"};
    System::Hook<void()> refreshColorWindow{"Edit::EditHooks::refreshColorWindow"};
    System::Hook<void()> refreshTextWindow{"Edit::EditHooks::refreshTextWindow"};
    // Drops the frames and audio rendered from scenes (keys beginning with "*") from the caches.
    System::Hook<void()> dropSceneCaches{"Edit::EditHooks::dropSceneCaches"};
    // The main window's status text; empty text clears it.
    System::Hook<void(const std::wstring& text)> setStatusText{"Edit::EditHooks::setStatusText"};
    // The scene settings dialog (Dialog::SceneDialog) for a new project: false when cancelled.
    System::Hook<bool(int& width, int& height, int& rate, int& scale, int& audioRate,
                      std::array<float, 4>& background)>
        showSceneDialog{"Edit::EditHooks::showSceneDialog"};
    // The save-file dialog with the project filter: false when cancelled.
    System::Hook<bool(std::wstring& path)> showSaveFileDialog{"Edit::EditHooks::showSaveFileDialog"};
    // The shared tool tip at the mouse position, below the cursor (Window::ToolTips::show, -1 ms).
    System::Hook<void(const std::wstring& text)> showToolTip{"Edit::EditHooks::showToolTip"};
    // The window framework's key state and key-hold targets (Window::WindowMouseService): whether Ctrl
    // is down, whether the main window's input dispatcher has a keyboard-focus control, the key-hold
    // code of the control's window (0 when it has no key-hold target), and making the control that
    // window's key-hold target with a code (17 Ctrl, 0x10000 held until the focus moves).
    System::Hook<bool()> isCtrlDown{"Edit::EditHooks::isCtrlDown"};
    System::Hook<bool()> hasFocusControl{"Edit::EditHooks::hasFocusControl"};
    System::Hook<int(Window::WindowMouse& control)> getKeyHoldCode{"Edit::EditHooks::getKeyHoldCode"};
    System::Hook<void(Window::WindowMouse& control, int code)> setKeyHoldTarget{
        "Edit::EditHooks::setKeyHoldTarget"};
    // The command line after the program name; empty: this process's own arguments.
    System::Hook<std::vector<std::wstring>()> commandLine{"Edit::EditHooks::commandLine"};
};
EditHooks& editHooks();

} // namespace Edit
