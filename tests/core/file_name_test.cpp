/*
 * Tests the path-variable table and path helpers of System::FileName. buildVariableList fills a
 * table of %Name% variables from an install folder, an override, an XDG data home and a home
 * folder. It picks the data folder by precedence and creates its subfolders. expanded replaces
 * only a leading variable, using the process-wide table. The part, time-stamp and filter helpers
 * split file names and NUL-separated dialog filter strings.
 */
#include "core/file_name.h"
#include "core/text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

namespace {

namespace FN = System::FileName;

using TestText::wide;

// Linear scan. A missing variable returns "<missing>", so a failed lookup shows up clearly in the
// comparison.
std::wstring lookup(const FN::VariableList& table, const std::wstring& name) {
    for (const auto& [variable, folder] : table)
        if (variable == name)
            return folder;
    return L"<missing>";
}

TEST(PathVariables, DataFolderBesideTheProgramWins) {
    ::Test::TempDir install;
    std::filesystem::create_directory(install / "data");
    ::Test::TempDir home;
    // Inputs in order: install folder, override, XDG data home, home folder. An empty override or
    // XDG value is skipped.
    FN::VariableInputs inputs{wide(install.path()), L"", L"", wide(home.path())};
    FN::VariableList table;
    FN::buildVariableList(inputs, table);
    std::wstring data = wide(install / "data");
    EXPECT_EQ(lookup(table, L"%AppInstall%"), wide(install.path()));
    EXPECT_EQ(lookup(table, L"%AppData%"), data);
    const wchar_t* subs[] = {L"Plugin", L"Script", L"Default", L"Alias", L"Preset",
                             L"Figure", L"Transition", L"Language", L"Backup", L"Log"};
    // Twelve entries: AppInstall, AppData and the ten subfolder variables.
    ASSERT_EQ(table.size(), 12u);
    for (const wchar_t* sub : subs) {
        // Each subfolder variable is the data folder plus "/" and its name, and the folder is
        // created on disk.
        EXPECT_EQ(lookup(table, std::wstring(L"%") + sub + L"%"), data + L"/" + sub);
        EXPECT_TRUE(std::filesystem::is_directory(install.path() / "data" / System::toUtf8(sub)));
    }
}

TEST(PathVariables, AFileNamedDataIsNotTheDataFolder) {
    ::Test::TempDir install;
    ::Test::writeFile(install / "data", "not a folder");
    ::Test::TempDir home;
    FN::VariableList table;
    FN::buildVariableList({wide(install.path()), L"", L"", wide(home.path())}, table);
    // A plain file named data does not count, so the data folder falls back to a folder under
    // home, which is created.
    EXPECT_EQ(lookup(table, L"%AppData%"), wide(home / ".local/share/korvel2"));
    EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/korvel2/Log"));

    ::Test::TempDir xdg;
    FN::VariableList withXdg;
    FN::buildVariableList({wide(install.path()), L"", wide(xdg.path()), wide(home.path())}, withXdg);
    // An absolute XDG data home takes precedence over the home fallback.
    EXPECT_EQ(lookup(withXdg, L"%AppData%"), wide(xdg / "korvel2"));

    FN::VariableList relativeXdg; // a relative XDG_DATA_HOME is ignored
    FN::buildVariableList({wide(install.path()), L"", L"rel/dir", wide(home.path())}, relativeXdg);
    EXPECT_EQ(lookup(relativeXdg, L"%AppData%"), wide(home / ".local/share/korvel2"));
}

TEST(PathVariables, OverrideBeatsTheDataFolder) {
    ::Test::TempDir install;
    std::filesystem::create_directory(install / "data");
    ::Test::TempDir custom;
    FN::VariableList table;
    // The override wins even though install/data exists, and its trailing slash is dropped.
    FN::buildVariableList({wide(install.path()), wide(custom / "app") + L"/", L"", L""}, table);
    EXPECT_EQ(lookup(table, L"%AppData%"), wide(custom / "app"));
    EXPECT_TRUE(std::filesystem::is_directory(custom / "app/Backup"));
}

TEST(PathVariables, AFileInTheWayOfASubFolderThrowsAndKeepsWhatWasEntered) {
    ::Test::TempDir custom;
    ::Test::writeFile(custom / "Script", "in the way");
    FN::VariableList table;
    // The file named Script blocks creating that subfolder, so building throws.
    EXPECT_THROW(FN::buildVariableList({L"/opt/x", wide(custom.path()), L"", L""}, table), std::exception);
    ASSERT_EQ(table.size(), 3u); // AppInstall, AppData, Plugin
    // Entries added before the failure remain. Plugin comes before Script in the order.
    EXPECT_EQ(table[2].first, L"%Plugin%");
}

TEST(PathVariables, ProcessTableUsesTheTestAppData) {
    std::wstring data = wide(::Test::appDataDir());
    // The process table for tests points %AppData% at the test data folder.
    EXPECT_EQ(FN::expanded(L"%AppData%/korvel2.ini"), data + L"/korvel2.ini");
    // Variable names are matched case-sensitively.
    EXPECT_EQ(FN::expanded(L"%appdata%/korvel2.ini"), L"%appdata%/korvel2.ini");
    // Only the leading variable is a variable: names may hold the text of one.
    EXPECT_EQ(FN::expanded(L"%Log%/a/%Log%"), data + L"/Log/a/%Log%");
    EXPECT_EQ(FN::expanded(L"%Default%/%Default%.pal"), data + L"/Default/%Default%.pal");
    EXPECT_EQ(FN::expanded(L"%Preset%/a%Preset%.preset"), data + L"/Preset/a%Preset%.preset");
    // After the leading variable, the rest of the path is kept literally, even text that is a
    // variable name.
    EXPECT_EQ(FN::expanded(L"%AppData%/%Log%"), data + L"/%Log%");
    // A variable that is not at the start is left as is.
    EXPECT_EQ(FN::expanded(L"x/%AppData%"), L"x/%AppData%");
    EXPECT_EQ(FN::expanded(L"%Unknown%/a"), L"%Unknown%/a");
    // An empty name between two percent signs is not a variable.
    EXPECT_EQ(FN::expanded(L"%%/a"), L"%%/a");
    EXPECT_TRUE(std::filesystem::is_directory(::Test::appDataDir() / "Preset"));
    // The program file lies in the build's bin folder.
    EXPECT_TRUE(std::filesystem::exists(System::toUtf8(FN::expanded(L"%AppInstall%/core_tests"))));
}

// The scanner of the leading variable against the expression it replaces, on every short path over the
// characters that matter.
TEST(PathVariables, LeadingVariableMatchesItsExpression) {
    // The expected length is that of a match for a percent sign, one or more non-percent
    // characters, and a percent sign, at the start; no match means 0.
    const std::wregex leading(L"^%[^%]+%");
    std::wstring path;
    // Recursively builds every string of up to 7 characters over "%a/\n": 1+4+...+4^7 = 21845
    // paths, each checked against the regex.
    std::function<void()> grow = [&] {
        std::wsmatch match;
        const size_t expected =
            std::regex_search(path, match, leading) ? static_cast<size_t>(match.length(0)) : 0;
        ASSERT_EQ(FN::leadingVariableLength(path), expected) << System::toUtf8(path);
        if (path.size() == 7)
            return;
        for (wchar_t c : std::wstring(L"%a/\n")) {
            path.push_back(c);
            grow();
            path.pop_back();
        }
    };
    grow();
}

TEST(PathParts, DirectoryStemExtension) {
    // getDirectory drops the trailing slash and returns empty when the name has no folder.
    EXPECT_EQ(FN::getDirectory(L"/a/b/c.txt"), L"/a/b");
    EXPECT_EQ(FN::getDirectory(L"c.txt"), L"");
    // Only the last extension is stripped, and a dot in a folder name does not count.
    EXPECT_EQ(FN::getStem(L"/a/b/c.tar.gz"), L"c.tar");
    EXPECT_EQ(FN::getStem(L"/a/b.d/noext"), L"noext");
    // A name that starts with a dot has an empty stem.
    EXPECT_EQ(FN::getStem(L"/a/.hidden"), L"");
    EXPECT_EQ(FN::getExtension(L"/a.dir/file"), L"");
    // Extensions are returned in lower case without the dot; a trailing dot gives none.
    EXPECT_EQ(FN::getExtension(L"/a/READ.TXT"), L"txt");
    EXPECT_EQ(FN::getExtension(L"name."), L"");
    EXPECT_EQ(FN::getExtension(L"Ä.MP4"), L"mp4");
}

TEST(PathParts, TimeStampName) {
    FN::LocalTime time;
    // tm fields count years from 1900 and months from 0, so 11 prints as month 12.
    time.time.tm_year = 2026 - 1900;
    time.time.tm_mon = 11;
    time.time.tm_mday = 13;
    time.time.tm_hour = 1;
    time.time.tm_min = 2;
    time.time.tm_sec = 3;
    time.millisecond = 4;
    // The name has the form stem_YYYY-MM-DD_HH-MM-SS-mmm.ext, and its %Log% prefix is expanded.
    EXPECT_EQ(FN::makeTimeStampName(L"%Log%/", L"korvel2", L"log", time),
              wide(::Test::appDataDir()) + L"/Log/korvel2_2026-12-13_01-02-03-004.log");
    std::wstring now = FN::makeTimeStampName(L"/tmp/", L"b", L"x");
    // The current time varies, so only the length is compared: fixed-width fields give 32
    // characters.
    EXPECT_EQ(now.size(), std::wstring(L"/tmp/b_2026-12-13_01-02-03-004.x").size());
}

TEST(PathFilters, ExtensionsAndIndices) {
    // Description and pattern strings alternate, each ending in NUL, with an extra NUL closing the
    // list.
    const wchar_t filter[] = L"Text\0*.txt\0Images\0*.png;*.JPG;*.\0All\0*.*;*\0";
    // Wildcard patterns such as "*." and "*.*" add no extension, and JPG is lowered.
    EXPECT_EQ(FN::getFilterExtensionList(filter), (std::vector<std::wstring>{L"txt", L"png", L"jpg"}));
    // findFilterIndex counts pairs from 1, so Images is 2 and 0 means no pattern matched.
    EXPECT_EQ(FN::findFilterIndex(filter, L"/x/photo.JPG"), 2);
    EXPECT_EQ(FN::findFilterIndex(filter, L"a.txt"), 1);
    EXPECT_EQ(FN::findFilterIndex(filter, L"a.bmp"), 0);
    // getFilterExtension counts pairs from 0, so the Images pair is 1 here and gives its first
    // extension.
    EXPECT_EQ(FN::getFilterExtension(filter, 1), L"png");
    // The All pair's "*.*" yields "*", and an index past the last pair gives empty.
    EXPECT_EQ(FN::getFilterExtension(filter, 2), L"*");
    EXPECT_EQ(FN::getFilterExtension(filter, 3), L"");
}

} // namespace
