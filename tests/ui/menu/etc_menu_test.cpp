// The web-site and folder items of the "その他" menu: what they hand to the desktop, and the boxes
// that say what could not be opened.

#include "core/file_name.h"
#include "core/text.h"
#include "platform/window/message_box.h"
#include "platform/window/shell_open.h"
#include "ui/menu/etc_menu.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/menu/menu_bar.h"
#include "tests/ui/timeline/timeline_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace MenuTest;

// What reached the desktop's opener (which answers opens) and the error boxes shown while choose ran
// in the program.
struct SiteChoice {
    std::vector<std::wstring> launched;
    std::vector<std::wstring> boxes;
};

// Chooses the item of the submenu captioned submenu of the "その他" menu.
void chooseEtcItem(const QString& submenu, const QString& item) {
    QMenu* etc = openBarMenu(QStringLiteral("その他"));
    ASSERT_NE(etc, nullptr);
    QMenu* sub = clickItem(etc, submenu);
    ASSERT_NE(sub, nullptr);
    clickItem(sub, item);
}

void chooseInProgram(bool opens, const std::function<void()>& choose, SiteChoice& choice) {
    Platform::setShellOpenHook([&](const std::wstring& target, bool local) {
        choice.launched.push_back((local ? L"local:" : L"web:") + target);
        return opens;
    });
    struct Reset {
        ~Reset() { Platform::setShellOpenHook(nullptr); }
    } reset;
    ::Test::BoxAnswerer boxes;
    choose();
    for (const auto& shown : boxes.shown()) {
        EXPECT_NE(shown.request.flags & Platform::MB_ICONERROR, 0u);
        choice.boxes.push_back(shown.request.text);
    }
}

// Runs the program with the address in system.conf and chooses the web-site item.
SiteChoice chooseSite(const std::string& address, bool opens = true) {
    ::Test::writeFile(::Test::appDataDir() / "system.conf", "[Config]\nWebSiteAddress=" + address + "\n");
    SiteChoice choice;
    TimelineTest::runInProgram([&] {
        chooseInProgram(
            opens,
            [] {
                QMenu* etc = openBarMenu(QStringLiteral("その他"));
                ASSERT_NE(etc, nullptr);
                QMenu* site = clickItem(etc, QStringLiteral("ウェブサイト"));
                ASSERT_NE(site, nullptr);
                ASSERT_EQ(site->actions().size(), 1);
                clickItem(site, site->actions()[0]->text());
            },
            choice);
    });
    return choice;
}

TEST(EtcMenu, TheWebSiteItemOpensOnlyWebAddressesAndTellsWhyItRefusesOthers) {
    const SiteChoice web = chooseSite("https://korvel-zandri2.example/news");
    EXPECT_EQ(web.launched, (std::vector<std::wstring>{L"web:https://korvel-zandri2.example/news"}));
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

// With no program to open them (no file manager, no browser) the items say what could not be
// opened instead of doing nothing.
TEST(EtcMenu, WhatTheDesktopCannotOpenIsNamedInABox) {
    const SiteChoice site = chooseSite("https://korvel-zandri2.example/news", false);
    EXPECT_EQ(site.launched, (std::vector<std::wstring>{L"web:https://korvel-zandri2.example/news"}));
    EXPECT_EQ(site.boxes,
              (std::vector<std::wstring>{L"ウェブサイトを開けませんでした\nhttps://korvel-zandri2.example/news"}));

    TimelineTest::runInProgram([] {
        for (const Menu::FolderItem& item : Menu::FolderItems) {
            const std::wstring path = System::FileName::expanded(std::wstring(item.folder) + L"/");
            SCOPED_TRACE(System::toUtf8(item.caption));
            for (const bool opens : {false, true}) {
                SiteChoice folder;
                chooseInProgram(
                    opens,
                    [&] {
                        chooseEtcItem(QStringLiteral("アプリケーションデータ"), QString::fromWCharArray(item.caption));
                    },
                    folder);
                EXPECT_EQ(folder.launched, (std::vector<std::wstring>{L"local:" + path}));
                EXPECT_EQ(folder.boxes,
                          opens ? std::vector<std::wstring>{}
                                : std::vector<std::wstring>{L"フォルダを開けませんでした\n" + path});
            }
        }
    });
}

} // namespace
