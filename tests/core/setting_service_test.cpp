#include "core/exception.h"
#include "core/ini_file.h"
#include "core/log.h"
#include "core/process.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/ui_metrics.h"
#include "tests/core/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Holder = System::Singleton<Setting::SettingService>;

void writeAppData(const std::string& name, const std::string& text) {
    ::Test::writeFile(::Test::appDataDir() / name, text);
}

// A desktop at the given DPI; the other values as a typical screen gives them.
void injectDesktop(double dpi) {
    Setting::systemValueSource() = [dpi] {
        Platform::SystemValues values;
        values.systemDpi = dpi;
        return values;
    };
}

TEST(SettingService, AppDataConfigurationIsCompletedFromTheInstallation) {
    // The installed copies beside the test executable hold the shipped values.
    writeAppData("style.conf", "[Layout]\nScrollBarSize=33\nOnlyInAppData=7\n[Extra]\nk=v\n");
    writeAppData("system.conf", "[Config]\nPixelFormat=28\n");
    Holder holder;
    auto& s = *Holder::instance();
    EXPECT_EQ(s.styleLayout.findValue("ScrollBarSize").toInt(), 33); // both: %AppData% wins
    EXPECT_EQ(s.styleLayout.findValue("OnlyInAppData").toInt(), 7);  // %AppData% only
    EXPECT_EQ(s.styleLayout.findValue("FooterHeight").toInt(), 24);  // installation only
    EXPECT_EQ(s.styleFont.findValue("DefaultFamily").toString(), L"Noto Sans CJK JP");
    EXPECT_EQ(s.styleFile.getSection("Extra").findValue("k").text, "v");
    EXPECT_EQ(s.system.config.findValue("PixelFormat").toInt(), 28);
    EXPECT_EQ(s.system.config.findValue("MaskFormat").toInt(), 65);
    EXPECT_TRUE(s.system.config.findValue("ShadowBufferSize").toInt() > 0); // required by the GPU service
    // The configuration files are never written.
    EXPECT_EQ(::Test::readFile(::Test::appDataDir() / "style.conf"),
              "[Layout]\nScrollBarSize=33\nOnlyInAppData=7\n[Extra]\nk=v\n");
}

// A style value that drawing could not use fails the service as it is read, naming where it is, so
// no paint ever meets it.
TEST(SettingService, BadStyleColoursAndFontSizesFailWhereTheyAreRead) {
    const char* rgb = "ini file parameter invalid format(RGB) or undefined.";
    const char* size = "style font size must be greater than 0.";
    const struct {
        const char* style;
        const char* message;
        const char* place; // after the file's line
    } cases[] = {
        {"[Color]\nBackground=zzzzzz\n", rgb, "section=Color key=Background"},
        {"[Color]\nBorder=5a5a5a\nText=zzzzzz\n", rgb, "section=Color key=Text"},
        {"[Color]\nFooter=\n", rgb, "section=Color key=Footer"},
        {"[Color]\nGrouping=2a2a2a,zz\n", rgb, "section=Color key=Grouping"},
        {"[Color]\nFooterProgress=30507a,\n", rgb, "section=Color key=FooterProgress"},
        {"[Font]\nFooter=0\n", size, "section=Font key=Footer"},
        {"[Font]\nLog=-3,DejaVu Sans\n", size, "section=Font key=Log"},
        {"[Font]\nControl=big\n", "ini file parameter invalid format(float) or undefined.",
         "section=Font key=Control"},
        {"[Font]\nEditControl=12,\n", "ini file parameter invalid format(UTF8) or undefined.",
         "section=Font key=EditControl"},
    };
    const std::string file = (::Test::appDataDir() / "style.conf").string();
    for (const auto& c : cases) {
        writeAppData("style.conf", c.style);
        try {
            Holder holder;
            ADD_FAILURE() << "no error for " << c.style;
        } catch (const System::Exception& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
            EXPECT_NE(text.find("file=" + file + "(line "), std::string::npos) << text;
            EXPECT_NE(text.find(std::string(") ") + c.place + "\n"), std::string::npos) << text;
        }
        EXPECT_EQ(Holder::instance(), nullptr);
    }
    // A family after the size, and alpha digits, pass.
    writeAppData("style.conf", "[Font]\nLog=11.5,DejaVu Sans\n[Color]\nText=ffffff80\n");
    EXPECT_NO_THROW(Holder());
}

