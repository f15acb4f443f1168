/*
 * Builds and runs the shortcut key dialog from three pieces: a key-capture edit field, list rows
 * that each hold a pending key for one registry entry, and the dialog that wires them together.
 * show() makes one row per entry of the current shortcut service and attaches the capture field as
 * column 1's editor. beginEdit copies a row's pending code into the field and endEdit copies it
 * back, so nothing reaches the registry while the dialog is open. Only after create returns true
 * are the changed pending codes written into their entries and menu captions, and the service then
 * saves its file.
 */
#include "ui/dialogs/shortcut_key_dialog.h"

#include "core/exception.h"
#include "core/translate_service.h"
#include "platform/window/dialog_window.h"
#include "ui/menu/shortcut_service.h"
#include "window/window_menu.h"

#include <memory>

namespace Dialog {

DialogItemKeyCode::DialogItemKeyCode() {
    // The filter returns true to swallow a message and false to let the edit control handle it as
    // well. Key-ups, characters and the context menu are swallowed, so nothing is typed into the
    // field and no edit menu appears.
    messageFilter = [this](Platform::WindowHandle, uint32_t message, Platform::WPARAM wparam, Platform::LPARAM) {
        switch (message) {
        case Platform::WM_SETFOCUS:
            // Empty, so the cue text asks for a key.
            Platform::setControlText(control, L"");
            return false;
        case Platform::WM_KILLFOCUS:
            // Leaving the field puts back the code's name in place of the blank shown on focus.
            update();
            return false;
        case Platform::WM_KEYDOWN:
        case Platform::WM_SYSKEYDOWN: {
            const int vk = static_cast<int>(wparam);
            // A modifier pressed alone sets nothing, so holding Ctrl before the main key keeps the
            // previous code until the main key arrives.
            if (vk == Platform::VK_SHIFT || vk == Platform::VK_CONTROL || vk == Platform::VK_MENU)
                return true;
            const int held = Window::heldShortcutCode(vk);
            const auto& names = Window::ShortcutKeys::keyNames();
            // The key-name table is looked up with the modifier bits masked off, but the stored
            // code keeps them; a key with no name stores 0.
            code = names.count(held & Window::ShortcutKeyMask) ? held : 0;
            update();
            return true;
        }
        case Platform::WM_KEYUP:
        case Platform::WM_SYSKEYUP:
        case Platform::WM_CHAR:
        case Platform::WM_SYSCHAR:
        case Platform::WM_CONTEXTMENU:
            return true;
        default:
            return false;
        }
    };
}

void DialogItemKeyCode::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    control = createControl(parent, L"Edit", Platform::WS_BORDER | Platform::WS_TABSTOP, L"", 0, x, y, w, h);
    Platform::setControlIme(control, false);
    Platform::setEditCueText(control, Translate::dialogText(L"キーを入力してください"));
    // The filter is installed only once the control exists, and update then shows the name of
    // whatever code the field already holds.
    installFilter();
    update();
}

void DialogItemKeyCode::update() { Platform::setControlText(control, Window::Shortcut::getCodeName(code)); }

// ---- the dialog --------------------------------------------------------------------------------

ShortcutKeyDialog::ShortcutItem::ShortcutItem(Window::Shortcut* entry)
    : command(entry), target(entry), keyText(Window::Shortcut::getCodeName(entry->code)), keyCode(entry->code) {}

// Column 0 shows the entry's name and column 1 the pending key's name; any other column is blank.
std::wstring ShortcutKeyDialog::ShortcutItem::getText(int column) {
    if (column == 0)
        return command->name;
    return column == 1 ? keyText : std::wstring();
}

void ShortcutKeyDialog::ShortcutItem::beginEdit(int column, DialogItem& editor) {
    // The cast relies on the column-1 editor being the DialogItemKeyCode that show() attaches.
    if (column == 1)
        static_cast<DialogItemKeyCode&>(editor).code = keyCode;
}

void ShortcutKeyDialog::ShortcutItem::endEdit(int column, DialogItem& editor) {
    if (column != 1)
        return;
    keyCode = static_cast<DialogItemKeyCode&>(editor).code;
    // keyText is refreshed together with keyCode, so getText only returns the stored text and
    // never formats it.
    keyText = Window::Shortcut::getCodeName(keyCode);
}

void ShortcutKeyDialog::ShortcutItem::reset() {
    // A reset changes only the pending code; the registry entry keeps its code until OK.
    keyCode = target->defaultCode;
    keyText = Window::Shortcut::getCodeName(keyCode);
}

ShortcutKeyDialog::ShortcutKeyDialog() { title = L"ショートカットキーの設定"; }

bool ShortcutKeyDialog::show() {
    auto* service = Window::ShortcutService::current();
    if (!service)
        return false;
    auto field = std::make_unique<DialogItemListView<ShortcutItem>>(600, false);
    field->addColumn(L"操作", 400);
    field->addColumn(L"ショートカットキー", 200, std::make_unique<DialogItemKeyCode>());
    for (Window::Shortcut& entry : service->entries)
        field->rows.push_back(std::make_unique<ShortcutItem>(&entry));
    // addItem takes ownership of the list view; list keeps a raw pointer to it, and the menu
    // lambdas capture that pointer as rows.
    list = addItem(std::move(field));
    auto* rows = list;
    list->menu.insertItem(L"ショートカットキーを標準に戻す", [rows] {
        // contextItem is the row the menu was opened on; when the cast yields null the action does
        // nothing.
        if (auto* row = dynamic_cast<ShortcutItem*>(rows->contextItem)) {
            row->reset();
            rows->update();
        }
    });
    list->menu.insertSeparator();
    list->menu.insertItem(L"全てのショートカットキーを標準に戻す", [rows] {
        for (size_t i = 0; i < rows->rows.size(); ++i)
            rows->row(i)->reset();
        rows->update();
    });
    // When create returns false, nothing is applied and nothing is saved.
    if (!create(600))
        return false;
    for (size_t i = 0; i < list->rows.size(); ++i) {
        auto* row = dynamic_cast<ShortcutItem*>(list->rows[i].get());
        if (!row)
            throw System::makeException("Dialog::ShortcutKeyDialog::show", "invalid item class.");
        Window::Shortcut& entry = *row->target;
        // Unchanged rows are skipped, so their menu captions are left alone; the file is still
        // saved even when no row changed.
        if (row->keyCode == entry.code)
            continue;
        entry.code = row->keyCode;
        // An entry without a menu item only gets its new code.
        if (entry.menu)
            Window::WindowMenu::setItemShortcutText(entry.menu, entry.commandId, Window::Shortcut::getCodeName(entry.code));
    }
    service->saveFile();
    return true;
}

} // namespace Dialog
