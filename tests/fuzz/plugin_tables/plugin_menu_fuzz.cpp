// Fuzzes the names a generic plug-in hands the host for its menu entries (import, export, layer,
// object and edit menus) and its windows, without loading a module: the input is read as a run of
// registrations, each a kind, a name of any UTF-16 units (unpaired surrogates, line breaks and
// backslashes included) or null, and the key the user then gives the entry. The host keeps a name
// as the registration functions keep it (plugin/entry_name.h) and writes it where it goes:
//  - an entry of a menu whose items take shortcut keys (import and export under "ファイル", edit under
//    "編集") names its key in keyboard.ini as "<menu>:<name>";
//  - a window names its placement section "Window.<name>" of korvel2.ini (a name already taken is
//    refused by its title).
// Checks: every name kept writes both files without an error and reads back the same (the keys of the
// first entry of each name, the placement under its section); every name refused is one that the
// keyboard.ini writer refuses too, so no sound name is turned away.

#include "core/ini_file.h"
#include "core/log.h"
#include "core/text.h"
#include "plugin/entry_name.h"
#include "ui/menu/shortcut_keys.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "plugin menu fuzz check failed: %s\n", what);
    std::abort();
}

// Reads the input front to back; past its end every read gives zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t unit() { return static_cast<uint16_t>(byte() | byte() << 8); }
    bool empty() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

enum Kind { Import, Export, Layer, ObjectMenu, Edit, WindowClient, KindCount };

// The top-level menu whose shortcut names an entry of the kind carries, or null when its items take
// no key (the timeline's popup menus).
const wchar_t* shortcutMenu(int kind) {
    switch (kind) {
    case Import:
    case Export: return L"ファイル";
    case Edit: return L"編集";
    default: return nullptr;
    }
}

// Whether the keyboard.ini writer takes a shortcut of this name, in a file of its own.
bool writable(const std::wstring& name) {
    std::string text;
    try {
        System::IniFile::Save save(text);
        Window::ShortcutKeys::writeStoredCodes(save, {{name, 0x41, 0, nullptr, 0, 0}});
        save.close();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void checkShortcuts(const std::vector<Window::Shortcut>& entries) {
    std::string text;
    try {
        System::IniFile::Save save(text);
        Window::ShortcutKeys::writeStoredCodes(save, entries);
        save.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("keyboard.ini cannot be written with the keys of the entries kept");
    }
    System::IniFile file;
    file.loadMemory(text.data(), text.size());
    std::unordered_map<std::wstring, int> read;
    Window::ShortcutKeys::readStoredCodes(file, read);
    // The first entry of a name given a key wins, as the reader takes the first section of a name.
    std::unordered_map<std::wstring, int> expected;
    for (const auto& entry : entries)
        if (entry.code != entry.defaultCode)
            expected.emplace(entry.name, entry.code);
    if (read != expected) {
        std::fprintf(stderr, "%zu keys written, %zu read back\n", expected.size(), read.size());
        fail("the keys of the entries kept read back otherwise than written");
    }
}

void checkWindows(const std::vector<std::wstring>& names) {
    std::string text;
    try {
        System::IniFile::Save save(text);
        for (size_t i = 0; i < names.size(); ++i) {
            save.writeSection("Window." + System::toUtf8(names[i]));
            save.writeValue(std::string("left"), std::to_string(i));
        }
        save.close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fail("korvel2.ini cannot be written with the placements of the windows kept");
    }
    System::IniFile file;
    file.loadMemory(text.data(), text.size());
    if (file.sectionCount() != names.size())
        fail("the placement sections read back as another number of sections");
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string section = "Window." + System::toUtf8(names[i]);
        const auto ref = file.getSection(section.c_str());
        if (!ref.exists() || ref.findValue("left").text != std::to_string(i))
            fail("a window's placement reads back under another section");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader in(data, size);
    std::vector<Window::Shortcut> shortcuts;
    std::vector<std::wstring> windows;
    std::set<std::wstring> windowTitles;
    for (int n = 0; n < 32 && !in.empty(); ++n) {
        const int kind = in.byte() % KindCount;
        const uint8_t head = in.byte();
        std::u16string units;
        for (int length = head % 24; length > 0; --length) {
            const char16_t c = in.unit();
            units.push_back(c == 0 ? u'?' : c);
        }
        const uint16_t pick = in.unit();
        if (head == 0xFF)
            continue; // a null name: refused before it is read
        const std::wstring name = System::fromUtf16(units.c_str());
        const wchar_t* menu = shortcutMenu(kind);
        if (Plugin::entryNameRefusal(name)) {
            // Refused: a name no keyboard.ini line holds, whatever the menu.
            if (writable(L"編集:" + name))
                fail("a name the files could hold was refused");
            continue;
        }
        if (kind == WindowClient) {
            if (windowTitles.insert(name).second)
                windows.push_back(name);
            continue;
        }
        if (!menu)
            continue;
        // The user's key: one the shortcut dialog offers (a named key with modifiers), or none.
        int code = pick & (Window::ShortcutCtrl | Window::ShortcutShift | Window::ShortcutAlt | Window::ShortcutKeyMask);
        if (!Window::ShortcutKeys::namesKey(code))
            code = 0;
        shortcuts.push_back({std::wstring(menu) + L":" + name, code, 0, nullptr, 0, static_cast<int>(shortcuts.size())});
    }
    checkShortcuts(shortcuts);
    checkWindows(windows);
    return 0;
}