// A footer format is one line of the window: a longer text is cut where it is read, with a warning.
TEST(SettingService, LongStyleFormatIsCutWithAWarning) {
    std::string format;
    while (format.size() < 2'600'000)
        format += "{CurrentFrame}/{TotalFrame} ";
    writeAppData("style.conf", "[Format]\nFooterLeft=" + format + "\nFooterRight=日本語{TotalTime}\n");
    ::Test::LogCapture log;
    Holder holder;
    auto& s = *Holder::instance();
    const std::wstring left = s.styleFormat.findValue("FooterLeft").toString();
    EXPECT_EQ(left.size(), 1024u);
    EXPECT_EQ(left, System::toWide(format.substr(0, 1024)));
    EXPECT_EQ(s.styleFormat.findValue("FooterRight").toString(), L"日本語{TotalTime}");
    const auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].text, "style text too long, cut to 1024 characters. file=" +
                                    (::Test::appDataDir() / "style.conf").string() +
                                    "(line 2) section=Format key=FooterLeft");
}

TEST(SettingService, ProjectDefaultsLoadAndAreWrittenBackWithTheSettingsFile) {
    writeAppData("korvel2.ini", "[Edit]\nProjectWidth=1280\nGridX=8,-8\nOther=kept\n");
    {
        Holder holder;
        auto& s = *Holder::instance();
        EXPECT_EQ(s.projectWidth, 1280);
        EXPECT_EQ(s.projectHeight, 1080);
        EXPECT_EQ(s.projectAudioRate, 44100);
        EXPECT_EQ(s.tempoBeatPerMinute, 120.0f);
        EXPECT_EQ(s.gridX, L"8,-8");
        EXPECT_EQ(s.gridY, L"16,-16");
        EXPECT_EQ(s.gridRange, 10000.0f);
        s.projectHeight = 720;
    }
    EXPECT_EQ(Holder::instance(), nullptr);
    System::IniFile saved;
    saved.loadFile((::Test::appDataDir() / "korvel2.ini").wstring().c_str());
    auto edit = saved.getSection("Edit");
    EXPECT_EQ(edit.findValue("ProjectWidth").text, "1280");
    EXPECT_EQ(edit.findValue("ProjectHeight").text, "720");
    EXPECT_EQ(edit.findValue("TempoBeatPerMinute").text, "120.000000");
    EXPECT_EQ(edit.findValue("GridY").text, "16,-16");
    EXPECT_EQ(edit.findValue("EnableEnterSubmit").text, "0");
    EXPECT_EQ(edit.findValue("Other").text, "kept"); // keys of other owners of the section stay
}

// The settings ini's warnings as the service logs them.
std::vector<std::string> settingsWarnings(const ::Test::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.ofType("WARN"))
        if (line.text.find("korvel2.ini") != std::string::npos)
            out.push_back(line.text);
    return out;
}

