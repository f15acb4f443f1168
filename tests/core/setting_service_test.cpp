#include "core/ini_file.h"
#include "core/log.h"
#include "core/process.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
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

TEST(SettingService, HighDpiModeScalesSizesButNotCounts) {
    injectDesktop(144);
    writeAppData("korvel2.ini", "[Direct3D]\nHighDpiMode=1\n");
    writeAppData("style.conf", "[Layout]\nTen=10\nOne=1\nZero=0\nWord=wide\nExplorerWindowNum=3\n"
                               "[Font]\nTitle=12,Arial,bold\nBad=big,Arial\n[Format]\nFooterLeft=12\n");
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
    EXPECT_EQ(s.styleFont.findValue("Bad").text, "big,Arial");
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
