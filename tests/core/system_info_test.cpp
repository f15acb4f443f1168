/*
 * Checks platform queries against the process environment and the display. The UI language comes
 * from the locale variables, physical memory is reported, and desktop values such as DPI, screen
 * width and double-click time exist only once a GUI application runs. The language test rewrites
 * LANGUAGE, LC_ALL, LC_MESSAGES and LANG for each case. The desktop test checks the no-application
 * case in a separate process before it calls ensureUiThread, because the application that call
 * keeps stays for the rest of the run.
 */
#include "platform/system/system_info.h"
#include "tests/support/scoped_env.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(SystemInfo, UserInterfaceLanguageFromLocaleVariables) {
    // Each case gives the four variables, where null means unset, and the expected code. Read row
    // by row, they show LANGUAGE winning over LC_ALL, LC_ALL over LC_MESSAGES, and LC_MESSAGES
    // over LANG. They also show that only the first entry of a colon list counts ("fr:ja" gives
    // "fr"), that the result is lower-cased ("JA" gives "ja"), and that C, POSIX or nothing set
    // gives an empty string.
    struct Case {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja"},
        {nullptr, nullptr, "en_US.UTF-8", "ja_JP.UTF-8", "en"},
        {nullptr, "de_DE@euro", "en_US.UTF-8", "ja_JP.UTF-8", "de"},
        {"fr:ja", "en_US.UTF-8", nullptr, nullptr, "fr"},
        {"", nullptr, nullptr, "ja_JP", "ja"}, // an empty variable is not set
        {nullptr, nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, "POSIX", nullptr, "ja_JP", ""},
        {nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "JA", "ja"},
    };
    // Declared before the loop, so these guards outlive every case and act only when the test
    // returns.
    const ::Test::ScopedEnv restored[] = {{"LANGUAGE", nullptr}, {"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr},
                                          {"LANG", nullptr}};
    for (const auto& c : cases) {
        // A null field unsets the variable, but an empty string is really set to empty, so the
        // fifth case checks that a set-but-empty LANGUAGE is skipped.
        auto set = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        set("LANGUAGE", c.language);
        set("LC_ALL", c.lcAll);
        set("LC_MESSAGES", c.lcMessages);
        set("LANG", c.lang);
        // The LANG value is streamed so a failing row can be told apart; "-" marks an unset LANG.
        EXPECT_EQ(Platform::userInterfaceLanguage(), c.expected) << (c.lang ? c.lang : "-");
    }
}

TEST(SystemInfo, PhysicalMemoryIsKnown) {
    auto kb = Platform::physicalMemoryKilobytes();
    ASSERT_TRUE(kb.has_value());
    EXPECT_GT(*kb, 64u * 1024); // any machine that runs the tests has more than 64 MB
}

TEST(SystemInfo, DesktopValuesNeedAGuiApplication) {
    // Tests before this one may have made the process's application: the check without one runs in a
    // fresh process of this test alone.
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style re-runs the test binary for this death test alone, so the child starts
    // without an application made by earlier tests. The old style is put back afterwards so later
    // death tests keep it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto none = Platform::querySystemValues();
            _exit(!none.systemDpi.has_value() && !none.doubleClickTime.has_value() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle);

    ::Test::ensureUiThread(); // the application kept for the whole process
    auto values = Platform::querySystemValues();
    // Each optional is asserted present before it is dereferenced, so an absent value stops the
    // test instead of reading an empty optional.
    ASSERT_TRUE(values.systemDpi.has_value());
    EXPECT_GT(*values.systemDpi, 0.0);
    ASSERT_TRUE(values.screenWidth.has_value());
    EXPECT_GT(*values.screenWidth, 0);
    ASSERT_TRUE(values.doubleClickTime.has_value());
    EXPECT_GT(*values.doubleClickTime, 0);
}

} // namespace