// The entry function reads the settings ini once: the document held before the services exist becomes
// the service's, its warnings logged when the service takes it, as the service's own read logs them.
// A file rewritten since is read again; one whose bytes changed under the same stamp (inode, size,
// modification time) shows that the held document was taken, not read again.
TEST(SettingService, SettingsHeldBeforeTheStartAreTakenOnceWithTheirWarnings) {
    const std::filesystem::path path = ::Test::appDataDir() / "korvel2.ini";
    const std::string held = "[Direct3D]\nHighDpiMode=0\nbroken line\n[Edit]\nProjectWidth=1280\nProjectWidth=640\n";
    const std::string other = "oops\n[Direct3D]\nHighDpiMode=1\n[Edit]\nProjectWidth=1920\n";
    // What the service logs and loads reading the held text itself.
    writeAppData("korvel2.ini", held);
    std::vector<std::string> heldWarnings, otherWarnings;
    {
        ::Test::LogCapture log;
        Holder holder;
        EXPECT_EQ(Holder::instance()->projectWidth, 1280);
        heldWarnings = settingsWarnings(log);
    }
    ASSERT_EQ(heldWarnings.size(), 2u) << "an illegal line and a duplicate key";
    writeAppData("korvel2.ini", other);
    {
        ::Test::LogCapture log;
        Holder holder;
        otherWarnings = settingsWarnings(log);
    }
    ASSERT_EQ(otherWarnings.size(), 1u);

    struct Case {
        const char* name;
        const char* rewrite; // written over the held file after the hold (null: left as it is)
        bool sameStamp;      // the rewrite keeps size, inode and modification time
        int width;
    };
    for (const Case& c : {Case{"unchanged", nullptr, false, 1280},
                          Case{"same stamp", "[Direct3D]\nHighDpiMode=0\nbroken line\n[Edit]\nProjectWidth=1920\nProjectWidth=640\n", true, 1280},
                          Case{"rewritten", other.c_str(), false, 1920}}) {
        SCOPED_TRACE(c.name);
        writeAppData("korvel2.ini", held);
        ::Test::LogCapture log;
        EXPECT_EQ(Setting::holdStoredSettings(), 0);
        EXPECT_TRUE(settingsWarnings(log).empty()) << "the read's warnings wait for the service";
        if (c.rewrite) {
            struct stat before {};
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
            {
                std::ofstream out(path, std::ios::binary | std::ios::trunc);
                out << c.rewrite;
            }
            if (c.sameStamp) {
                const timespec times[2] = {before.st_atim, before.st_mtim};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            }
        }
        {
            Holder holder;
            EXPECT_EQ(Holder::instance()->projectWidth, c.width);
            EXPECT_EQ(settingsWarnings(log), c.width == 1920 ? otherWarnings : heldWarnings);
            System::IniFile& ini = Holder::instance()->settingsIni();
            EXPECT_EQ(ini.path, path.wstring());
            EXPECT_EQ(ini.getSection("Direct3D").findValue("HighDpiMode").text, c.width == 1920 ? "1" : "0");
        }
        EXPECT_EQ(System::Singleton<System::IniFile>::instance(), nullptr) << "the document went with the service";
    }
    // The value itself, as storedHighDpiMode reads it.
    for (const auto& [text, mode] : std::vector<std::pair<std::string, int>>{
             {"", 1}, {"[Direct3D]\nHighDpiMode=0\n", 0}, {"[Direct3D]\nHighDpiMode=1\n", 1}, {"[Other]\nHighDpiMode=0\n", 1}}) {
        writeAppData("korvel2.ini", text);
        EXPECT_EQ(Setting::holdStoredSettings(), mode) << text;
        EXPECT_EQ(Setting::storedHighDpiMode(), mode) << text;
        Holder holder;
    }
}

TEST(SettingService, HighDpiModeScalesSizesButNotCounts) {
    injectDesktop(144);
    writeAppData("korvel2.ini", "[Direct3D]\nHighDpiMode=1\n");
    writeAppData("style.conf", "[Layout]\nTen=10\nOne=1\nZero=0\nWord=wide\nExplorerWindowNum=3\n"
                               "[Font]\nTitle=12,Arial,bold\n[Format]\nFooterLeft=12\n");
    Holder holder;
    auto& s = *Holder::instance();
    struct Case {
        const char* key;
        const char* expected;
    };
    for (const auto& c :
         {Case{"Ten", "15"}, Case{"One", "2"}, Case{"Zero", "1"}, Case{"Word", "wide"},
          Case{"ExplorerWindowNum", "3"}, Case{"ScrollBarSize", "30"}, Case{"SettingItemHeight", "27"}})
        EXPECT_EQ(s.styleLayout.findValue(c.key).text, c.expected) << c.key;
    EXPECT_EQ(s.styleFont.findValue("Title").text, "18,Arial");
    EXPECT_EQ(s.styleFormat.findValue("FooterLeft").text, "12"); // other sections stay
    EXPECT_EQ(s.system.displayScale, 1.5f);
    // The metrics are read after the scaling.
    EXPECT_EQ(Setting::ScrollBarSize, 30);
    EXPECT_EQ(Setting::SettingItemHeightPlus2, 29);
}

