/*
 * Tests Translate::TranslateService, which loads Language/<name>.kvl2 from the app data folder
 * into tables for messages, menus, effects and dialogs, and the free lookup helpers built on those
 * tables. Each test writes the files it needs and then builds the settings singleton before the
 * translation singleton, because the service cannot be built without settings. The language comes
 * from Language in the settings' [Translate] section. When that key is absent, the service picks a
 * language from the locale and saves its choice. Translate::enabled is a global switch that
 * follows whether a language is selected. registerLanguageFile copies a file in, selects it and
 * calls the interface hooks in a fixed order.
 */
#include "core/exception.h"
#include "core/ini_file.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/translate_service.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Settings = System::Singleton<Setting::SettingService>;
using Translation = System::Singleton<Translate::TranslateService>;

// Language files sit in the Language folder under the app data folder, one per language, with the
// extension .kvl2.
void writeLanguage(const std::string& name, const std::string& text) {
    ::Test::writeFile(::Test::appDataDir() / "Language" / name, text);
}

void setSettings(const std::string& text) {
    ::Test::writeFile(::Test::appDataDir() / "korvel2.ini", text);
}

// Reads the saved settings back from disk. "<absent>" tells a missing key apart from an empty
// value.
std::string savedLanguage() {
    System::IniFile saved;
    saved.loadFile((::Test::appDataDir() / "korvel2.ini").wstring().c_str());
    const auto* value = saved.getSection("Translate").section->find("Language");
    return value ? value->text : "<absent>";
}

// The interface language named by LANG alone, for the life of the object.
class UiLanguage {
public:
    // Members are built in declaration order, so LANGUAGE, LC_ALL and LC_MESSAGES are cleared
    // before LANG is set. Without them, only LANG decides the locale.
    explicit UiLanguage(const char* locale) : lang_("LANG", locale) {}

private:
    ::Test::ScopedEnv language_{"LANGUAGE", nullptr}, lcAll_{"LC_ALL", nullptr}, lcMessages_{"LC_MESSAGES", nullptr};
    ::Test::ScopedEnv lang_;
};

TEST(Translate, LookupFromALanguageFile) {
    // Keys and values are UTF-8; "\n" (backslash, n) is a line break on both sides.
    writeLanguage("en.kvl2", "[Message]\n"
                             "保存しました=Saved\n"
                             "一行目\\n二行目=first\\nsecond\n"
                             "空=\n"
                             "[Menu]\n"
                             "ファイル=File\n"
                             "[Effect]\n"
                             "ぼかし=Blur\n"
                             "[Other]\n"
                             "ファイル=ignored\n");
    // The service reads the language from the settings at construction, so the settings file and
    // the Settings holder must come first.
    setSettings("[Translate]\nLanguage=en\n");
    Settings settings;
    Translation translation;
    auto& t = *Translation::instance();
    ASSERT_TRUE(Translate::enabled);
    EXPECT_EQ(t.language, L"en");
    struct Case {
        const Translate::Table* table;
        const wchar_t* source;
        std::wstring expected;
    };
    // Each case names the table to search. The same source text in a different section or table
    // stays untranslated.
    const Case cases[] = {
        {&t.message, L"保存しました", L"Saved"},
        {&t.message, L"一行目\n二行目", L"first\nsecond"},
        {&t.message, L"空", L"空"},             // an empty translation keeps the source
        {&t.message, L"ファイル", L"ファイル"}, // another section's entry
        {&t.menu, L"ファイル", L"File"},
        {&t.effect, L"ぼかし", L"Blur"},
        {&t.dialog, L"ファイル", L"ファイル"},
        {&t.message, L"一行目\\n二行目", L"一行目\\n二行目"}, // only the decoded text is a key
    };
    for (const auto& c : cases)
        EXPECT_EQ(Translate::lookupText(*c.table, c.source), c.expected) << c.source;
    // A null source gives null back rather than an empty string.
    EXPECT_EQ(Translate::lookupText(t.message, nullptr), nullptr);
    const wchar_t* untranslated = L"未登録";
    EXPECT_EQ(Translate::lookupText(t.message, untranslated), untranslated); // the caller's own text
    EXPECT_EQ(t.getMenuText(L"ファイル"), L"File");
    EXPECT_EQ(Translate::menuText(L"ファイル"), L"File");
    EXPECT_EQ(Translate::effectText(L"ぼかし"), L"Blur");
    // The text has an entry only in the Effect section, so a message lookup returns the source
    // unchanged.
    EXPECT_EQ(Translate::messageText(L"ぼかし"), L"ぼかし");
}

