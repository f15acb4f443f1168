/*
 * Implements the dialog fields declared alongside. Each field makes its child controls through
 * createControl, which translates the caption and sets the resource font, and can route the
 * control's messages through messageFilter. Before layout, measure may set the field's size.
 * create then makes the controls and loads the stored value. On submit the field reads the control
 * text back and runs the validate functions; checkInteger, checkNumber, checkName and checkFolder
 * show a refusal in the tool tip below the control. The validate functions touch no control and
 * return a CheckResult, so they also work on plain text.
 */
#include "window/dialog/dialog_item.h"

#include "core/exception.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/wide_format.h"
#include "core/translate_service.h"
#include "media/resource_service.h"
#include "window/tool_tips.h"

#include <climits>
#include <optional>
#include <cmath>
#include <cstdio>
#include <cwctype>

namespace Dialog {

namespace {

// Without a resource service the default QFont is returned, so fields still get a font. bold
// selects the resource's bold face, which bold statics and the confirm buttons use.
QFont controlFont(bool bold = false) {
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    if (!resources)
        return QFont();
    return bold ? resources->gdiFonts.bold : resources->gdiFonts.normal;
}

// Positions the shared tool tip from the control's screen rectangle and passes the message and
// detail through unchanged.
void showUnder(Platform::WindowHandle control, const wchar_t* message, const std::wstring& detail) {
    Window::ToolTips::showUnderControl(Platform::controlScreenRect(control), message, detail);
}

// The base create, submit and update throw this, so a field kind without its own override fails at
// once instead of doing nothing.
System::Exception notImplemented(const char* place) { return System::makeException(place, "system error.", "not implement."); }

} // namespace

// ---- base --------------------------------------------------------------------------------------

DialogItem::~DialogItem() { subclass.removeProc(); }

void DialogItem::create(Platform::WindowHandle, int, int, int, int) {
    throw notImplemented("Dialog::DialogItem::create");
}

bool DialogItem::submit() { throw notImplemented("Dialog::DialogItem::submit"); }

void DialogItem::update() { throw notImplemented("Dialog::DialogItem::update"); }

// Notifications are unhandled by default, so dialogProc answers 0 for them.
bool DialogItem::procNotify(const void*) { return false; }

void DialogItem::measure(const QFont&) {}

Platform::WindowHandle DialogItem::createControl(Platform::WindowHandle parent, const wchar_t* className,
                                                 uint32_t style, const std::wstring& caption, int id, int x, int y,
                                                 int w, int h) {
    Platform::ControlClass cls;
    Platform::WindowHandle handle = 0;
    // An unknown or null class name leaves handle at 0 and reaches the same exception as a failed
    // creation. The caption is translated here, so callers pass untranslated text.
    if (Platform::controlClassFromName(className ? className : L"", cls))
        handle = Platform::createControl(parent, cls, style, Translate::dialogText(caption), id, x, y, w, h);
    if (!handle)
        throw System::makeLastErrorException("CreateWindowExW", "Dialog::DialogItem::createControl");
    // The font is set on every control made here, including the labels and buttons that
    // DialogTemplate creates through this function.
    Platform::setControlFont(handle, controlFont());
    return handle;
}

void DialogItem::installFilter() {
    // The filter must be set before create calls this; a filter set later never sees messages,
    // because no subclass procedure was registered.
    if (!messageFilter || !control)
        return;
    // The lambda captures this, so the destructor's removeProc must run before the item goes away.
    // The filter is looked up on each message, so replacing it after installation takes effect.
    subclass.registerProc(control, [this](Window::Subclass&, Platform::WindowHandle w, uint32_t message,
                                          Platform::WPARAM wparam, Platform::LPARAM lparam) -> Platform::LRESULT {
        // Returning 0 without defSubclassProc keeps a consumed message from reaching the control's
        // own procedure.
        if (messageFilter && messageFilter(w, message, wparam, lparam))
            return 0;
        return Platform::defSubclassProc(w, message, wparam, lparam);
    });
}

// ---- checks ------------------------------------------------------------------------------------

CheckResult validateInteger(const std::wstring& text, int& value, int minimum, int maximum) {
    wchar_t detail[64];
    // The detail shows the range even when the text did not parse; min 0 and max 100 give (0 -
    // 100).
    System::formatTo(detail, 64, L"(%d - %d)", minimum, maximum);
    // An empty text is refused before parseInt is called.
    std::optional<int> read = text.empty() ? std::nullopt : System::parseInt(System::toUtf8(text));
    if (!read)
        return {false, L"値が不正です", detail};
    int parsed = *read;
    // value is written before the range test, so text 120 with the range 0..100 stores 120 and is
    // still refused.
    value = parsed;
    if (parsed < minimum || parsed > maximum)
        return {false, L"値が不正です", detail};
    return {};
}

CheckResult validateNumber(const std::wstring& text, double& value, double minimum, double maximum) {
    // Only spaces are trimmed for the parse. first is npos when the text is empty or all spaces,
    // and that case is refused.
    size_t first = text.find_first_not_of(L' ');
    size_t last = text.find_last_not_of(L' ');
    wchar_t detail[128];
    // %.16lg prints the bounds with up to 16 significant digits and no trailing zeros; 0.5 and 2
    // give (0.5 - 2).
    System::formatTo(detail, 128, L"(%.16lg - %.16lg)", minimum, maximum);
    std::wstring shown = detail;
    // The process locale may write a decimal comma: the message shows points.
    for (wchar_t& c : shown)
        if (c == L',')
            c = L'.';
    std::optional<double> read =
        first == std::wstring::npos ? std::nullopt : System::parseDouble(System::toUtf8(text.substr(first, last - first + 1)));
    if (!read)
        return {false, L"値が不正です", shown};
    double parsed = *read;
    // As with integers, the parsed number is kept even when the range refuses it.
    value = parsed;
    // Not a number lies in no range.
    if (!(parsed >= minimum && parsed <= maximum))
        return {false, L"値が不正です", shown};
    return {};
}

CheckResult validateName(const std::wstring& value) {
    // Any one of these characters refuses the name; an empty name passes.
    if (value.find_first_of(L"\\/:*?\"'<>|%=,.") == std::wstring::npos)
        return {};
    return {false, L"使用できない文字が含まれています", L"  \\ / :*? \"'<>|%=,."};
}

CheckResult validateFolder(const std::wstring& value) {
    if (!value.empty() &&
        (value.front() == L'\\' || value.back() == L'\\' || value.find(L"\\\\") != std::wstring::npos))
        return {false, L"フォーマットが正しくありません", L""};
    // The same character set as validateName, without the backslash.
    if (value.find_first_of(L"/:*?\"'<>|%=,.") == std::wstring::npos)
        return {};
    return {false, L"使用できない文字が含まれています", L"  / :*? \"'<>|%=,."};
}

namespace {

// Shows the refusal under the control and returns ok, so callers can return the result directly.
bool shown(Platform::WindowHandle control, const CheckResult& result) {
    if (!result.ok)
        showUnder(control, result.message, result.detail);
    return result.ok;
}

// The field's text into value; an empty text is refused (tool tip) when the field is required.
bool submitText(Platform::WindowHandle control, bool required, std::wstring& value) {
    // value takes the control text even when that text is then refused as empty.
    value = Platform::controlText(control);
    if (!value.empty() || !required)
        return true;
    showUnder(control, L"必須項目です", L"");
    return false;
}

} // namespace

// The text is read from the control here, so the caller passes only the value to fill.
bool checkInteger(Platform::WindowHandle control, int& value, int minimum, int maximum) {
    return shown(control, validateInteger(Platform::controlText(control), value, minimum, maximum));
}

bool checkNumber(Platform::WindowHandle control, double& value, double minimum, double maximum) {
    return shown(control, validateNumber(Platform::controlText(control), value, minimum, maximum));
}

bool checkName(Platform::WindowHandle control, const std::wstring& value) { return shown(control, validateName(value)); }

bool checkFolder(Platform::WindowHandle control, const std::wstring& value) {
    return shown(control, validateFolder(value));
}

std::wstring formatNumber(double value) {
    std::wstring text = System::toWide(System::formatFixed6(value));
    // Trailing zeros are stripped only when the text holds a point, so the zeros of an integer
    // part stay. 1.500000 becomes 1.5 and 2.000000 becomes 2.
    if (text.find(L'.') != std::wstring::npos) {
        while (!text.empty() && text.back() == L'0')
            text.pop_back();
        if (!text.empty() && text.back() == L'.')
            text.pop_back();
    }
    return text;
}

// ---- text --------------------------------------------------------------------------------------

DialogItemText::DialogItemText(const wchar_t* itemLabel, std::wstring initial, bool isRequired)
    : value(std::move(initial)), required(isRequired) {
    // label keeps the pointer, so the caller's string must outlive the field.
    label = itemLabel;
}

void DialogItemText::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    control = createControl(parent, L"Edit", Platform::WS_BORDER | Platform::WS_TABSTOP | Platform::ES_AUTOHSCROLL,
                            L"", 0, x, y, w, h);
    installFilter();
    // The stored value is loaded after creation; update reloads it the same way.
    Platform::setControlText(control, value);
}

