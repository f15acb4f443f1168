// The shortcut registry on its own: registration against keyboard.ini, the file written back, key
// names, the key retry, and a save that cannot replace the file.

#include "core/ini_file.h"
#include "core/tables.h"
#include "platform/system/file_system.h"
#include "platform/window/input.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "ui/menu/shortcut_service.h"
#include "window/window_hooks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <unordered_map>
#include <vector>

#ifndef KORVEL_SOURCE_DIR
#error "KORVEL_SOURCE_DIR must name the source folder"
#endif

namespace {

using Window::Shortcut;
using Window::ShortcutService;

std::filesystem::path keyboardIni() { return ::Test::appDataDir() / "keyboard.ini"; }

// The text of one keyboard.ini section.
std::string section(int n, const char* name, const char* code) {
    return "[shortcut." + std::to_string(n) + "]\r\nname=" + name + "\r\ncode=" + code + "\r\n";
}

// The key-name table as it was, put back when the test ends.
class KeyNamesKept {
public:
    KeyNamesKept() : saved_(Window::ShortcutKeys::keyNames()) {}
    ~KeyNamesKept() { Window::ShortcutKeys::keyNames() = saved_; }

private:
    std::unordered_map<int, std::wstring> saved_;
};

struct Registration {
    const wchar_t* name;
    int defaultCode;
    int expectedCode;
};

struct RegistrationCase {
    const char* what;
    std::string file; // keyboard.ini before the start; empty: none
    std::vector<Registration> registrations;
    std::string saved; // keyboard.ini after saveFile
    size_t warnings;   // WARN lines while loading
};

TEST(ShortcutTable, RegistrationAgainstKeyboardIniAndTheFileWrittenBack) {
    const RegistrationCase cases[] = {
        {"the media zoom of Edit registers first and keeps Numpad +; Display's zoom gets no key",
         "",
         {{L"編集:メディアを拡大", 0x6B, 0x6B}, {L"表示:ズームイン", 0x6B, 0}, {L"表示:ズームアウト", 0x6D, 0x6D}},
         section(0, "表示:ズームイン", "0"),
         0},
        {"a stored key takes an earlier command's default away",
         section(0, "編集:オブジェクトを複製", "16451"),
         {{L"編集:オブジェクトをコピー", 0x4043, 0}, {L"編集:オブジェクトを複製", 0x4044, 0x4043}},
         section(0, "編集:オブジェクトをコピー", "0") + section(1, "編集:オブジェクトを複製", "16451"),
         0},
        {"a stored key an earlier stored command holds leaves the later default-less",
         section(0, "編集:オブジェクトを複製", "16451"),
         {{L"編集:オブジェクトを複製", 0x4044, 0x4043}, {L"編集:オブジェクトをコピー", 0x4043, 0}},
         section(0, "編集:オブジェクトを複製", "16451") + section(1, "編集:オブジェクトをコピー", "0"),
         0},
        {"sections 0, 1 and 3: the gap ends the file",
         section(0, "編集:A", "112") + section(1, "編集:B", "113") + section(3, "編集:C", "114"),
         {{L"編集:A", 0x41, 112}, {L"編集:B", 0x42, 113}, {L"編集:C", 0x43, 0x43}},
         section(0, "編集:A", "112") + section(1, "編集:B", "113"),
         0},
        {"damaged sections are skipped; the later ones load and are saved again; the first name wins",
         section(0, "編集:A", "112") + "[shortcut.1]\r\nname=編集:B\r\n" + section(2, "編集:C", "x14") +
             section(3, "編集:D", "-8307") + "[shortcut.4]\r\ncode=5\r\n" + section(5, "編集:A", "116"),
         {{L"編集:A", 0x41, 112}, {L"編集:B", 0x42, 0x42}, {L"編集:C", 0x43, 0x43}, {L"編集:D", 0x44, 0x44}},
         section(0, "編集:A", "112"),
         4},
        {"codes that are no key are skipped and the default stays; 0 takes the key away",
         // Ctrl alone, Ctrl+S with a bit no modifier has, a key without a name.
         section(0, "編集:A", "16384") + section(1, "編集:B", "82003") + section(2, "編集:C", "16639") +
             section(3, "編集:D", "0") + section(4, "編集:E", "24645"),
         {{L"編集:A", 0x4041, 0x4041}, {L"編集:B", 0x4053, 0x4053}, {L"編集:C", 0x43, 0x43}, {L"編集:D", 0x44, 0},
          {L"編集:E", 0x45, 0x6045}},
         section(0, "編集:D", "0") + section(1, "編集:E", "24645"),
         3},
        {"an empty first section is the end",
         "[shortcut.0]\r\n" + section(1, "編集:A", "112"),
         {{L"編集:A", 0x41, 0x41}},
         "",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(keyboardIni());
        if (!c.file.empty())
            ::Test::writeFile(keyboardIni(), c.file);
        ::Test::LogRecorder log;
        {
            ShortcutService service;
            const auto warnings = log.withType("WARN");
            EXPECT_EQ(warnings.size(), c.warnings);
            for (const auto& line : warnings)
                EXPECT_NE(line.text.find("shortcut."), std::string::npos) << line.text;
            for (const auto& r : c.registrations)
                Window::windowHooks().registerShortcut(r.name, r.defaultCode, nullptr, 0, 0);
            ASSERT_EQ(service.entries.size(), c.registrations.size());
            for (size_t i = 0; i < c.registrations.size(); ++i)
                EXPECT_EQ(service.entries[i].code, c.registrations[i].expectedCode) << i;
            ASSERT_TRUE(service.saveFile());
            EXPECT_EQ(::Test::readFile(keyboardIni()), c.saved);
            // Saved again without a change: the same bytes.
            ASSERT_TRUE(service.saveFile());
            EXPECT_EQ(::Test::readFile(keyboardIni()), c.saved);
        }
        // The next start reads back what was saved: the same keys.
        ShortcutService again;
        for (const auto& r : c.registrations)
            again.registerShortcut(r.name, r.defaultCode, nullptr, 0, 0);
        for (size_t i = 0; i < c.registrations.size(); ++i)
            EXPECT_EQ(again.entries[i].code, c.registrations[i].expectedCode) << "after restart " << i;
    }
    std::filesystem::remove(keyboardIni());
    // The service's hooks go with it.
    EXPECT_FALSE(Window::windowHooks().registerShortcut);
    EXPECT_FALSE(Window::windowHooks().processShortcutKey);
}

TEST(ShortcutTable, KeyNamesBuiltInFromKeyCodeAndTheShippedOemNames) {
    KeyNamesKept kept;
    // From the built-in names alone: a program run earlier in this process added system.conf's.
    Window::ShortcutKeys::keyNames() = System::Table::keyNames();
    ::Test::LogRecorder log;
    const struct {
        int code;
        const wchar_t* name;
    } builtIn[] = {
        {0x6053, L"Ctrl+Shift+S"}, {0x7026, L"Ctrl+Shift+Alt+↑"}, {0x106B, L"Alt++ (NumPad)"},
        {0x2070, L"Shift+F1"},     {0x405A, L"Ctrl+Z"},           {0, L""},
    };
    for (const auto& k : builtIn)
        EXPECT_EQ(Shortcut::getCodeName(k.code), k.name) << std::hex << k.code;
    EXPECT_TRUE(log.withType("WARN").empty());
    // A key without a name: nothing shown, a WARN line with the whole code.
    EXPECT_EQ(Shortcut::getCodeName(0x40BA), L"");
    auto warnings = log.withType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("invalid shortcut key code. 000040ba"), std::string::npos) << warnings[0].text;

    // [KeyCode]: decimal codes masked to 12 bits, a later line for a code wins, bad lines skipped.
    System::IniFile conf;
    conf.loadMemory("[KeyCode]\n186=;\n4282=Ü\nabc=x\n187=\n65=Ａ\n188=\xff\n");
    Window::ShortcutKeys::readKeyNames(conf.getSection("KeyCode"));
    EXPECT_EQ(Shortcut::getCodeName(0x40BA), L"Ctrl+Ü");
    EXPECT_EQ(Shortcut::getCodeName(0x2041), L"Shift+Ａ");
    EXPECT_EQ(Shortcut::getCodeName(0xBB), L"");
    EXPECT_EQ(Shortcut::getCodeName(0xBC), L"");

    // The shipped system.conf names every OEM key the keyboard gives, each name once in the table.
    Window::ShortcutKeys::keyNames() = System::Table::keyNames();
    System::IniFile shipped;
    shipped.loadFile(std::filesystem::path(KORVEL_SOURCE_DIR "/data/system.conf").wstring().c_str());
    Window::ShortcutKeys::readKeyNames(shipped.getSection("KeyCode"));
    for (int oem : {Platform::VK_OEM_1, Platform::VK_OEM_PLUS, Platform::VK_OEM_COMMA, Platform::VK_OEM_MINUS,
                    Platform::VK_OEM_PERIOD, Platform::VK_OEM_2, Platform::VK_OEM_3, Platform::VK_OEM_4,
                    Platform::VK_OEM_5, Platform::VK_OEM_6, Platform::VK_OEM_7, Platform::VK_OEM_102})
        EXPECT_FALSE(Shortcut::getCodeName(oem).empty()) << std::hex << oem;
    EXPECT_EQ(Shortcut::getCodeName(0x4000 | Platform::VK_OEM_PLUS), L"Ctrl+=");
    std::unordered_map<std::wstring, int> seen;
    for (const auto& [code, name] : Window::ShortcutKeys::keyNames())
        EXPECT_TRUE(seen.emplace(name, code).second) << "two keys named " << ::testing::PrintToString(name);
}

// Holds the modifiers for the life of the object.
class Held {
public:
    explicit Held(std::initializer_list<int> keys) : keys_(keys) {
        for (int k : keys_)
            Platform::setKeyDown(k, true);
    }
    ~Held() {
        for (int k : keys_)
            Platform::setKeyDown(k, false);
    }

private:
    std::vector<int> keys_;
};

TEST(ShortcutTable, KeysRunTheirCommandWithTheRetryAndControlsAskForTheDefault) {
    std::filesystem::remove(keyboardIni());
    // The user moved rename (F2) to Ctrl+R.
    ::Test::writeFile(keyboardIni(), section(0, "編集:名前", "16466"));
    ShortcutService service;
    std::vector<std::string> ran;
    service.registerShortcut(L"編集:削除", 0x2E, [&] { ran.push_back("delete"); }, 0, 0);
    service.registerShortcut(L"編集:分割", 0x53, [&] { ran.push_back("split"); }, 0, 0);
    service.registerShortcut(L"編集:元に戻す", 0x405A, [&] { ran.push_back("undo"); }, 0, 0);
    service.registerShortcut(L"編集:名前", 0x71, [&] { ran.push_back("rename"); }, 0, 0);
    const int Ctrl = Platform::VK_CONTROL, Shift = Platform::VK_SHIFT, Alt = Platform::VK_MENU;
    const struct {
        std::initializer_list<int> held;
        int vk;
        const char* runs; // "" when nothing
        int command;      // what getCommand answers
    } keys[] = {
        {{}, 0x2E, "delete", 0x2E},
        {{Shift}, 0x2E, "delete", 0},   // Shift dropped on the retry; controls get no retry
        {{Alt}, 0x2E, "", 0},           // Alt is kept
        {{Ctrl, Shift}, 'S', "split", 0},
        {{Ctrl, Alt}, 'S', "", 0},
        {{Ctrl}, 'Z', "undo", 0x405A},
        {{Ctrl, Shift}, 'Z', "", 0}, // Z alone has no command
        {{Ctrl}, 'R', "rename", 0x71},
        {{}, 0x71, "", 0},
        {{}, 0, "", 0},
    };
    for (const auto& k : keys) {
        Held held(k.held);
        SCOPED_TRACE(testing::Message() << std::hex << Window::heldShortcutCode(k.vk));
        ran.clear();
        EXPECT_EQ(Window::windowHooks().processShortcutKey(k.vk), *k.runs != 0);
        EXPECT_EQ(ran, *k.runs ? std::vector<std::string>{k.runs} : std::vector<std::string>{});
        EXPECT_EQ(Window::windowHooks().getCommand(k.vk), k.command);
    }
    // A language change drops the entries of menu items; the others stay in order.
    service.entries[1].menu = 7;
    Window::windowHooks().refreshShortcutNames();
    std::vector<std::wstring> names;
    service.forEach([&](Shortcut& entry) { names.push_back(entry.name); });
    EXPECT_EQ(names, (std::vector<std::wstring>{L"編集:削除", L"編集:元に戻す", L"編集:名前"}));
}

TEST(ShortcutTable, AFailedSaveShowsAnErrorAndKeepsTheOldFile) {
    ::Test::ensureUiThread();
    const std::string old = section(0, "編集:A", "112");
    ::Test::writeFile(keyboardIni(), old);
    ShortcutService service;
    service.registerShortcut(L"編集:A", 0x41, nullptr, 0, 0);
    service.entries[0].code = 113;
    ::Test::BoxAnswerer boxes;
    {
        // The rename that puts the new file in place fails, as on a folder that refuses writes.
        auto saved = Platform::AtomicFile::fault;
        Platform::AtomicFile::fault = [](const std::string& target, Platform::AtomicFile::Step step) {
            return target.ends_with("keyboard.ini") && step == Platform::AtomicFile::Step::Rename ? EACCES : 0;
        };
        EXPECT_FALSE(service.saveFile());
        Platform::AtomicFile::fault = saved;
    }
    EXPECT_EQ(::Test::readFile(keyboardIni()), old);
    // A folder that is a file: nothing can be created there.
    ::Test::writeFile(::Test::appDataDir() / "plain", "x");
    service.filePath = (::Test::appDataDir() / "plain" / "keyboard.ini").wstring();
    EXPECT_FALSE(service.saveFile());
    const auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& box : shown)
        EXPECT_EQ(box.request.text, L"ショートカットキーの保存に失敗しました");
    // The same save to the real place goes through.
    service.filePath = keyboardIni().wstring();
    EXPECT_TRUE(service.saveFile());
    EXPECT_EQ(::Test::readFile(keyboardIni()), section(0, "編集:A", "113"));
}

} // namespace
