#pragma once
// The shortcut key dialog: every registered command with its key, a key typed into a row's key cell
// becomes that row's key, the context menu resets one row or all to their default keys, and OK puts
// the keys into the registry, the menu captions and keyboard.ini. UI thread only.

#include "ui/menu/shortcut_keys.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/list_view_item.h"

#include <string>

namespace Dialog {

// A key capture field: the next key pressed with the modifiers held becomes its code; Tab, Enter,
// Esc and the arrows are keys like the others, and no character is typed. A key without a name in
// the key-name table gives no key (0).
class DialogItemKeyCode : public DialogItem {
public:
    DialogItemKeyCode();
    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    bool submit() override { return true; }
    // Shows the code's name.
    void update() override;

    int code = 0;
};

class ShortcutKeyDialog : public DialogTemplate {
public:
    class ShortcutItem : public DialogItemListViewBase::Item {
    public:
        explicit ShortcutItem(Window::Shortcut* entry);
        std::wstring getText(int column) override;
        void beginEdit(int column, DialogItem& editor) override;
        void endEdit(int column, DialogItem& editor) override;
        // The row back at its command's default key.
        void reset();

        Window::Shortcut* command; // shown by name
        Window::Shortcut* target;  // what OK and the resets change
        std::wstring keyText;
        int keyCode;
    };

    ShortcutKeyDialog();
    // Runs the dialog over the registry's entries; true after OK (keyboard.ini then written).
    bool show();

    DialogItemListView<ShortcutItem>* list = nullptr;
};

} // namespace Dialog
