#pragma once
// Two fields of the settings dialogs: a move amount (whole or decimal seconds, or a whole number of
// frames followed by "f") and a path with a browse button right of it. UI thread only.

#include "window/dialog/dialog_item.h"

#include <string>

namespace Dialog {

// "5", "15", "1.5", "0.25" (seconds) and "5f" (frames); not "f", "1.5f", ".5", "5 f", "-1", "5F".
bool isMoveFrameText(const std::wstring& text);

class DialogItemMoveFrameText : public DialogItemText {
public:
    DialogItemMoveFrameText(const wchar_t* label, std::wstring value) : DialogItemText(label, std::move(value), true) {}
    // Required, then "値が不正です" under the field when the text is no move amount.
    bool submit() override;
};

class DialogItemFile : public DialogItemText {
public:
    using DialogItemText::DialogItemText;
    // Keeps the translated button caption's width + 32 as the button's width.
    void measure(const QFont& font) override;
    // The path field, and touching it on the right the button (buttonId) with the caption.
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    // The open-file dialog over filter from the stored path; a chosen file becomes the value and is
    // shown. A cancelled dialog changes nothing.
    void browse(const std::wstring& filter);

    const wchar_t* buttonCaption = nullptr;
    int buttonWidth = 0;
    int buttonId = 0;
    Platform::WindowHandle buttonControl = 0;
};

} // namespace Dialog
