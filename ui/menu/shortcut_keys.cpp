/*
 * Converts between shortcut codes and text. getCodeName and namesKey read the key-name table,
 * which readKeyNames completes from an ini section. readStoredCodes and writeStoredCodes move the
 * user's changed keys between keyboard.ini and memory. The table must be complete before stored
 * codes are read, because namesKey rejects any key it does not name at that moment.
 */
#include "ui/menu/shortcut_keys.h"

#include "core/log.h"
#include "core/tables.h"
#include "core/text.h"

#include <cstdio>
#include <exception>

namespace Window {

std::wstring Shortcut::getCodeName(int code) {
    std::wstring text;
    if (code & ShortcutCtrl)
        text += L"Ctrl+";
    if (code & ShortcutShift)
        text += L"Shift+";
    if (code & ShortcutAlt)
        text += L"Alt+";
    const auto& names = ShortcutKeys::keyNames();
    // The lookup drops the modifier bits. On failure the prefixes already built are dropped too,
    // and the result is empty.
    auto it = names.find(code & ShortcutKeyMask);
    if (it == names.end()) {
        System::Log::warn("Window::Shortcut::getCodeName", "invalid shortcut key code. %08x", static_cast<unsigned>(code));
        return {};
    }
    return text + it->second;
}

namespace ShortcutKeys {

std::unordered_map<int, std::wstring>& keyNames() {
    // The built-in table is copied once on the first call, and readKeyNames changes this copy.
    static std::unordered_map<int, std::wstring> names = System::Table::keyNames();
    return names;
}

void readKeyNames(const System::IniFile::SectionRef& section) {
    if (!section.exists())
        return;
    auto& names = keyNames();
    for (const auto& [key, value] : *section.section) {
        // The code is masked before it is stored: a line "4177" (0x1051) names key 0x051, which is
        // 81.
        const auto code = System::parseInt(key);
        if (!code || value.text.empty() || !System::isValidUtf8(value.text.data(), value.text.size()))
            continue;
        names[*code & ShortcutKeyMask] = System::toWide(value.text);
    }
}

bool namesKey(int code) {
    if (code == 0)
        return true;
    // ~0x7FFF leaves bit 15 and above, so any higher bit or a negative code is rejected.
    if (code & ~(ShortcutCtrl | ShortcutShift | ShortcutAlt | ShortcutKeyMask))
        return false;
    const int key = code & ShortcutKeyMask;
    // A modifier with no key, such as 0x4000 alone, is rejected.
    return key != 0 && keyNames().contains(key);
}

void readStoredCodes(System::IniFile& file, std::unordered_map<std::wstring, int>& codes) {
    for (int n = 0;; ++n) {
        const auto section = file.getSection("shortcut", n);
        if (!section.exists() || section.section->empty())
            return;
        try {
            // A missing or unreadable name or code throws from here or from the conversions below,
            // and the catch skips just this section.
            const auto& nameValue = section.getValue("name");
            const std::wstring name = nameValue.toString();
            if (!System::isValidUtf8(nameValue.text.data(), nameValue.text.size())) {
                System::Log::warn("Window::ShortcutService::loadFile", "shortcut.%d skipped: name is not UTF-8", n);
                continue;
            }
            const int code = section.getValue("code").toInt();
            if (!namesKey(code)) {
                // Taken, it would leave the command without its key and nothing to show for it.
                System::Log::warn("Window::ShortcutService::loadFile",
                                  L"%ls: shortcut.%d (%ls) skipped: code %d is no key; the default key stays",
                                  file.path.c_str(), n, name.c_str(), code);
                continue;
            }
            // emplace does not overwrite, so a later section with the same name is ignored.
            codes.emplace(name, code);
        } catch (const std::exception& e) {
            System::Log::warn("Window::ShortcutService::loadFile", "shortcut.%d skipped: %s", n, e.what());
        }
    }
}

void writeStoredCodes(System::IniFile::Save& save, const std::vector<Shortcut>& entries) {
    int n = 0;
    for (const Shortcut& entry : entries) {
        // Entries still on their default are not written, so a default changed later in the code
        // applies to them.
        if (entry.code == entry.defaultCode)
            continue;
        char section[32];
        // n counts only the sections written, so the numbers have no gap. readStoredCodes stops at
        // the first missing number, so a gap would hide the sections after it.
        std::snprintf(section, sizeof section, "%s.%d", "shortcut", n++);
        save.writeSection(section);
        save.writeValue(std::string("name"), System::toUtf8(entry.name));
        save.writeValue(std::string("code"), std::to_string(entry.code));
    }
}

} // namespace ShortcutKeys

} // namespace Window
