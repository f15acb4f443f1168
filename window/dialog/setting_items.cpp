/*
 * Checks and builds two settings fields. The move-amount field refuses, with a tooltip under its
 * control, any text that isMoveFrameText rejects. The file field sizes its button from the
 * caption, creates an edit control with that button beside it, and takes its value from the
 * open-file dialog.
 */
#include "window/dialog/setting_items.h"

#include "core/translate_service.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/file_dialog.h"
#include "window/tool_tips.h"

namespace Dialog {

namespace {

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

} // namespace

bool isMoveFrameText(const std::wstring& text) {
    // digits, then nothing, "f", or "." and digits (a second run of digits joins the first).
    size_t i = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i == 0)
        return false;
    if (i == text.size())
        return true;
    if (text[i] == L'f')
        return i + 1 == text.size();
    if (text[i] != L'.')
        return false;
    // Worked: for "1.5" the first run stops at i = 1 and fraction becomes 2; the second run ends
    // at 3, and 3 > 2 with 3 equal to the size gives true. For "1." the run stops at i = fraction,
    // so it fails.
    size_t fraction = ++i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i > fraction && i == text.size();
}

bool DialogItemMoveFrameText::submit() {
    // The base field's own check comes first, so a value it refuses is never tested as a move
    // amount.
    if (!DialogItemText::submit())
        return false;
    if (isMoveFrameText(value))
        return true;
    Window::ToolTips::showUnderControl(Platform::controlScreenRect(control), L"値が不正です", L"");
    return false;
}

void DialogItemFile::measure(const QFont& font) {
    buttonWidth = Platform::textExtent(font, Translate::dialogText(buttonCaption ? buttonCaption : L"")).x + 32;
}

void DialogItemFile::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    // Clamped so that a field narrower than the button is 0 wide rather than negative.
    const int fieldWidth = std::max(w - buttonWidth, 0);
    control = createControl(parent, L"Edit", Platform::WS_BORDER | Platform::WS_TABSTOP | Platform::ES_AUTOHSCROLL, L"", 0,
                            x, y, fieldWidth, h);
    installFilter();
    Platform::setControlText(control, value);
    buttonControl = createControl(parent, L"Button", Platform::WS_TABSTOP | Platform::BS_VCENTER,
                                  buttonCaption ? buttonCaption : L"", buttonId, x + fieldWidth, y, buttonWidth, h);
}

void DialogItemFile::browse(const std::wstring& filter) {
    std::wstring path = value;
    if (!showOpenFileDialog(path, filter))
        return;
    value = path;
    Platform::setControlText(control, value);
}

DialogItemMoveFrameText* DialogTemplate::addMoveFrameText(const wchar_t* label, const std::wstring& text) {
    return addItem(std::make_unique<DialogItemMoveFrameText>(label, text));
}

} // namespace Dialog
