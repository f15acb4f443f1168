#pragma once
// Opening and saving files: the file dialogs take the current path, let the user change it and say
// whether a file was chosen. The filter whose patterns hold the current path's extension is
// selected at first. A current name the dialog cannot show is dropped and the dialog shown again
// with an empty name. An output plug-in extends the save dialog with a small area under its controls
// (its current settings as text, and a "Setting" button) through Dialog::FileDialogTemplate. Every
// dialog runs inside a Window::ModalScope. UI thread only.

#include "platform/window/file_dialog.h"

#include <QFont>
#include <string>

namespace Dialog {

// The extension area of the save dialog, implemented by output plug-ins.
class FileDialogTemplate {
public:
    virtual ~FileDialogTemplate() = default;
    // The area exists (window, fileDialog, okButton and font are set).
    virtual void initDialog() {}
    virtual void resize() {}
    virtual void destroy() {}
    // A control of the area was used: 1002 the "Setting" button.
    virtual void command(int id) { (void)id; }

    int templateId = 146;
    Platform::WindowHandle window = 0;     // the area
    Platform::WindowHandle fileDialog = 0; // the dialog, the area's parent
    Platform::WindowHandle okButton = 0;
    QFont font;
};

// path: in the current path, out the chosen one (unchanged when cancelled). filter in the system's
// form (labels and patterns, NUL-separated, ended by an empty string).
bool showOpenFileDialog(std::wstring& path, const std::wstring& filter);
// title is translated; plugin (may be null) adds its area; with useDefaultExtension a name typed
// without extension gets the selected filter's; extraFlags such as Platform::OFN_OVERWRITEPROMPT.
bool showSaveFileDialog(std::wstring& path, const std::wstring& filter, const wchar_t* title, FileDialogTemplate* plugin,
                        bool useDefaultExtension, uint32_t extraFlags);

} // namespace Dialog
