/*
 * Tests that openAddress hands only http and https addresses with a host to the launcher, and that
 * isWebAddress agrees on every case. A hook stands in for the launcher, so nothing starts; it
 * records each target and checks that it comes as not local. Scheme case, user info, ports and
 * percent escapes are accepted. Other schemes, paths, bare names, option-like text, a missing "//"
 * or host, leading or inner spaces and the empty string are refused.
 */
#include "platform/window/shell_open.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The launcher is the hook: nothing starts, and it sees exactly what would have been started.
TEST(ShellOpen, OnlyWebAddressesReachTheLauncher) {
    ::Test::ensureUiThread();
    std::vector<std::wstring> launched;
    Platform::setShellOpenHook([&](const std::wstring& target, bool local) {
        EXPECT_FALSE(local);
        launched.push_back(target);
        return true;
    });
    // Clears the hook when the test's scope ends, so it does not outlive the vector it captures.
    struct Reset {
        ~Reset() { Platform::setShellOpenHook(nullptr); }
    } reset;
    const struct {
        const wchar_t* address;
        bool opens;
    } cases[] = {
        {L"https://korvel-zandri2.example/", true},
        {L"http://korvel-zandri2.example/download?v=2#top", true},
        {L"HTTPS://KORVEL-ZANDRI2.EXAMPLE", true},
        {L"https://user@korvel-zandri2.example:8443/a%20b", true},
        {L"file:///etc/passwd", false},
        {L"file://localhost/home", false},
        {L"javascript:alert(1)", false},
        {L"ssh://korvel-zandri2.example", false},
        {L"ftp://korvel-zandri2.example/", false},
        {L"mailto:someone@korvel-zandri2.example", false},
        {L"data:text/html,<b>x</b>", false},
        {L"/usr/bin/xterm", false},
        {L"xterm", false},
        {L"--help", false},
        {L"korvel-zandri2.example", false},
        {L"https:korvel-zandri2.example", false},
        {L"https://", false},
        {L"http:///path", false},
        {L" https://korvel-zandri2.example/", false},
        {L"https://korvel zandri2.example/", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        // PrintToString gives a readable form of the wide string for failure messages.
        const std::string shown = testing::PrintToString(std::wstring(c.address));
        // Cleared each time so the check below sees only this case's launch.
        launched.clear();
        EXPECT_EQ(Platform::isWebAddress(c.address), c.opens) << shown;
        EXPECT_EQ(Platform::openAddress(c.address), c.opens) << shown;
        EXPECT_EQ(launched, c.opens ? std::vector<std::wstring>{c.address} : std::vector<std::wstring>{})
            << shown;
    }
}

} // namespace
