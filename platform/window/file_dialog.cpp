/*
 * Runs the open and save dialogs, either through a test hook or as a modal, non-native
 * QFileDialog. Filters in the system's NUL-separated form are first turned into Qt name filters.
 * When the options carry an extension procedure, an area with a text control and a button is built
 * below the dialog's controls and registered as a control host. Its procedure gets WM_INITDIALOG
 * with the dialog parts, WM_SIZE as the area resizes, and its teardown when the area is
 * unregistered after the dialog ends.
 */
#include "platform/window/file_dialog.h"

#include "platform/window/dialog_internal.h"
#include "platform/window/dialog_window.h"
#include "platform/window/frame_window.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>

#include <vector>

namespace Platform {

namespace {

// A function-local static, so the hook exists before any call sets it; an empty function means no
// hook.
FileDialogHook& hook() {
    static FileDialogHook value;
    return value;
}

// The extension area: reports its size changes to its procedure.
class ExtensionArea : public QWidget {
public:
    using QWidget::QWidget;
    WindowHandle handle = 0;

protected:
    // WM_SIZE carries the new client width and height in lparam, as a dialog's size message does.
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (handle)
            deliverMessage(handle, WM_SIZE, 0, makeLParam(width(), height()));
    }
};

// Template 146 in pixels of the dialog font (8-point dialog units: 1.5 across, 1.625 down): the
// settings text at (10, 0) 325 × 16 and the "Setting" button at (355, 0) 76 × 16.
struct Extension {
    ExtensionArea* widget = nullptr;
    WindowHandle area = 0;
    FileDialogParts parts;
};

// The control rectangles are the template's dialog units times 1.5 across and 1.625 down. The text
// at x 10 becomes 15 and its width 325 becomes 488; the button at x 355 becomes 533 and its width
// 76 becomes 114; the height 16 becomes 26. Without a dialog (the test hook), the parts hold only
// the area, and fileDialog and okButton stay 0.
Extension makeExtension(const FileDialogOptions& options, QWidget* parent, QFileDialog* dialog) {
    Extension extension;
    extension.widget = new ExtensionArea(parent);
    extension.widget->setFixedHeight(37);
    extension.area = DialogInternal::registerControlHost(extension.widget, options.extension);
    extension.widget->handle = extension.area;
    extension.parts.area = extension.area;
    createControl(extension.area, ControlClass::Static, SS_RIGHT | SS_CENTERIMAGE, L"", 1003, 15, 0, 488, 26);
    createControl(extension.area, ControlClass::Button, WS_TABSTOP, L"Setting", 1002, 533, 0, 114, 26);
    if (dialog) {
        // The dialog is registered as a host whose procedure answers 0 to every message, giving it
        // a handle the extension can address.
        extension.parts.fileDialog = DialogInternal::registerControlHost(dialog, [](WindowHandle, uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
        if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
            // The save dialog's Save button is preferred; an open dialog has Open instead.
            if (QPushButton* ok = box->button(QDialogButtonBox::Save) ? box->button(QDialogButtonBox::Save)
                                                                      : box->button(QDialogButtonBox::Open)) {
                extension.parts.okButton =
                    DialogInternal::registerExistingControl(ok, extension.parts.fileDialog, ControlClass::Button, 1);
                extension.parts.font = ok->font();
            }
        }
    }
    deliverMessage(extension.area, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&extension.parts));
    return extension;
}

// Does nothing for an Extension never built or already dropped, since area is 0 in both cases.
void dropExtension(Extension& extension) {
    if (!extension.area)
        return;
    // The area's procedure gets WM_DESTROY as its handle goes.
    DialogInternal::unregisterControlHost(extension.area);
    if (extension.parts.fileDialog)
        DialogInternal::unregisterControlHost(extension.parts.fileDialog);
    extension.area = 0;
}

// Checks only the part after the last slash or backslash. Control characters or DEL there make the
// name invalid; folder parts are not checked. An empty path passes.
bool invalidName(const std::wstring& path) {
    size_t slash = path.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    for (wchar_t c : name)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// The patterns of a list separated by semicolons, commas or spaces.
std::vector<std::wstring> patternList(const std::wstring& text) {
    std::vector<std::wstring> patterns;
    std::wstring pattern;
    // The appended separator flushes the last pattern. Runs of separators make no empty patterns,
    // so "*.png; *.jpg" gives *.png and *.jpg.
    for (wchar_t c : text + L";") {
        if (c == L';' || c == L',' || c == L' ') {
            if (!pattern.empty())
                patterns.push_back(std::move(pattern));
            pattern.clear();
        } else {
            pattern += c;
        }
    }
    return patterns;
}

} // namespace

// The string is cut at each NUL; an empty piece (two NULs in a row) ends the list, as does the
// string's end. Pieces pair up as label and patterns, and an unpaired last label is dropped. With
// label "Image (*.png;*.jpg)" and patterns "*.png;*.jpg", the group matches, the label is cut to
// "Image", and the result is "Image (*.png *.jpg)". A label whose group lists other patterns keeps
// that group and gets a second one.
std::vector<std::wstring> qtNameFilters(const std::wstring& filter) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (start < filter.size()) {
        size_t end = filter.find(L'\0', start);
        if (end == std::wstring::npos)
            end = filter.size();
        if (end == start)
            break;
        parts.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::wstring> result;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        const std::vector<std::wstring> patterns = patternList(parts[i + 1]);
        std::wstring label = parts[i];
        // Labels mostly name their patterns already ("Image (*.png;*.jpg)"): Qt's form of them
        // replaces that group instead of following it.
        const size_t open = label.rfind(L'(');
        if (!label.empty() && label.back() == L')' && open != std::wstring::npos &&
            patternList(label.substr(open + 1, label.size() - open - 2)) == patterns) {
            label.resize(open);
            while (!label.empty() && label.back() == L' ')
                label.pop_back();
        }
        std::wstring joined;
        for (const std::wstring& pattern : patterns)
            joined += (joined.empty() ? L"" : L" ") + pattern;
        result.push_back((label.empty() ? L"" : label + L" ") + L"(" + joined + L")");
    }
    return result;
}

