#pragma once
// What the edit model asks of the windows, the player, the caches and the dialogs that it does not own.
// Each hook is installed by its owner while it lives; an empty hook is skipped (or answers no).
// UI thread.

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
    std::function<void()> stopPlayback;
    // The object setting window (Component::SettingComponent).
    std::function<void()> resetSettingSectionCount;
    std::function<void()> rebuildSettingPanels;
    std::function<void()> updateSettingValues;
    // The time-control window refreshes when bound to target (or any target when it is empty).
    std::function<void(const std::shared_ptr<Object>& target)> refreshTimeWindow;
    std::function<void()> refreshColorWindow;
    std::function<void()> refreshTextWindow;
    // Drops the frames and audio rendered from scenes (keys beginning with "*") from the caches.
    std::function<void()> dropSceneCaches;
    // Clears the media caches and closes the input files (Cache::CacheService::clearAll): with the
    // model and VRAM caches for the cache-clear command, without them after the input plug-ins changed.
    std::function<void(bool withModelAndVram)> clearCaches;
    // The render setting of section "Render.video" by key ("GridXY", "CameraGrid",
    // "VisibleClippingObject", "CameraFreeView"), which the view commands write; null when unknown.
    std::function<int*(const char* key)> renderSetting;
    // The main window's status text; empty text clears it.
    std::function<void(const std::wstring& text)> setStatusText;
    // The scene settings dialog (Dialog::SceneDialog) for a new project: false when cancelled.
    std::function<bool(int& width, int& height, int& rate, int& scale, int& audioRate,
                       std::array<float, 4>& background)>
        showSceneDialog;
    // The save-file dialog with the project filter: false when cancelled.
    std::function<bool(std::wstring& path)> showSaveFileDialog;
    // The shared tool tip at the mouse position, below the cursor (Window::ToolTips::show, -1 ms).
    std::function<void(const std::wstring& text)> showToolTip;
    // The window framework's key state and key-hold targets (Window::WindowMouseService): whether Ctrl
    // is down, whether the main window's input dispatcher has a keyboard-focus control, the key-hold
    // code of the control's window (0 when it has no key-hold target), and making the control that
    // window's key-hold target with a code (17 Ctrl, 0x10000 held until the focus moves).
    std::function<bool()> isCtrlDown;
    std::function<bool()> hasFocusControl;
    std::function<int(Window::WindowMouse& control)> getKeyHoldCode;
    std::function<void(Window::WindowMouse& control, int code)> setKeyHoldTarget;
    // The command line after the program name; empty: this process's own arguments.
    std::function<std::vector<std::wstring>()> commandLine;
};
EditHooks& editHooks();

} // namespace Edit