TEST(SettingService, NoRescalingAt96DpiOrWithoutHighDpiMode) {
    struct Case {
        double dpi;
        const char* ini;
    };
    const Case cases[] = {
        {96, "[Direct3D]\nHighDpiMode=1\n"},
        {144, ""}, // the first start: the key is not there yet
        {144, "[Direct3D]\nHighDpiMode=0\n"},
        {144, "[Direct3D]\nHighDpiMode=on\n"}, // unreadable: the default, off
    };
    for (const auto& c : cases) {
        injectDesktop(c.dpi);
        writeAppData("korvel2.ini", c.ini);
        Holder holder;
        auto& s = *Holder::instance();
        EXPECT_EQ(s.styleLayout.findValue("ScrollBarSize").text, "20") << c.dpi << c.ini;
        EXPECT_EQ(s.system.displayScale, 1.0f) << c.dpi << c.ini;
        EXPECT_EQ(Setting::ScrollBarSize, 20);
    }
}

TEST(SettingService, SystemValuesKeepDefaultsAndLowerBounds) {
    Setting::systemValueSource() = [] { return Platform::SystemValues{}; };
    {
        Holder holder;
        const auto& v = Holder::instance()->system;
        EXPECT_EQ(v.keyRepeatDelay, 500);
        EXPECT_EQ(v.keyRepeatInterval, 100);
        EXPECT_EQ(v.caretBlinkTime, 500);
        EXPECT_EQ(v.dragWidth, 6);
        EXPECT_EQ(v.doubleClickTime, 500);
        EXPECT_EQ(v.screenWidth, 1920);
        EXPECT_EQ(v.screenHeight, 1080);
        EXPECT_EQ(v.maxVideoMemory, 65536);
        EXPECT_GT(v.physicalMemory, 64); // MB
    }
    Setting::systemValueSource() = [] {
        Platform::SystemValues values;
        values.dragSize = 0;
        values.screenWidth = 0;
        values.screenHeight = 2160;
        values.doubleClickTime = 400;
        values.keyRepeatInterval = 30;
        return values;
    };
    Holder holder;
    const auto& v = Holder::instance()->system;
    EXPECT_EQ(v.dragWidth, 1);
    EXPECT_EQ(v.dragHeight, 1);
    EXPECT_EQ(v.screenWidth, 1);
    EXPECT_EQ(v.screenHeight, 2160);
    EXPECT_EQ(v.doubleClickTime, 400);
    EXPECT_EQ(v.keyRepeatInterval, 30);
}

TEST(SettingService, ClockStartsAtConstruction) {
    Holder holder;
    const double first = Holder::instance()->elapsedSeconds();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 60.0);
    EXPECT_GE(Holder::instance()->elapsedSeconds(), first);
}

// Runs SetThreadPriority on a new thread and returns that thread's nice value afterwards.
int niceAfter(const char* key) {
    int nice = 0;
    std::thread worker([&] {
        System::Process::SetThreadPriority(key);
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    });
    worker.join();
    return nice;
}

TEST(SettingService, ThreadPriorityFromSystemConf) {
    std::vector<std::string> errors;
    System::Log::sink = [&](const System::Log::Type& type, const char*, const char* text) {
        if (type.level == System::Log::Error.level)
            errors.push_back(text);
    };
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    EXPECT_EQ(niceAfter("WorkerThreadPriority"), base); // no settings service: nothing changes

    writeAppData("system.conf", "[Config]\nWorkerThreadPriority=-2\nMainThreadPriority=abc\nOdd=7\n");
    Holder holder;
    errors.clear();
    if (base <= 10) { // "lowest" is nice 10; a process already nicer than that may not go back
        EXPECT_EQ(niceAfter("WorkerThreadPriority"), 10);
    }
    EXPECT_TRUE(errors.empty());

    EXPECT_EQ(niceAfter("Absent"), base);
    EXPECT_TRUE(errors.empty()); // an absent key is the default, 0, without a message

    EXPECT_EQ(niceAfter("MainThreadPriority"), base);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("ini file parameter invalid format(int)."), std::string::npos) << errors[0];

    errors.clear();
    EXPECT_EQ(niceAfter("Odd"), base); // not a priority number
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("::SetThreadPriority"), std::string::npos) << errors[0];
    System::Log::sink = System::Log::discard;
}

} // namespace