TEST(Translate, EmptyLanguageTranslatesNothing) {
    writeLanguage("en.kvl2", "[Menu]\nファイル=File\n");
    // An empty saved value counts as a choice of no language. No automatic pick happens, and
    // translation stays off even though en.kvl2 exists.
    setSettings("[Translate]\nLanguage=\n");
    Settings settings;
    Translation translation;
    EXPECT_FALSE(Translate::enabled);
    EXPECT_EQ(Translation::instance()->getMenuText(L"ファイル"), L"ファイル");
    EXPECT_EQ(Translate::menuText(L"ファイル"), L"ファイル");
}

TEST(Translate, AutomaticChoiceOnJapaneseInterfaceChoosesNothingOnce) {
    writeLanguage("en.kvl2", "[Menu]\nファイル=File\n");
    writeLanguage("de.kvl2", "[Menu]\nファイル=Datei\n");
    // With a Japanese locale, the automatic choice selects no file.
    UiLanguage japanese("ja_JP.UTF-8");
    {
        Settings settings;
        Translation translation;
        EXPECT_FALSE(Translate::enabled);
        EXPECT_EQ(Translation::instance()->language, L"");
    }
    EXPECT_EQ(savedLanguage(), ""); // saved empty, so the next start does not choose again
    // On the second start the locale is English, but the saved empty value blocks a new choice, so
    // translation stays off although files exist.
    UiLanguage english("en_US.UTF-8");
    Settings settings;
    Translation translation;
    EXPECT_FALSE(Translate::enabled);
    EXPECT_EQ(Translation::instance()->language, L"");
}

TEST(Translate, AutomaticChoiceOnOtherInterfaceTakesTheFirstLanguageFile) {
    // fr.kvl2 is written first, yet de is chosen.
    writeLanguage("fr.kvl2", "[Menu]\nファイル=Fichier\n");
    writeLanguage("de.kvl2", "[Menu]\nファイル=Datei\n");
    UiLanguage english("en_US.UTF-8");
    {
        Settings settings;
        Translation translation;
        EXPECT_TRUE(Translate::enabled);
        EXPECT_EQ(Translation::instance()->language, L"de"); // listings are sorted by name
        EXPECT_EQ(Translation::instance()->getMenuText(L"ファイル"), L"Datei");
    }
    // Once both singletons are gone, the automatic choice is found in the settings file.
    EXPECT_EQ(savedLanguage(), "de");
}

TEST(Translate, AutomaticChoiceWithoutLanguageFiles) {
    UiLanguage english("en_US.UTF-8");
    Settings settings;
    Translation translation;
    EXPECT_FALSE(Translate::enabled);
    // With no language files, the list holds only "Default" and translation stays off.
    EXPECT_EQ(Translation::instance()->getLanguageList(), (std::vector<std::wstring>{L"Default"}));
}

TEST(Translate, LanguageListIsDefaultThenLanguageFilesByName) {
    writeLanguage("zh.kvl2", "");
    writeLanguage("en.kvl2", "");
    // Only .kvl2 files directly inside the Language folder count. The .txt file, the .kvl file and
    // the file in a subfolder are all left out.
    writeLanguage("notes.txt", "");
    writeLanguage("old.kvl", "");
    writeLanguage("sub/in.kvl2", "");
    setSettings("[Translate]\nLanguage=\n");
    Settings settings;
    Translation translation;
    EXPECT_EQ(Translation::instance()->getLanguageList(),
              (std::vector<std::wstring>{L"Default", L"en", L"zh"}));
}

TEST(Translate, MissingLanguageFileLeavesEmptyTablesSwitchedOn) {
    // The named file does not exist, yet enabled is on. The tables are empty, so lookups return
    // the source.
    setSettings("[Translate]\nLanguage=gone\n");
    Settings settings;
    Translation translation;
    EXPECT_TRUE(Translate::enabled);
    EXPECT_TRUE(Translation::instance()->menu.empty());
    EXPECT_EQ(Translate::menuText(L"ファイル"), L"ファイル");
}

