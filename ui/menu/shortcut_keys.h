#pragma once
// Shortcut codes, the key-name table and the text of keyboard.ini: what the shortcut key service and
// its dialog share, without any window code (the ini fuzz target builds this file alone).
//
// A shortcut code holds a virtual-key code in its low 12 bits plus 0x1000 for Alt, 0x2000 for Shift
// and 0x4000 for Ctrl; 0 is no key. UI thread only (the key-name table is not locked).

#include "core/ini_file.h"
#include "platform/window/menu.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Window {

inline constexpr int ShortcutAlt = 0x1000;
inline constexpr int ShortcutShift = 0x2000;
inline constexpr int ShortcutCtrl = 0x4000;
inline constexpr int ShortcutKeyMask = 0xFFF;

// One registered command.
struct Shortcut {
    std::wstring name;  // translated top-level menu caption, ":" and the item caption
    int code = 0;       // the key now assigned
    int defaultCode = 0; // the key given at registration; controls compare against it
    std::function<void()> handler; // run by a key when there is no menu
    Platform::MenuHandle menu = 0;
    int commandId = 0; // the item's command in the menu bar's table (with a menu only)

    // "Ctrl+", "Shift+", "Alt+" (in that order) and the key's name; "" for 0. A code whose key has no
    // name gives "" and a WARN line.
    static std::wstring getCodeName(int code);
};

namespace ShortcutKeys {

// The program's key names by 12-bit code: the built-in names, completed by system.conf [KeyCode].
// References to the names stay valid while their code is not named again.
std::unordered_map<int, std::wstring>& keyNames();

// Names keys from [KeyCode] lines "<decimal code>=<UTF-8 name>" (the code masked to 12 bits); a line
// whose key is not a decimal number or whose name is empty or not UTF-8 is skipped. A later line for
// the same code wins.
void readKeyNames(const System::IniFile::SectionRef& section);

// Whether a code is 0 (no key) or a key of the key-name table with any of the three modifiers.
bool namesKey(int code);

// Reads keyboard.ini's sections "shortcut.0", "shortcut.1", ... up to the first missing or empty
// one: name -> code, the first section of a name winning. A damaged section (name or code missing
// or unreadable, or a code that is no key) is skipped with a WARN line naming the file, the section
// and the name, so its command keeps its default key; the sections after it still count. The key
// names are those of the table when it is read.
void readStoredCodes(System::IniFile& file, std::unordered_map<std::wstring, int>& codes);

// Writes one section per entry whose code differs from its default, numbered from 0.
void writeStoredCodes(System::IniFile::Save& save, const std::vector<Shortcut>& entries);

} // namespace ShortcutKeys

} // namespace Window
