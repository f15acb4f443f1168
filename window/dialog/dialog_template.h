#pragma once
// Modal dialogs built in code. A dialog derived from Dialog::DialogTemplate adds labelled fields
// (Dialog::DialogItem kinds, dialog_item.h), optional extra buttons and a note, and runs create.
// When the dialog opens, the fields and labels are measured with the "Control" font and placed in
// one column in pixels: row height = text height + 4, margins 12, gaps 6, a button row at the bottom
// (the note at its left, the extra buttons, "OK" at its right). With one ordinary field the dialog
// has no button row: Enter submits it, Esc cancels it, and it opens at the cursor (or where the
// context menu was opened); with two or more fields it is centred over its owner with "OK", and
// Enter does nothing unless the setting EnableEnterSubmit is on.
//
// Submitting runs each field's submit in order; a field that refuses shows why in the shared tool
// tip under its control and the dialog stays open. The caller reads the fields after create
// returned true. Every dialog runs inside a Window::ModalScope. UI thread only.

#include "platform/window/dialog_window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Dialog {

class DialogItem;
class DialogItemText;
class DialogItemNameText;
class DialogItemNameComboBox;
class DialogItemInteger;
class DialogItemNumber;
class DialogItemListBox;
class DialogItemStatic;
class DialogItemMargin;
class DialogItemConfirmButton;
class DialogItemMoveFrameText;

class DialogTemplate {
public:
    // One extra command: a button in the row (label set), or a reserved identifier for a control
    // inside a field (label null).
    struct Button {
        const wchar_t* label = nullptr;
        std::function<void()> callback;
        int width = 0; // 0: four times the row height
        int id = 0;    // 10000 + its index
    };

    static constexpr int OkId = 6;
    static constexpr int FirstButtonId = 10000;

    DialogTemplate() = default;
    virtual ~DialogTemplate();
    DialogTemplate(const DialogTemplate&) = delete;
    DialogTemplate& operator=(const DialogTemplate&) = delete;

    // Every message the framework does not consume; true when handled.
    virtual bool procMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                             Platform::LPARAM lparam);
    // Called once at the end of the layout, all controls made.
    virtual void initDialog();

    // Runs the dialog; true when it ended by a submit, false when cancelled. owner 0: the main
    // window. Throws "DialogBoxIndirectParam" at "Dialog::DialogTemplate::create" when it cannot run.
    bool create(int minimumWidth, Platform::WindowHandle owner = 0);
    // Appends an extra command and returns its identifier. Before create.
    int addButton(const wchar_t* label, std::function<void()> callback, int width = 0);

    // Field builders: each appends an owned field and returns it.
    DialogItemNameText* addNameText(const std::wstring& text, bool required);
    DialogItemNameComboBox* addNameComboBox(const std::wstring& text);
    DialogItemInteger* addInteger(const wchar_t* label, int value, int minimum, int maximum);
    DialogItemNumber* addNumber(const wchar_t* label, double value, double minimum, double maximum);
    DialogItemListBox* addListBox(const wchar_t* label, int selected);
    DialogItemStatic* addStatic(const std::wstring& text);
    DialogItemMargin* addMargin(int height);
    DialogItemConfirmButton* addConfirmButton(const wchar_t* cancelCaption);
    // A required move amount (setting_items.h); its value is the text.
    DialogItemMoveFrameText* addMoveFrameText(const wchar_t* label, const std::wstring& text);
    // Any field.
    template <class Item>
    Item* addItem(std::unique_ptr<Item> item) {
        Item* raw = item.get();
        items.push_back(std::move(item));
        return raw;
    }

    // Submits every field in order (stopping at the first refusal) and ends the dialog with 1.
    bool submit();

    const wchar_t* title = nullptr;
    const wchar_t* note = nullptr;
    int width = 0;
    int height = 0;
    bool showOk = false;
    bool ignoreEnter = false;
    bool centred = false;
    int buttonMode = 0; // 0 automatic, 1 always OK, 2 never OK, 3 no OK, centred, Enter ignored
    std::vector<std::unique_ptr<DialogItem>> items;
    std::vector<Button> buttons;

    // While the dialog runs: its window and the row height of its font.
    Platform::WindowHandle window = 0;
    int rowHeight = 0;

private:
    Platform::LRESULT dialogProc(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                                 Platform::LPARAM lparam);
    void layout(Platform::WindowHandle window);
    Platform::WindowHandle owner_ = 0;
};

// The small input dialogs: their users set the title, add the fields they need, run create and
// read the fields back.
class InputStringDialog : public DialogTemplate {
public:
    explicit InputStringDialog(const wchar_t* dialogTitle = nullptr) { title = dialogTitle; }
};
class InputIntegerDialog : public DialogTemplate {
public:
    explicit InputIntegerDialog(const wchar_t* dialogTitle = nullptr) { title = dialogTitle; }
};
class InputNumberDialog : public DialogTemplate {
public:
    explicit InputNumberDialog(const wchar_t* dialogTitle = nullptr) { title = dialogTitle; }
};
class InputNameLabelDialog : public DialogTemplate {
public:
    explicit InputNameLabelDialog(const wchar_t* dialogTitle = nullptr) { title = dialogTitle; }
};
class InputNameLabelFolderDialog : public DialogTemplate {
public:
    explicit InputNameLabelFolderDialog(const wchar_t* dialogTitle = nullptr) { title = dialogTitle; }
    // A required name (with the given label) and a label chosen among the folder names; on OK both
    // are written back.
    bool show(const wchar_t* nameLabel, std::wstring& name, std::wstring& label,
              const std::vector<std::wstring>& folderNames);
};

} // namespace Dialog
