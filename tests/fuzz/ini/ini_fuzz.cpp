// Fuzzes the ini reader and checks the writer's promise: whatever the reader makes of any input is
// writable, and the written text reads back to the same document and the same text. The input is also
// read as a file (loadFile, with and without CP932 lines), saved with saveFile, with the streaming
// writer and by the auto-save of a destroyed document, and each file is read back. The shortcut keys'
// readers take the same document: keyboard.ini's codes write and read back to the same codes, and
// [KeyCode] names keys without leaving the 12-bit codes. The media explorer's bookmarks read from
// the input write to explorer.ini text that reads back to the same list.

#include "core/ini_file.h"
#include "core/log.h"
#include "platform/system/codepage.h"
#include "ui/menu/shortcut_keys.h"
#include "ui/panels/explorer_bookmarks.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::string dump(const System::IniFile& ini) {
    std::string out;
    for (const auto& [name, section] : ini) {
        out += name;
        out += '\x01';
        for (const auto& [key, value] : section) {
            out += key;
            out += '\x02';
            out += value.text;
            out += '\x03';
        }
    }
    return out;
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "ini fuzz check failed: %s\n", what);
    std::abort();
}

std::filesystem::path folder;

std::wstring pathOf(const char* name) { return (folder / name).wstring(); }

