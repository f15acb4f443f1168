/*
 * Checks how Config parameters tie members to keys of one IniFile section. A Binding loads every
 * parameter of its list when built and saves them when destroyed. Unreadable or out-of-range text
 * falls back to the default, and saving rewrites existing keys in place and appends new ones.
 * Further cases cover a value the file cannot hold, lists with a missing or null section, two
 * lists sharing a section, and float text under a decimal-comma locale.
 */
#include "core/config.h"
#include "core/ini_file.h"
#include "tests/core/decimal_comma.h"
#include "tests/core/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using System::IniFile;
namespace Config = System::Config;

// The shape every settings owner has: list first, members with their parameters, binding last.
struct LoggerSettings {
    // Members are built in declaration order, not initializer order, so the binding is made after
    // every parameter has joined the list; being destroyed first, it saves while the members still
    // exist.
    explicit LoggerSettings(IniFile& ini) : binding(list, ini) {}
    Config::ParameterList list{"Logger"};
    int maxViewLine;
    Config::Int maxViewLineParameter{list, "MaxViewLine", maxViewLine, 200};
    int maxFileNum;
    Config::Int maxFileNumParameter{list, "MaxFileNum", maxFileNum, 5};
    float scale;
    Config::Float scaleParameter{list, "Scale", scale, 1.25f};
    std::wstring name;
    Config::String nameParameter{list, "Name", name, L"既定"};
    Config::Binding binding;
};

TEST(ConfigParameters, UnreadableValuesFallBackAndAllKeysAreWrittenBack) {
    IniFile ini;
    // abc is unreadable, so MaxFileNum keeps its default 5; " 42px" reads as 42; Name is absent,
    // so it takes its default.
    ini.loadMemory("[Logger]\nMaxFileNum=abc\nMaxViewLine= 42px\nScale=2.5\n");
    {
        LoggerSettings settings(ini);
        EXPECT_EQ(settings.maxFileNum, 5);
        EXPECT_EQ(settings.maxViewLine, 42);
        EXPECT_EQ(settings.scale, 2.5f);
        EXPECT_EQ(settings.name, L"既定");
        settings.maxViewLine = -7;
        settings.scale = 0.1f;
    }
    EXPECT_EQ(ini.toText(), "[Logger]\r\nMaxFileNum=5\r\nMaxViewLine=-7\r\nScale=0.100000\r\n"
                            "Name=\xE6\x97\xA2\xE5\xAE\x9A\r\n");
    auto ref = ini.getSection("Logger");
    // The loaded text has the section header first, MaxFileNum second and MaxViewLine third, hence
    // 3.
    EXPECT_EQ(ref.findValue("MaxViewLine").line, 3); // an existing value keeps its place
    EXPECT_EQ(ref.findValue("MaxViewLine").file, &ini);
    EXPECT_EQ(ref.findValue("Name").file, nullptr); // a new one has none
    EXPECT_EQ(ref.findValue("Name").line, 0);
}

TEST(ConfigParameters, TextCases) {
    struct Case {
        const char* text;
        int expected;
    };
    // Reading stops at the first character that is not part of the number, so 4e3 gives 4; empty
    // text and a value too large for int give the default 9.
    for (const auto& c : {Case{" 42px", 42}, Case{"4e3", 4}, Case{"", 9}, Case{"-3", -3}, Case{"99999999999", 9}}) {
        int member = 0;
        Config::ParameterList list("S");
        Config::Int parameter(list, "k", member, 9);
        parameter.load(c.text);
        EXPECT_EQ(member, c.expected) << c.text;
    }
    IniFile ini;
    ini.loadMemory("[S]\nempty=\n");
    Config::ParameterList list("S");
    std::wstring present, absent;
    // A key that exists with an empty value gives empty text, while a missing key gives the
    // default.
    Config::String presentParameter(list, "empty", present, L"default");
    Config::String absentParameter(list, "none", absent, L"default");
    list.load(ini);
    EXPECT_EQ(present, L"");
    EXPECT_EQ(absent, L"default");
}

// A text setting holding a line feed (a legal Linux file name) cannot be stored in the file: it is
// refused alone and every other setting of the run is still written at the end.
TEST(ConfigParameters, ASettingTheFileCannotHoldIsRefusedAloneAndTheRestIsWritten) {
    ::Test::TempDir dir;
    const auto path = dir / "korvel2.ini";
    ::Test::writeFile(path, "[Logger]\r\nName=old\r\n[Other]\r\nk=1\r\n");
    ::Test::LogCapture log;
    {
        IniFile ini;
        ini.loadFile(path.wstring().c_str());
        ini.autoSave = true;
        LoggerSettings settings(ini);
        settings.name = L"folder\nwith a line feed";
        settings.maxFileNum = 9;
    }
    // Name keeps its old value, the defaults and the changed MaxFileNum are appended to [Logger]
    // before [Other], and [Other] is left as it was.
    EXPECT_EQ(::Test::readFile(path), "[Logger]\r\nName=old\r\nMaxViewLine=200\r\nMaxFileNum=9\r\n"
                                      "Scale=1.250000\r\n[Other]\r\nk=1\r\n");
    auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "setting not written. section=Logger key=Name (line feed in the value)");
}

TEST(ConfigParameters, MissingSectionResetsAndNullSectionDoesNothing) {
    IniFile ini;
    Config::ParameterList list("Absent");
    int value = 123;
    Config::Int parameter(list, "k", value, 4);
    // With no such section every parameter is reset to its default: 123 becomes 4.
    list.load(ini);
    EXPECT_EQ(value, 4);
    EXPECT_FALSE(ini.hasSection("Absent")); // loading does not create it

    // A list with a null section name neither loads nor saves, so the member keeps 77 and no
    // section is created.
    Config::ParameterList none(nullptr);
    int untouched = 77;
    Config::Int p(none, "k", untouched, 1);
    none.load(ini);
    none.save(ini);
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(ini.sectionCount(), 0u);
}

TEST(ConfigParameters, OwnersSharingASectionWriteOnlyTheirKeys) {
    IniFile ini;
    ini.loadMemory("[Edit]\nA=1\nB=2\nForeign=x\n");
    int a = 0, b = 0;
    {
        Config::ParameterList first("Edit");
        Config::Int pa(first, "A", a, 0);
        Config::Binding bindFirst(first, ini);
        Config::ParameterList second("Edit");
        Config::Int pb(second, "B", b, 0);
        Config::Binding bindSecond(second, ini);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 2);
        a = 10;
        b = 20;
    }
    // Each list writes only its own key, so Foreign, owned by neither, survives.
    EXPECT_EQ(ini.toText(), "[Edit]\r\nA=10\r\nB=20\r\nForeign=x\r\n");
}

TEST(ConfigParameters, FloatsIgnoreADecimalCommaLocale) {
    ::Test::DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no decimal-comma locale could be made";
    IniFile ini;
    ini.loadMemory("[S]\nf=0.5\ng=1,5\n");
    Config::ParameterList list("S");
    float f = 0, g = 0;
    Config::Float pf(list, "f", f, 9);
    Config::Float pg(list, "g", g, 9);
    list.load(ini);
    EXPECT_EQ(f, 0.5f);
    // "1,5" reads as 1 because parsing stops at the comma, and saving writes a dot, not the
    // locale's comma.
    EXPECT_EQ(g, 1.0f); // stof stops at the comma in the C locale
    f = 0.25f;
    list.save(ini);
    EXPECT_EQ(ini.getSection("S").findValue("f").text, "0.250000");
    EXPECT_EQ(ini.getSection("S").findValue("g").text, "1.000000");
}

} // namespace
