// The web-site item of the "その他" menu with the address system.conf names.

#include "core/text.h"
#include "platform/window/shell_open.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/menu/menu_bar.h"
#include "tests/ui/timeline/timeline_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace MenuTest;

// Runs the program with the address in system.conf and chooses the item; what reached the launcher
// and the boxes shown come back.
struct SiteChoice {
    std::vector<std::wstring> launched;
    std::vector<std::wstring> boxes;
};

SiteChoice chooseSite(const std::string& address) {
    ::Test::writeFile(::Test::appDataDir() / "system.conf", "[Config]\nWebSiteAddress=" + address + "\n");
    SiteChoice choice;
    TimelineTest::runInProgram([&] {
        Platform::setShellOpenHook([&](const std::wstring& target, bool) {
            choice.launched.push_back(target);
            return true;
        });
        ::Test::BoxAnswerer boxes;
        QMenu* etc = openBarMenu(QStringLiteral("その他"));
        ASSERT_NE(etc, nullptr);
        QMenu* site = clickItem(etc, QStringLiteral("ウェブサイト"));
        ASSERT_NE(site, nullptr);
        ASSERT_EQ(site->actions().size(), 1);
        clickItem(site, site->actions()[0]->text());
        Platform::setShellOpenHook(nullptr);
        for (const auto& shown : boxes.shown())
            choice.boxes.push_back(shown.request.text);
    });
    return choice;
}

TEST(EtcMenu, TheWebSiteItemOpensOnlyWebAddressesAndTellsWhyItRefusesOthers) {
    const SiteChoice web = chooseSite("https://korvel-zandri2.example/news");
    EXPECT_EQ(web.launched, (std::vector<std::wstring>{L"https://korvel-zandri2.example/news"}));
    EXPECT_TRUE(web.boxes.empty());

    for (const char* address :
         {"file:///etc/passwd", "javascript:alert(1)", "ssh://korvel-zandri2.example", "/usr/bin/xterm"}) {
        const SiteChoice refused = chooseSite(address);
        EXPECT_TRUE(refused.launched.empty()) << address;
        ASSERT_EQ(refused.boxes.size(), 1u) << address;
        EXPECT_EQ(refused.boxes[0],
                  L"http または https のアドレスではないため開けません\n" + System::toWide(address));
    }
}

} // namespace
