#pragma once
// The fields of the dialogs built in code. Each kind owns one control (or two), copies its value
// into it when the dialog opens, and on submit checks the control's text and copies it back. A
// field that refuses its input shows the reason (translated, then a blank and the detail) in the
// shared tool tip just under its control for three seconds, and the dialog stays open; values that
// parsed are already stored even when a range check then refused them.
//
// Checks: integers as the standard string-to-int reads them (leading white space, stopping at the
// first character that cannot go on), "値が不正です" with "(min - max)"; numbers the same after
// trimming blanks, as doubles, inclusive; names may not hold \ / : * ? " ' < > | % = , . and
// folders (levels separated by "\") may not begin or end with "\" or hold "\\".
//
// UI thread only; the controls exist while the dialog runs.

#include "window/subclass.h"

#include <QFont>
#include <functional>
#include <string>
#include <vector>

namespace Dialog {

class DialogItem {
public:
    virtual ~DialogItem();
    // Makes the control(s) at the place the layout gives.
    virtual void create(Platform::WindowHandle parent, int x, int y, int width, int height);
    virtual bool submit();
    virtual void update();
    // A notification from the field's control; true when handled.
    virtual bool procNotify(const void* notification);
    // Sets width and height before the layout (nothing by default).
    virtual void measure(const QFont& font);

    // CreateWindowExW of a child control with the translated caption and the Control font
    // ("CreateWindowExW" at "Dialog::DialogItem::createControl").
    static Platform::WindowHandle createControl(Platform::WindowHandle parent, const wchar_t* className,
                                                uint32_t style, const std::wstring& caption, int id, int x, int y,
                                                int width, int height);

    const wchar_t* label = nullptr;
    int width = 0;
    int height = 0;
    Platform::WindowHandle control = 0;
    Window::Subclass subclass;
    // Sees every message of the control first; true consumes it.
    std::function<bool(Platform::WindowHandle, uint32_t, Platform::WPARAM, Platform::LPARAM)> messageFilter;

protected:
    // Installs messageFilter on the control when it is set.
    void installFilter();
};

class DialogItemText : public DialogItem {
public:
    DialogItemText(const wchar_t* label, std::wstring value, bool required);
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;
    std::wstring value;
    bool required;
};

class DialogItemNameText : public DialogItemText {
public:
    using DialogItemText::DialogItemText;
    bool submit() override;
};

class DialogItemComboBox : public DialogItem {
public:
    DialogItemComboBox(const wchar_t* label, std::wstring value);
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;
    std::wstring value;
    bool required = false;
    std::vector<std::wstring> choices;
    std::function<void(std::vector<std::wstring>&)> choiceProvider;
};

class DialogItemNameComboBox : public DialogItemComboBox {
public:
    using DialogItemComboBox::DialogItemComboBox;
    bool submit() override;
};

class DialogItemNameFolderComboBox : public DialogItemComboBox {
public:
    using DialogItemComboBox::DialogItemComboBox;
    bool submit() override;
};

class DialogItemInteger : public DialogItem {
public:
    DialogItemInteger(const wchar_t* label, int value, int minimum, int maximum);
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;
    int value, minimum, maximum;
};

class DialogItemNumber : public DialogItem {
public:
    DialogItemNumber(const wchar_t* label, double value, double minimum, double maximum);
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override;
    double value, minimum, maximum;
};

class DialogItemListBox : public DialogItem {
public:
    DialogItemListBox(const wchar_t* label, int selected);
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override;
    void addItem(const std::wstring& text);
    // Selects the choice equal to the text; none equal leaves the selection.
    void selectItem(const std::wstring& text);
    int selected;
    std::vector<std::wstring> choices;
};

class DialogItemStatic : public DialogItem {
public:
    DialogItemStatic(std::wstring text, int iconSize);
    void measure(const QFont& font) override;
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override;
    void update() override;
    int iconSize;
    std::wstring text;
    uint32_t style = 0; // extra static styles (WS_BORDER)
    Platform::StandardIcon icon = Platform::StandardIcon::None;
    bool bold = false;
    Platform::WindowHandle iconControl = 0;
};

class DialogItemConfirmButton : public DialogItem {
public:
    DialogItemConfirmButton(const wchar_t* confirmText, const wchar_t* cancelText);
    void measure(const QFont& font) override;
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override;
    int buttonWidth = 64;
    const wchar_t* confirmText;
    const wchar_t* cancelText;
    Platform::WindowHandle cancelControl = 0;
};

class DialogItemMargin : public DialogItem {
public:
    explicit DialogItemMargin(int margin) { height = margin; }
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override;
};

// The rules of the checks on a text: ok, or the message (untranslated) and its detail.
struct CheckResult {
    bool ok = true;
    const wchar_t* message = nullptr;
    std::wstring detail;
};
// value receives the parsed number even when the range refuses it.
CheckResult validateInteger(const std::wstring& text, int& value, int minimum, int maximum);
CheckResult validateNumber(const std::wstring& text, double& value, double minimum, double maximum);
CheckResult validateName(const std::wstring& value);
CheckResult validateFolder(const std::wstring& value);

// The checks, each showing its message under the control when it refuses.
bool checkInteger(Platform::WindowHandle control, int& value, int minimum, int maximum);
bool checkNumber(Platform::WindowHandle control, double& value, double minimum, double maximum);
bool checkName(Platform::WindowHandle control, const std::wstring& value);
bool checkFolder(Platform::WindowHandle control, const std::wstring& value);
// The text of a number as the fields show it: "%f" without trailing zeros and point.
std::wstring formatNumber(double value);

} // namespace Dialog
