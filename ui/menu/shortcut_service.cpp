/*
 * Keeps the registry of shortcut entries and answers the window framework's key hooks while it
 * lives. Each registration resolves its key against the codes read from keyboard.ini and the
 * entries already held. Lookups return the first entry in the vector with a code, so registration
 * order decides which command keeps a contested key. A key press adds the held modifiers, finds
 * its entry, and runs the entry either through the menu bar's command table or through its
 * handler.
 */
#include "ui/menu/shortcut_service.h"

#include "core/file_name.h"
#include "core/log.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "edit/undo_service.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "window/dialog/message_box.h"
#include "window/window_hooks.h"
#include "window/window_menu.h"
#include "window/window_mouse.h"
#include "window/window_service.h"

#include <algorithm>
#include <exception>

namespace Window {

namespace {

// Set by the constructor and cleared by the destructor; current() returns it.
ShortcutService* liveService = nullptr;

constexpr wchar_t KeyboardSaveFailed[] = L"ショートカットキーの保存に失敗しました";

} // namespace

// With Ctrl and Shift held, key 0x41 gives 0x6041.
int heldShortcutCode(int vk) {
    int code = vk;
    if (Platform::isKeyDown(Platform::VK_CONTROL))
        code |= ShortcutCtrl;
    if (Platform::isKeyDown(Platform::VK_SHIFT))
        code |= ShortcutShift;
    if (Platform::isKeyDown(Platform::VK_MENU))
        code |= ShortcutAlt;
    return code;
}

ShortcutService::ShortcutService() : filePath(System::FileName::expanded(L"%AppData%/keyboard.ini")) {
    // The key names are completed before loadFile, because readStoredCodes drops any code whose
    // key the table does not yet name.
    if (auto* settings = System::Singleton<Setting::SettingService>::instance())
        ShortcutKeys::readKeyNames(settings->system.keyCode);
    loadFile();
    auto& hooks = windowHooks();
    // The lambdas capture this; the destructor clears every hook, so no hook calls into a
    // destroyed service.
    hooks.processShortcutKey = [this](int vk) { return processKey(vk); };
    hooks.getCommand = [this](int vk) { return getCommand(vk); };
    hooks.registerShortcut = [this](const std::wstring& name, int defaultCode, std::function<void()> handler,
                                    Platform::MenuHandle menu, int id) {
        registerShortcut(name, defaultCode, std::move(handler), menu, id);
    };
    // The menu bar is rebuilt for a new language: its items register again under the new names.
    hooks.refreshShortcutNames = [this] { removeIf([](const Shortcut& entry) { return entry.menu != 0; }); };
    liveService = this;
}

ShortcutService::~ShortcutService() {
    liveService = nullptr;
    auto& hooks = windowHooks();
    hooks.processShortcutKey = nullptr;
    hooks.getCommand = nullptr;
    hooks.registerShortcut = nullptr;
    hooks.refreshShortcutNames = nullptr;
}

ShortcutService* ShortcutService::current() { return liveService; }

void ShortcutService::loadFile() {
    // Cleared first so that a reload replaces the old codes rather than adding to them.
    storedCodes.clear();
    System::IniFile file;
    file.loadFile(filePath.c_str());
    ShortcutKeys::readStoredCodes(file, storedCodes);
}

bool ShortcutService::saveFile() {
    try {
        System::IniFile::Save save(filePath.c_str());
        ShortcutKeys::writeStoredCodes(save, entries);
        save.close();
        return true;
    } catch (const std::exception& e) {
        System::Log::error("Window::ShortcutService::saveFile", "%s", e.what());
        Dialog::showErrorText(KeyboardSaveFailed);
        return false;
    }
}

void ShortcutService::registerShortcut(const std::wstring& name, int defaultCode, std::function<void()> handler,
                                       Platform::MenuHandle menu, int commandId) {
    // Without a stored key, a second registration with a taken default gets 0. A stored 0 means
    // the user removed the key: findByCode(0) is null, so no other entry is changed.
    int code = defaultCode;
    auto stored = storedCodes.find(name);
    if (stored == storedCodes.end()) {
        if (findByCode(defaultCode))
            code = 0; // an earlier command keeps a contested default
    } else {
        code = stored->second;
        if (Shortcut* earlier = findByCode(code))
            earlier->code = 0; // the user's key is taken from whoever had it
    }
    if (menu)
        WindowMenu::setItemShortcutText(menu, commandId, Shortcut::getCodeName(code));
    entries.push_back({name, code, defaultCode, std::move(handler), menu, commandId});
}

Shortcut* ShortcutService::findByCode(int code) {
    if (code == 0)
        return nullptr;
    auto it = std::find_if(entries.begin(), entries.end(), [code](const Shortcut& entry) { return entry.code == code; });
    return it == entries.end() ? nullptr : &*it;
}

bool ShortcutService::processKey(int vk) {
    // With Shift held and an entry only for the bare key, the first lookup (0x2000 plus the key)
    // fails and the second finds the bare key.
    int code = heldShortcutCode(vk);
    Shortcut* entry = findByCode(code);
    if (!entry) {
        // Ctrl and Shift dropped, Alt kept: Shift+S runs S, Alt+S does not.
        code &= ShortcutAlt | ShortcutKeyMask;
        // This happens when vk was 0 and only Ctrl or Shift was held.
        if (code == 0)
            return false;
        entry = findByCode(code);
        if (!entry)
            return false;
    }
    // The mouse press ends before the undo check, so a key pressed during a drag ends the press
    // even when no command runs.
    if (auto* mouse = WindowMouseService::current()) {
        mouse->endPress();
        mouse->applyCursor();
    }
    auto* undo = System::Singleton<Undo::UndoService>::instance();
    // Returning false leaves the key unconsumed.
    if (undo && undo->stepOpen)
        return false;
    // A menu entry runs through the bar's command table, not its handler, and the key counts as
    // handled even with no bar.
    if (entry->menu) {
        const int id = entry->commandId;
        if (auto* bar = WindowService::current())
            bar->runCommand(id);
        return true;
    }
    // The copy keeps the function alive if the vector reallocates or erases this entry while it
    // runs.
    auto handler = entry->handler; // a command may register or remove entries
    if (handler)
        handler();
    return true;
}

int ShortcutService::getCommand(int vk) {
    const Shortcut* entry = findByCode(heldShortcutCode(vk));
    // Returns the default code, not the current one, so callers can compare it with the defaults
    // they know.
    return entry ? entry->defaultCode : 0;
}

void ShortcutService::discardCharMessages() { Platform::discardCharMessages(); }

void ShortcutService::removeIf(const std::function<bool(const Shortcut&)>& predicate) {
    entries.erase(std::remove_if(entries.begin(), entries.end(), predicate), entries.end());
}

void ShortcutService::forEach(const std::function<void(Shortcut&)>& visit) {
    for (Shortcut& entry : entries)
        visit(entry);
}

} // namespace Window
