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
class UpdateSection;

// The values of the scene dialog.
struct SceneValues {
    std::wstring name;
    int width = 1920;
    int height = 1080;
    int rate = 30;
    int scale = 1;
    int audioRate = 44100;
    std::array<float, 4> background = {0, 0, 0, 0};
};

// What the input service tells of a media file.
struct MediaInfo {
    bool hasVideo = false;
    int width = 0;
    int height = 0;
    int rate = 0;
    int scale = 1;
    bool hasAudio = false;
    int audioRate = 0;
};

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
    // Clears the media caches and closes the input files (Cache::CacheService::clearAll): with the
    // model and VRAM caches for the cache-clear command, without them after the input plug-ins changed.
    System::Hook<void(bool withModelAndVram)> clearCaches{"Edit::EditHooks::clearCaches"};
    // The render setting of section "Render.video" by key ("GridXY", "CameraGrid",
    // "VisibleClippingObject", "CameraFreeView"), which the view commands write; null when unknown.
    System::Hook<int*(const char* key)> renderSetting{"Edit::EditHooks::renderSetting"};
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
    // The scene dialog (Dialog::SceneDialog) with a title, filled with values: false when cancelled.
    System::Hook<bool(const std::wstring& title, SceneValues& values)> showSceneValuesDialog{
        "Edit::EditHooks::showSceneValuesDialog"};
    // The one-line text dialog (Dialog::InputStringDialog) filled with text: false when cancelled.
    System::Hook<bool(const std::wstring& title, std::wstring& text)> showTextDialog{
        "Edit::EditHooks::showTextDialog"};
    // The open-file and save-file dialogs with a filter (label and pattern pairs, each ended by a NUL,
    // the whole by an empty string) and a proposed path: false when cancelled.
    System::Hook<bool(const wchar_t* filter, std::wstring& path)> showOpenFileDialog{
        "Edit::EditHooks::showOpenFileDialog"};
    System::Hook<bool(const wchar_t* filter, std::wstring& path)> showSaveFileDialogWithFilter{
        "Edit::EditHooks::showSaveFileDialogWithFilter"};
    // The frame-length dialog (Dialog::FrameLengthDialog) with a title, its frames field (0 ..
    // 2000000000) starting at frames: false when cancelled.
    System::Hook<bool(const std::wstring& title, int& frames)> showFrameLengthDialog{
        "Edit::EditHooks::showFrameLengthDialog"};
    // The number dialog (Dialog::InputNumberDialog) of the main window with a title, one field with a
    // label, value and range: false when cancelled.
    System::Hook<bool(const std::wstring& title, const std::wstring& label, int& value, int minimum,
                      int maximum)>
        showNumberDialog{"Edit::EditHooks::showNumberDialog"};
    // The plug-in clear-cache handlers in registration order, each given the open section
    // (Plugin::CommonPluginService); they must not open another section.
    System::Hook<void(UpdateSection& section)> runClearCacheHandlers{
        "Edit::EditHooks::runClearCacheHandlers"};
    // The media information of a file through the input service: false when no reader opens it.
    System::Hook<bool(const std::wstring& path, MediaInfo& info)> getMediaInfo{
        "Edit::EditHooks::getMediaInfo"};
    // The text setting window starts editing the focus object's text (shown when hidden, pending
    // keys of the main window dropped, the editing timer started, keyboard focus on its text).
    System::Hook<void(const std::shared_ptr<Object>& object)> startTextEditing{
        "Edit::EditHooks::startTextEditing"};
    // The alias dialog (Dialog::AliasDialog) with a title, the alias name and its menu folder (the
    // folders of the effect registry offered): false when cancelled.
    System::Hook<bool(const std::wstring& title, std::wstring& name, std::wstring& folder)> showAliasDialog{
        "Edit::EditHooks::showAliasDialog"};
};
EditHooks& editHooks();

} // namespace Edit
