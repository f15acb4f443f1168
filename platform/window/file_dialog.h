#pragma once
// The open and save file dialogs over QFileDialog (the non-native one, so that the save dialog can
// take an extension area under its controls). Filters come in the system's form: pairs of a label
// and patterns ("*.png;*.jpg"), each ended by NUL, the list ended by an empty string. UI thread
// only; a hook answers the dialogs in tests.

#include "platform/window/window_messages.h"

#include <QFont>
#include <functional>
#include <string>

namespace Platform {

inline constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
// The error of a dialog that cannot show its initial file name.
inline constexpr int FNERR_INVALIDFILENAME = 0x3002;

// The parts of the save dialog an extension area works with: WM_INITDIALOG carries them (lparam).
struct FileDialogParts {
    WindowHandle area = 0;       // the extension area (text 1003, button 1002 "Setting")
    WindowHandle fileDialog = 0; // the dialog itself
    WindowHandle okButton = 0;   // its accept button
    QFont font;                  // that button's font
};

struct FileDialogOptions {
    bool save = false;
    WindowHandle owner = 0;
    std::wstring path;             // the initial folder and name
    std::wstring filter;
    int filterIndex = 0;           // 1-based; 0 the first
    std::wstring defaultExtension; // added to a name typed without one
    std::wstring title;            // empty: the dialog's own
    uint32_t flags = 0;            // OFN_OVERWRITEPROMPT asks before replacing a file
    // The extension area's procedure (WM_INITDIALOG, WM_SIZE, WM_DESTROY, WM_COMMAND); empty: none.
    WindowProc extension;
};

// Shows the dialog; true with the chosen path. False when cancelled, or with *error =
// FNERR_INVALIDFILENAME (nothing shown) when the initial name holds characters no file name takes.
bool runFileDialog(const FileDialogOptions& options, std::wstring& chosen, int* error);

// Tests: answers the dialogs (true with a path) without showing them. The extension area is made
// (hidden) and gets its WM_INITDIALOG and WM_DESTROY around the hook.
using FileDialogHook = std::function<bool(const FileDialogOptions& options, std::wstring& chosen)>;
void setFileDialogHook(FileDialogHook hook);

// The Qt name filters of a filter in the system's form ("Label (*.png *.jpg)").
std::vector<std::wstring> qtNameFilters(const std::wstring& filter);

} // namespace Platform