void DialogItemText::update() { Platform::setControlText(control, value); }

bool DialogItemText::submit() { return submitText(control, required, value); }

bool DialogItemNameText::submit() {
    if (!DialogItemText::submit())
        return false;
    // The base submit has already applied the required check and stored the text. The name rule
    // runs only on a non-empty value, so an optional field may stay empty.
    return value.empty() || checkName(control, value);
}

// ---- combo boxes -------------------------------------------------------------------------------

DialogItemComboBox::DialogItemComboBox(const wchar_t* itemLabel, std::wstring initial) : value(std::move(initial)) {
    label = itemLabel;
}

void DialogItemComboBox::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    control = createControl(parent, L"ComboBox",
                            Platform::WS_BORDER | Platform::WS_TABSTOP | Platform::CBS_DROPDOWN | Platform::CBS_AUTOHSCROLL,
                            L"", 0, x, y, w, h);
    installFilter();
    Platform::setControlText(control, value);
    for (const std::wstring& choice : choices)
        Platform::comboAddString(control, choice);
}

// With a choiceProvider the list is rebuilt on each update and replaces choices; without one, the
// list made in create stays.
void DialogItemComboBox::update() {
    if (choiceProvider) {
        choices.clear();
        choiceProvider(choices);
        Platform::comboResetContent(control);
        for (const std::wstring& choice : choices)
            Platform::comboAddString(control, choice);
    }
    // value is written back last, after any rebuild of the list.
    Platform::setControlText(control, value);
}