std::string readBytes(const char* name) {
    std::ifstream in(folder / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The input read by index gives what it gave read whole: the same warnings, sections, keys, values,
// lines and text size, in any order of asking and again after the sections are dropped.
void checkIndexed(const System::IniFile& whole) {
    std::vector<std::string> wholeLog, indexedLog;
    const auto saved = System::Log::sink;
    std::vector<std::string>* into = &wholeLog;
    System::Log::sink = [&](const System::Log::Type&, const char* tag, const char* text) {
        into->push_back(std::string(tag) + text);
    };
    System::IniFile again;
    again.loadFile(pathOf("input.ini").c_str());
    into = &indexedLog;
    System::IniFile indexed;
    indexed.indexFile(pathOf("input.ini").c_str());
    System::Log::sink = saved;
    if (indexedLog != wholeLog)
        fail("an indexed file warns unlike the file read whole");
    if (indexed.sectionCount() != whole.sectionCount() || indexed.textSize() != whole.textSize())
        fail("an indexed file counts other sections or text");
    for (int pass = 0; pass < 2; ++pass) {
        std::string got, want;
        for (const auto& [name, section] : whole) {
            want += name + '\x01';
            for (const auto& [key, value] : section)
                want += key + '\x02' + value.text + '\x03' + std::to_string(value.line);
            auto ref = indexed.getSection(name.c_str());
            got += name + '\x01';
            for (const auto& [key, value] : *ref.section)
                got += key + '\x02' + value.text + '\x03' + std::to_string(value.line);
            if (pass == 1)
                indexed.dropSections(); // one section at a time, as the project reader asks
        }
        if (got != want)
            fail("an indexed file reads other sections");
        indexed.dropSections();
    }
}

// Reads the input as a file, writes it the three ways and reads each back.
void checkFiles(const uint8_t* data, size_t size, const std::string& text) {
    {
        std::ofstream out(folder / "input.ini", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const bool ansi = size > 0 && data[0] == 'A';
    System::IniFile file;
    file.loadFile(pathOf("input.ini").c_str(), false, ansi);
    if (!ansi && file.toText() != text)
        fail("a file reads unlike the same bytes in memory");
    const std::string expected = file.toText();
    if (!ansi)
        checkIndexed(file);

    try {
        file.saveFile(pathOf("saved.ini").c_str());
        System::IniFile::Save save(pathOf("streamed.ini").c_str());
        for (const auto& [name, section] : file) {
            save.writeSection(name);
            for (const auto& [key, value] : section)
                save.writeValue(key, value.text);
        }
        save.close();
    } catch (const std::exception&) {
        fail("a writer refused what the reader produced");
    }
    {
        System::IniFile automatic;
        automatic.loadFile(pathOf("input.ini").c_str(), false, ansi);
        automatic.path = pathOf("auto.ini");
        automatic.autoSave = true;
    }
    for (const char* name : {"saved.ini", "streamed.ini", "auto.ini"}) {
        if (readBytes(name) != expected)
            fail("a saved file holds other bytes than the text");
        System::IniFile back;
        back.loadFile(pathOf(name).c_str());
        if (dump(back) != dump(file))
            fail("a saved file reads back to another document");
    }
}

void checkShortcutKeys(System::IniFile& ini) {
    std::unordered_map<std::wstring, int> codes;
    Window::ShortcutKeys::readStoredCodes(ini, codes);
    std::vector<Window::Shortcut> entries;
    for (const auto& [name, code] : codes)
        entries.push_back({name, code, code ^ 1, nullptr, 0, 0}); // every code differs from its default
    std::string written;
    try {
        System::IniFile::Save save(written);
        Window::ShortcutKeys::writeStoredCodes(save, entries);
        save.close();
    } catch (const std::exception&) {
        fail("keyboard.ini's writer refused codes its reader produced");
    }
    System::IniFile file;
    file.loadMemory(written.data(), written.size());
    std::unordered_map<std::wstring, int> back;
    Window::ShortcutKeys::readStoredCodes(file, back);
    if (back != codes)
        fail("keyboard.ini reads back to other codes");

    Window::ShortcutKeys::readKeyNames(ini.getSection("KeyCode"));
    for (const auto& [code, name] : Window::ShortcutKeys::keyNames())
        if (code < 0 || code > Window::ShortcutKeyMask)
            fail("a key name outside the 12-bit codes");
    for (const auto& [name, code] : codes)
        (void)Window::Shortcut::getCodeName(code);
}

void checkExplorerBookmarks(const char* text, size_t size) {
    const auto list = Component::ExplorerBookmarkFile::parse(text, size);
    std::string written;
    try {
        written = Component::ExplorerBookmarkFile::toText(list);
    } catch (const std::exception&) {
        fail("explorer.ini's writer refused bookmarks its reader produced");
    }
    if (Component::ExplorerBookmarkFile::parse(written.data(), written.size()) != list)
        fail("explorer.ini reads back to other bookmarks");
    Component::ExplorerBookmarkList sorted;
    sorted.items = list;
    sorted.sortByName();
    if (sorted.items.size() != list.size())
        fail("sorting changed the number of bookmarks");
    for (const auto& bookmark : list)
        if (Component::proposeBookmarkName(bookmark.path).size() > bookmark.path.size())
            fail("a name offered longer than its path");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Warnings of illegal lines are expected by the thousand; skip their formatting.
    System::Log::sink = [](const System::Log::Type&, const char*, const char*) {};
    char pattern[] = "/tmp/korvel-ini-fuzz-XXXXXX";
    folder = mkdtemp(pattern);
    setenv("KORVEL2_APPDATA", folder.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    System::IniFile ini;
    ini.loadMemory(text, size);

    std::string written;
    try {
        written = ini.toText();
    } catch (const std::exception&) {
        fail("the writer refused what the reader produced");
    }
    System::IniFile again;
    again.loadMemory(written.data(), written.size());
    if (dump(again) != dump(ini))
        fail("the written text reads back to another document");
    if (again.toText() != written)
        fail("writing is not stable");
    checkFiles(data, size, written);
    checkShortcutKeys(ini);
    checkExplorerBookmarks(text, size);

    // Conversions and error texts of every value must not crash.
    for (const auto& [name, section] : ini) {
        for (const auto& [key, value] : section) {
            try {
                (void)value.toInt(0);
            } catch (const std::exception&) {
            }
            try {
                (void)value.toDouble();
            } catch (const std::exception&) {
            }
            try {
                (void)value.toRGBA();
            } catch (const std::exception&) {
            }
            for (const auto& piece : value.split(",;"))
                (void)piece.getPlaceText();
        }
    }
    if (size > 0 && data[0] == 'A')
        (void)Platform::decodeCp932(text + 1, size - 1);
    return 0;
}
