/*
 * Tests the global layout metrics in Setting, such as item heights, footer, scroll bar and default
 * font family. A reload listener fills these from the style's [Layout] and [Font] sections each
 * time the settings service is built. The UiMetricsStyle fixture replaces the service's style
 * sections with given text and reruns the listeners, so each case sees only its own style. The
 * failing cases show that SettingItemHeight, ExplorerHeaderHeight and ListItemHeight must be
 * present as integers, while other keys fall back to defaults. Listeners are registered with an
 * owner pointer, run in registration order, and are removed by owner.
 */
#include "core/exception.h"
#include "core/ini_file.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Holder = System::Singleton<Setting::SettingService>;

// Any settings service built earlier in this process has set the values: the check runs in a fresh
// process of this test alone.
TEST(UiMetrics, ZeroUntilTheSettingsServiceRuns) {
    // Saves the death test style so the flag set here does not carry over to other tests.
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    // The "threadsafe" style runs the child in a fresh run of the test binary for this test alone,
    // so it sees the globals before any service was built.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child can report only through its exit code, so the three checks become an exit status
    // of 0 or 1.
    EXPECT_EXIT(_exit(Setting::SettingItemHeight == 0 && Setting::FooterHeight == 0 &&
                              Setting::DefaultFamily.empty()
                          ? 0
                          : 1),
                testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle);
}

TEST(UiMetrics, ReadFromTheStyleWhenTheServiceIsBuilt) {
    ::Test::writeFile(::Test::appDataDir() / "style.conf",
                      "[Layout]\nSettingItemHeight=18\nListItemHeight=21\n");
    // Building the service runs the reload listeners, which read style.conf from the app data
    // folder.
    Holder holder;
    EXPECT_EQ(Setting::SettingItemHeight, 18);
    // SettingItemHeightPlus2 is the height plus 2: 18 becomes 20.
    EXPECT_EQ(Setting::SettingItemHeightPlus2, 20);
    EXPECT_EQ(Setting::ListItemHeight, 21);
    // The rest comes from the installed style.conf.
    EXPECT_EQ(Setting::ExplorerHeaderHeight, 24);
    EXPECT_EQ(Setting::DefaultFamily, L"Noto Sans CJK JP");
}

// A service whose style sections are replaced by the given text, listeners run again.
class UiMetricsStyle : public ::testing::Test {
protected:
    void run(const char* style) {
        // Clearing first keeps sections from the previous run out of this one.
        document_.clear();
        document_.loadMemory(style);
        auto& s = *Holder::instance();
        s.styleLayout = document_.getSection("Layout");
        s.styleFont = document_.getSection("Font");
        Setting::runReloadListeners(s);
    }
    // holder_ is declared first, so the service exists before document_ and for the fixture's
    // whole life.
    Holder holder_;
    System::IniFile document_;
};

TEST_F(UiMetricsStyle, MissingKeysTakeTheirDefaults) {
    run("[Layout]\nSettingItemHeight=18\nExplorerHeaderHeight=30\nListItemHeight=19\n");
    // Keys missing from the style take defaults: 5, 24, 20 and 22, and the built-in family for the
    // font.
    EXPECT_EQ(Setting::WindowSeparatorSize, 5);
    EXPECT_EQ(Setting::FooterHeight, 24);
    EXPECT_EQ(Setting::ScrollBarSize, 20);
    EXPECT_EQ(Setting::TitleHeaderHeight, 22);
    EXPECT_EQ(Setting::ExplorerHeaderHeight, 30);
    EXPECT_EQ(Setting::DefaultFamily, Setting::BuiltInDefaultFamily);

    run("[Layout]\nSettingItemHeight=16\nExplorerHeaderHeight=30\nListItemHeight=19\nFooterHeight=40\n"
        "[Font]\nDefaultFamily=DejaVu Sans\n");
    EXPECT_EQ(Setting::FooterHeight, 40);
    // The new height 16 gives 16 + 2 = 18.
    EXPECT_EQ(Setting::SettingItemHeightPlus2, 18);
    EXPECT_EQ(Setting::DefaultFamily, L"DejaVu Sans");
}

TEST_F(UiMetricsStyle, TheRowStepOfTheLargestHeightStaysInRange) {
    run("[Layout]\nSettingItemHeight=2147483647\nExplorerHeaderHeight=30\nListItemHeight=19\n");
    EXPECT_EQ(Setting::SettingItemHeight, 2147483647);
    // 2147483647 + 2 would overflow int, so the derived value stays at 2147483647.
    EXPECT_EQ(Setting::SettingItemHeightPlus2, 2147483647);
}

TEST_F(UiMetricsStyle, RequiredKeysMissingOrNotNumbersFail) {
    const char* styles[] = {
        "[Layout]\nExplorerHeaderHeight=30\nListItemHeight=19\n", // no SettingItemHeight
        "[Layout]\nSettingItemHeight=18\nListItemHeight=19\n",    // no ExplorerHeaderHeight
        "[Layout]\nSettingItemHeight=18\nExplorerHeaderHeight=30\nListItemHeight=\n", // empty
        "[Layout]\nSettingItemHeight=x\nExplorerHeaderHeight=30\nListItemHeight=19\n",
    };
    for (const char* style : styles) {
        try {
            run(style);
            ADD_FAILURE() << "no error for " << style;
        } catch (const System::Exception& e) {
            // Every rejected style reports this same message inside the exception text.
            EXPECT_NE(std::string(e.what()).find("ini file parameter invalid format(int) or undefined."),
                      std::string::npos)
                << e.what();
        }
    }
    // A value that is not a number where a default exists is an error too.
    EXPECT_THROW(
        run("[Layout]\nSettingItemHeight=18\nExplorerHeaderHeight=30\nListItemHeight=19\nFooterHeight=x\n"),
        System::Exception);
}

TEST(UiMetrics, ListenersRunInRegistrationOrderAtEveryConstruction) {
    std::vector<int> calls;
    struct Removal {
        const void* owner;
        ~Removal() { Setting::removeReloadListeners(owner); }
    } removal{&calls}; // also when the test fails half-way
    // Both listeners share the owner &calls, so a single removeReloadListeners call drops both.
    Setting::addReloadListener([&](Setting::SettingService&) { calls.push_back(1); }, &calls);
    Setting::addReloadListener(
        [&](Setting::SettingService& s) {
            // Registered after the metrics, so they are already set.
            calls.push_back(
                Setting::SettingItemHeight == s.styleLayout.findValue("SettingItemHeight").toInt() ? 2 : -2);
        },
        &calls);
    { Holder holder; }
    { Holder holder; }
    Setting::removeReloadListeners(&calls);
    { Holder holder; }
    // Two constructions with both listeners give 1, 2, 1, 2, and the third construction adds
    // nothing after removal. Each 2 shows that the metrics listener had already run.
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 2}));
}

} // namespace