bool DialogItemComboBox::submit() { return submitText(control, required, value); }

bool DialogItemNameComboBox::submit() {
    if (!DialogItemComboBox::submit())
        return false;
    return value.empty() || checkName(control, value);
}

// Folder paths such as a\b are accepted here, while the name combo box refuses the backslash.
bool DialogItemNameFolderComboBox::submit() {
    if (!DialogItemComboBox::submit())
        return false;
    return value.empty() || checkFolder(control, value);
}

// ---- numbers -----------------------------------------------------------------------------------

DialogItemInteger::DialogItemInteger(const wchar_t* itemLabel, int initial, int low, int high)
    : value(initial), minimum(low), maximum(high) {
    label = itemLabel;
}

void DialogItemInteger::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    uint32_t style = Platform::WS_BORDER | Platform::WS_TABSTOP;
    // ES_NUMBER lets only digits be typed, so it is used only when no negative value is possible.
    // A range such as -10..10 gets a plain edit box, so a minus sign can be entered.
    if (minimum >= 0 && maximum >= 0)
        style |= Platform::ES_NUMBER;
    control = createControl(parent, L"Edit", style, L"", 0, x, y, w, h);
    installFilter();
    // The IME is turned off so that digits are typed directly.
    Platform::setControlIme(control, false);
    // update supplies the initial text, the same way later reloads do.
    update();
}

void DialogItemInteger::update() { Platform::setControlText(control, std::to_wstring(value)); }

// A text that parsed but fell out of range still changes value, so value matches the typed number.
bool DialogItemInteger::submit() { return checkInteger(control, value, minimum, maximum); }

DialogItemNumber::DialogItemNumber(const wchar_t* itemLabel, double initial, double low, double high)
    : value(initial), minimum(low), maximum(high) {
    label = itemLabel;
}

void DialogItemNumber::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    control = createControl(parent, L"Edit", Platform::WS_BORDER | Platform::WS_TABSTOP, L"", 0, x, y, w, h);
    installFilter();
    // formatNumber keeps the shown text short, so 0.25 shows as 0.25 rather than 0.250000.
    Platform::setControlText(control, formatNumber(value));
}

bool DialogItemNumber::submit() { return checkNumber(control, value, minimum, maximum); }

// ---- list box ----------------------------------------------------------------------------------

DialogItemListBox::DialogItemListBox(const wchar_t* itemLabel, int initial) : selected(initial) { label = itemLabel; }

void DialogItemListBox::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    control = createControl(parent, L"ComboBox",
                            Platform::WS_BORDER | Platform::WS_TABSTOP | Platform::CBS_DROPDOWNLIST, L"", 0, x, y, w, h);
    installFilter();
    // Choices are translated only for display; choices and selectItem keep the untranslated text.
    for (const std::wstring& choice : choices)
        Platform::comboAddString(control, Translate::dialogText(choice));
    Platform::comboSetCurSel(control, selected);
}

