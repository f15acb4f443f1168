/*
 * Builds the options for the platform open and save file dialogs from the current path and a
 * filter, runs them inside a modal scope and writes the chosen path back. baseOptions sets the
 * main window as owner, cuts the path to the buffer size and picks the filter index from it. The
 * open dialog adds a default extension. The save dialog adds a translated title, the caller's
 * flags, an optional default extension and, with a plug-in, a procedure that forwards the
 * extension area's messages to the FileDialogTemplate.
 */
#include "window/dialog/file_dialog.h"

#include "core/file_name.h"
#include "core/translate_service.h"
#include "platform/window/window_messages.h"
#include "window/modal_scope.h"

#include <algorithm>

namespace Dialog {

namespace {

// The path buffer holds 260 characters with the terminating zero.
std::wstring initialBuffer(const std::wstring& path) { return path.size() > 259 ? path.substr(0, 259) : path; }

// options is taken by reference because the retry clears its path before the second run.
bool run(Platform::FileDialogOptions& options, std::wstring& path) {
    Window::ModalScope scope;
    std::wstring chosen;
    int error = 0;
    bool ok = Platform::runFileDialog(options, chosen, &error);
    // A name the dialog refuses: once more with an empty name; that result counts.
    if (!ok && error == Platform::FNERR_INVALIDFILENAME && !options.path.empty()) {
        options.path.clear();
        ok = Platform::runFileDialog(options, chosen, &error);
    }
    // On cancel or failure path keeps the caller's value.
    if (ok)
        path = chosen;
    return ok;
}

Platform::FileDialogOptions baseOptions(const std::wstring& path, const std::wstring& filter) {
    Platform::FileDialogOptions options;
    options.owner = Platform::mainWindow();
    options.path = initialBuffer(path);
    options.filter = filter;
    options.filterIndex = System::FileName::findFilterIndex(filter.c_str(), options.path.c_str());
    return options;
}

} // namespace

bool showOpenFileDialog(std::wstring& path, const std::wstring& filter) {
    Platform::FileDialogOptions options = baseOptions(path, filter);
    // The filter index is taken as 1-based, with 0 or below meaning the first filter: index 0 or 1
    // gives extension slot 0, and index 3 gives slot 2.
    options.defaultExtension = System::FileName::getFilterExtension(filter.c_str(), std::max(options.filterIndex, 1) - 1);
    return run(options, path);
}

bool showSaveFileDialog(std::wstring& path, const std::wstring& filter, const wchar_t* title, FileDialogTemplate* plugin,
                        bool useDefaultExtension, uint32_t extraFlags) {
    Platform::FileDialogOptions options = baseOptions(path, filter);
    options.save = true;
    options.title = title ? Translate::dialogText(title) : std::wstring();
    if (useDefaultExtension)
        options.defaultExtension =
            System::FileName::getFilterExtension(filter.c_str(), std::max(options.filterIndex, 1) - 1);
    options.flags = extraFlags;
    if (plugin) {
        // The lambda keeps only the plugin pointer, so the plugin has to live until run returns.
        options.extension = [plugin](Platform::WindowHandle area, uint32_t message, Platform::WPARAM wparam,
                                     Platform::LPARAM lparam) -> Platform::LRESULT {
            switch (message) {
            case Platform::WM_INITDIALOG: {
                auto* parts = reinterpret_cast<const Platform::FileDialogParts*>(lparam);
                plugin->window = area;
                // Without the parts structure, fileDialog, okButton and font keep their earlier
                // values; the area window is still set.
                if (parts) {
                    plugin->fileDialog = parts->fileDialog;
                    plugin->okButton = parts->okButton;
                    plugin->font = parts->font;
                }
                plugin->initDialog();
                return 1;
            }
            case Platform::WM_SIZE: plugin->resize(); return 0;
            case Platform::WM_DESTROY: plugin->destroy(); return 0;
            // The low word of wparam is the control identifier, for example 1002 for the "Setting"
            // button.
            case Platform::WM_COMMAND: plugin->command(Platform::loWord(wparam)); return 0;
            default: return 0;
            }
        };
    }
    return run(options, path);
}

} // namespace Dialog
