#pragma once
// The one registry of shortcut keys: menu items (and commands without a menu) register with a
// default key, the user's keys from "%AppData%/keyboard.ini" override the defaults, and a key press
// that no focused control took runs the command of its key. Controls that handle commands themselves
// ask which command a key selects (getCommand) and compare with the default codes they know, so a
// command moved to another key follows it there too.
//
// Made once by the entry function after the window service; while it lives it is the window
// framework's shortcut hooks (Window::WindowHooks). UI thread only.

#include "ui/menu/shortcut_keys.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Window {

class ShortcutService {
public:
    // Completes the key names from system.conf [KeyCode] (when the settings service lives), reads
    // keyboard.ini and installs the hooks.
    ShortcutService();
    ~ShortcutService();
    ShortcutService(const ShortcutService&) = delete;
    ShortcutService& operator=(const ShortcutService&) = delete;

    // The live service, or null.
    static ShortcutService* current();

    // keyboard.ini into storedCodes (see ShortcutKeys::readStoredCodes); a missing file is no keys.
    void loadFile();
    // Writes keyboard.ini from the entries atomically; on a failure an error box says so, the old
    // file stays and false is returned.
    bool saveFile();

    // Adds an entry. A stored key for the name wins and is taken from an earlier entry holding it;
    // without one the default is used unless an earlier entry already has it (then no key). With a
    // menu the item's caption shows the key's name after a tab.
    void registerShortcut(const std::wstring& name, int defaultCode, std::function<void()> handler,
                          Platform::MenuHandle menu, int commandId);
    // The first entry whose code is code; null for 0 or none.
    Shortcut* findByCode(int code);
    // Runs the command of the key with the modifiers held; without one for the whole combination,
    // the key with Alt alone kept. Nothing runs (false) while an undo step is open.
    bool processKey(int vk);
    // The default code of the entry the key with the modifiers held selects; 0 when none.
    int getCommand(int vk);
    // The character of the key being handled is not typed (a control took the key as a command).
    static void discardCharMessages();
    // Removes the entries the predicate picks, keeping the others' order.
    void removeIf(const std::function<bool(const Shortcut&)>& predicate);
    void forEach(const std::function<void(Shortcut&)>& visit);

    // The expanded path of keyboard.ini.
    std::wstring filePath;
    std::vector<Shortcut> entries;
    std::unordered_map<std::wstring, int> storedCodes;
};

// The shortcut code of a key with the modifiers now held.
int heldShortcutCode(int vk);

} // namespace Window