bool DialogItemListBox::submit() {
    int index = Platform::comboGetCurSel(control);
    // With nothing selected the control reports -1, and the previous index is kept.
    if (index != -1)
        selected = index;
    return true;
}

void DialogItemListBox::addItem(const std::wstring& text) { choices.push_back(text); }

// When choices repeat, the first match wins.
void DialogItemListBox::selectItem(const std::wstring& text) {
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i] == text) {
            selected = static_cast<int>(i);
            return;
        }
}

// ---- static ------------------------------------------------------------------------------------

DialogItemStatic::DialogItemStatic(std::wstring staticText, int size) : iconSize(size), text(std::move(staticText)) {
    label = L" ";
}

void DialogItemStatic::measure(const QFont& font) {
    // A bold static measures with the bold resource font, the same font create sets.
    QFont used = bold ? controlFont(true) : font;
    Platform::Point extent = Platform::textExtent(used, Translate::dialogText(text));
    width = extent.x;
    height = extent.y;
    // A border adds 8 pixels of height.
    if (style & Platform::WS_BORDER)
        height += 8;
    // An icon adds its size plus an 8 pixel gap to the width and raises the height to at least the
    // icon size. Icon 32 with text of 100 by 16 gives 140 by 32.
    if (icon != Platform::StandardIcon::None) {
        width += iconSize + 8;
        height = std::max(height, iconSize);
    }
}

void DialogItemStatic::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    // The icon takes the left iconSize pixels plus the 8 pixel gap. The text control gets the rest
    // of the width, clamped at 0 for narrow slots.
    if (icon != Platform::StandardIcon::None) {
        iconControl = createControl(parent, L"Static", Platform::SS_ICON, L"", 0, x, y, iconSize, iconSize);
        Platform::setStaticIcon(iconControl, icon, iconSize);
        x += iconSize + 8;
        w -= iconSize + 8;
        h = std::max(h, iconSize);
    }
    // SS_CENTERIMAGE centres the text vertically in the row.
    control = createControl(parent, L"Static", style | Platform::SS_CENTERIMAGE, text, 0, x, y, std::max(w, 0), h);
    if (bold)
        Platform::setControlFont(control, controlFont(true));
}

bool DialogItemStatic::submit() { return true; }

void DialogItemStatic::update() {}

// ---- confirm button ----------------------------------------------------------------------------

DialogItemConfirmButton::DialogItemConfirmButton(const wchar_t* confirm, const wchar_t* cancel)
    : confirmText(confirm), cancelText(cancel) {}

void DialogItemConfirmButton::measure(const QFont&) {
    QFont font = controlFont(true);
    Platform::Point cancel = Platform::textExtent(font, Translate::dialogText(cancelText ? cancelText : L""));
    Platform::Point confirm = Platform::textExtent(font, Translate::dialogText(confirmText ? confirmText : L""));
    // Both side slots are as wide as the cancel text plus 32, and the confirm text gets the
    // remainder. With cancel 40 and confirm 200, buttonWidth is 72 and width is 200 + 144 + 32 =
    // 376.
    buttonWidth = cancel.x + 32;
    width = confirm.x + 2 * buttonWidth + 32;
    height = confirm.y + 16;
}

void DialogItemConfirmButton::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    // The confirm button spans from x to w minus two button widths. The cancel button sits at the
    // right edge, leaving one button width empty between them.
    control = createControl(parent, L"Button", Platform::WS_TABSTOP | Platform::BS_VCENTER, confirmText ? confirmText : L"",
                            6, x, y, w - 2 * buttonWidth, h);
    cancelControl = createControl(parent, L"Button", Platform::WS_TABSTOP | Platform::BS_VCENTER,
                                  cancelText ? cancelText : L"", 2, x + w - buttonWidth, y, buttonWidth, h);
    Platform::setControlFont(control, controlFont(true));
    Platform::setControlFont(cancelControl, controlFont(true));
}

// The buttons hold no value, so they never refuse.
bool DialogItemConfirmButton::submit() { return true; }

// ---- margin ------------------------------------------------------------------------------------

void DialogItemMargin::create(Platform::WindowHandle, int, int, int, int) {}

// A margin only reserves its height in the layout. It creates no control, so control stays 0 and
// no notification matches it.
bool DialogItemMargin::submit() { return true; }

} // namespace Dialog