TEST(Translate, RegisterLanguageFileInstallsSelectsAndRebuilds) {
    ::Test::TempDir outside;
    ::Test::writeFile(outside / "es.kvl2", "[Message]\n言語ファイルを設定しました=Idioma establecido\n"
                                           "[Menu]\nファイル=Archivo\n");
    writeLanguage("es.kvl2", "[Menu]\nファイル=old\n"); // replaced
    setSettings("[Translate]\nLanguage=\n");
    std::vector<std::wstring> calls;
    auto& hooks = Translate::interfaceHooks();
    // Each hook records the menu text it sees. The order and the "Archivo" values show the tables
    // were rebuilt before the first hook ran.
    hooks.rebuildMenus = [&] { calls.push_back(L"menus:" + Translate::menuText(L"ファイル")); };
    hooks.updateWindowTexts = [&] { calls.push_back(L"texts:" + Translate::menuText(L"ファイル")); };
    hooks.updateLayout = [&] { calls.push_back(L"layout"); };
    hooks.refreshWindows = [&] { calls.push_back(L"windows"); };
    hooks.showInformation = [&](const std::wstring& text) { calls.push_back(L"box:" + text); };
    {
        Settings settings;
        Translation translation;
        auto& t = *Translation::instance();
        // Copying from outside replaces the older es.kvl2 already in the Language folder.
        t.registerLanguageFile((outside / "es.kvl2").wstring());
        EXPECT_EQ(t.language, L"es");
        EXPECT_TRUE(Translate::enabled);
        // The information box text is the new file's Message translation, so the confirmation is
        // looked up in the newly loaded tables.
        EXPECT_EQ(calls, (std::vector<std::wstring>{L"menus:Archivo", L"texts:Archivo", L"layout", L"windows",
                                                    L"box:Idioma establecido"}));
        EXPECT_EQ(::Test::readFile(::Test::appDataDir() / "Language" / "es.kvl2"),
                  ::Test::readFile(outside / "es.kvl2"));

        // A file that cannot be copied changes nothing.
        calls.clear();
        // A failed copy throws before the language, hooks or folder change.
        EXPECT_THROW(t.registerLanguageFile((outside / "missing.kvl2").wstring()), System::Exception);
        EXPECT_EQ(t.language, L"es");
        EXPECT_TRUE(calls.empty());
        EXPECT_FALSE(std::filesystem::exists(::Test::appDataDir() / "Language" / "missing.kvl2"));
    }
    EXPECT_EQ(savedLanguage(), "es");
    // Clears the hooks, since they capture calls, a local that later tests must not reach.
    hooks = {};
}

TEST(Translate, RegisterLanguageFileFromTheLanguageFolderItself) {
    writeLanguage("it.kvl2", "[Menu]\nファイル=Archivio\n");
    setSettings("[Translate]\nLanguage=\n");
    Settings settings;
    Translation translation;
    auto& t = *Translation::instance();
    // A file already in the Language folder is copied onto itself and comes out unchanged.
    t.registerLanguageFile((::Test::appDataDir() / "Language" / "it.kvl2").wstring());
    EXPECT_EQ(t.language, L"it");
    EXPECT_EQ(t.getMenuText(L"ファイル"), L"Archivio");
    EXPECT_EQ(::Test::readFile(::Test::appDataDir() / "Language" / "it.kvl2"), "[Menu]\nファイル=Archivio\n");
}

TEST(Translate, ApplyLanguageWithoutHooksSwitchesTheTables) {
    writeLanguage("en.kvl2", "[Menu]\nファイル=File\n");
    writeLanguage("de.kvl2", "[Menu]\nファイル=Datei\n");
    setSettings("[Translate]\nLanguage=en\n");
    Settings settings;
    Translation translation;
    auto& t = *Translation::instance();
    EXPECT_EQ(t.getMenuText(L"ファイル"), L"File");
    t.language = L"de";
    // The hooks were reset by the earlier test, so applyLanguage only reloads the tables for the
    // new name.
    t.applyLanguage();
    EXPECT_EQ(t.getMenuText(L"ファイル"), L"Datei");
    t.language = L"";
    // An empty name switches translation off, and lookups fall back to the source.
    t.applyLanguage();
    EXPECT_FALSE(Translate::enabled);
    EXPECT_EQ(t.getMenuText(L"ファイル"), L"ファイル");
}

TEST(Translate, NeedsTheSettingsService) {
    // Without a settings singleton the constructor throws, and the translation instance stays
    // null.
    EXPECT_THROW(Translation translation, System::Exception);
    EXPECT_EQ(Translation::instance(), nullptr);
}

} // namespace