void setFileDialogHook(FileDialogHook value) { hook() = std::move(value); }

// error is reset to 0 first, so a cancel leaves 0 there. Mouse capture is released before any
// dialog, whether hooked or not.
bool runFileDialog(const FileDialogOptions& options, std::wstring& chosen, int* error) {
    if (error)
        *error = 0;
    if (invalidName(options.path)) {
        if (error)
            *error = FNERR_INVALIDFILENAME;
        return false;
    }
    releaseCapture();
    // The hook path builds the extension on a hidden widget on the stack, so the procedure sees
    // the same init and teardown as with a real dialog.
    if (FileDialogHook answer = hook()) {
        Extension extension;
        QWidget hidden;
        if (options.extension)
            extension = makeExtension(options, &hidden, nullptr);
        bool result = answer(options, chosen);
        dropExtension(extension);
        return result;
    }
    QWidget* owner = options.owner ? frameWidget(options.owner) : nullptr;
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(options.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // An open dialog only accepts an existing file; a save dialog accepts any name.
    dialog.setFileMode(options.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!(options.flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!options.title.empty())
        dialog.setWindowTitle(QString::fromStdWString(options.title));
    QStringList filters;
    for (const std::wstring& f : qtNameFilters(options.filter))
        filters << QString::fromStdWString(f);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // filterIndex is 1-based; 0, a negative value or one past the list selects the first
        // filter.
        int index = options.filterIndex > 0 && options.filterIndex <= filters.size() ? options.filterIndex - 1 : 0;
        dialog.selectNameFilter(filters[index]);
    }
    if (!options.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdWString(options.defaultExtension));
    QString initial = QString::fromStdWString(options.path);
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    Extension extension;
    if (options.extension) {
        // The extension goes into a new row of the dialog's grid, spanning all columns. If the
        // layout is not a grid, the area is still made but not placed.
        auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
        extension = makeExtension(options, &dialog, &dialog);
        if (grid)
            grid->addWidget(extension.widget, grid->rowCount(), 0, 1, -1);
    }
    int result = 0;
    {
        // The scope is handed a callback that rejects the dialog, ending exec with Rejected. The
        // scope closes before the extension is dropped.
        ModalLoopScope modal([&dialog] { dialog.reject(); });
        result = dialog.exec();
    }
    dropExtension(extension);
    // Coming after dropExtension, anything thrown here leaves no registered control hosts behind.
    rethrowPendingException();
    // An accepted dialog with no selected file still counts as cancelled. Only the first selected
    // path is returned.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles().first().toStdWString();
    return true;
}

} // namespace Platform
