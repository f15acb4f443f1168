/*
 * Checks System::Hook, a named wrapper around a callable. Calling an empty hook logs one WARN
 * tagged System::Hook and returns the result type's zero value, while callOr returns the given
 * fallback. Testing the hook as a bool logs nothing. Assigning from another hook copies its
 * callable but keeps the target's own name.
 */
#include "core/hook.h"
#include "tests/core/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Hook, AnEmptyHookIsReportedOnceAndGivesTheNeutralAnswer) {
    ::Test::LogCapture log;
    System::Hook<int(int)> hook{"Test::Owner::twice"};
    EXPECT_FALSE(hook);
    EXPECT_EQ(hook(3), 0);
    EXPECT_EQ(hook.callOr(-1, 3), -1);
    EXPECT_FALSE(hook.available());
    auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].tag, "System::Hook");
    EXPECT_EQ(warnings[0].text, "hook Test::Owner::twice is not installed");

    hook = [](int value) { return value * 2; };
    EXPECT_TRUE(hook.available());
    EXPECT_EQ(hook(3), 6);
    EXPECT_EQ(hook.callOr(-1, 3), 6);
    // Cleared again (an owner that went away), the hook is reported again, once.
    hook = nullptr;
    // Once cleared, two calls add just one more warning, for two in all.
    EXPECT_EQ(hook(1), 0);
    EXPECT_EQ(hook(1), 0);
    EXPECT_EQ(log.ofType("WARN").size(), 2u);
}

TEST(Hook, TestingTheHookFirstLogsNothing) {
    ::Test::LogCapture log;
    System::Hook<void(std::string&)> hook{"Test::Owner::append"};
    std::string text = "a";
    if (hook)
        hook(text);
    // Only calls on an empty hook log; testing it first leaves the log empty.
    EXPECT_TRUE(log.lines.empty());
    hook = [](std::string& out) { out += "b"; };
    hook(text);
    EXPECT_EQ(text, "ab");
}

TEST(Hook, CopiesCarryTheCallableAndKeepTheirName) {
    ::Test::LogCapture log;
    System::Hook<int()> source{"Test::source"};
    source = [] { return 7; };
    System::Hook<int()> target{"Test::target"};
    // The target takes the source's callable, which returns 7, but keeps its own name.
    target = source;
    EXPECT_EQ(target(), 7);
    EXPECT_STREQ(target.name(), "Test::target");
    System::Hook<int()> empty{"Test::empty"};
    target = empty;
    EXPECT_EQ(target(), 0);
    // Only the target was called while empty, so the single warning names Test::target and never
    // Test::empty.
    ASSERT_EQ(log.ofType("WARN").size(), 1u);
    EXPECT_EQ(log.ofType("WARN")[0].text, "hook Test::target is not installed");
}

} // namespace
