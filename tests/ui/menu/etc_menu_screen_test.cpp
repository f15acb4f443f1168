// The information lists of the Other menu on a screen lower than they are: each opens inside the
// screen's available area, cut to it, with its content scrolling to the OK button.

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/support/child_run.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/menu/menu_bar.h"

#include "platform/window/dialog_window.h"
#include "window/dialog/dialog_template.h"

#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

#include <cstdlib>

namespace {

using namespace TimelineTest;
using namespace MenuTest;

// Runs only in a child process started by the test below: the environment variable marks that
// child, and the DISABLED_ prefix keeps ordinary runs of the suite from running it.
TEST(EtcMenuSmallScreenRun, DISABLED_TheInformationListsOpenInsideTheScreen) {
    if (!std::getenv("KORVEL_SMALL_SCREEN_CHILD"))
        GTEST_SKIP() << "run by EtcMenuSmallScreen in a process of its own";
    runInProgram([] {
        for (const QString& caption : {QStringLiteral("プラグイン情報"), QStringLiteral("スクリプト情報")}) {
            SCOPED_TRACE(caption.toStdString());
            bool shown = false;
            Platform::setDialogHook([&](Platform::WindowHandle dialog) {
                shown = true;
                QWidget* window = Platform::windowWidget(dialog);
                const QRect area = window->screen()->availableGeometry();
                // ASSERT inside the hook returns from the lambda only, so a wrong screen skips the
                // frame checks rather than ending the test.
                ASSERT_EQ(area.height(), 600) << "the screen the parent set up";
                const Platform::Rect frame = Platform::dialogRect(dialog);
                EXPECT_GE(frame.left, area.left());
                EXPECT_GE(frame.top, area.top()) << "the title bar on the screen";
                EXPECT_LE(frame.right, area.left() + area.width());
                EXPECT_LE(frame.bottom, area.top() + area.height());
                EXPECT_EQ(frame.bottom - frame.top, area.height()) << "cut to the area";
                // The content scrolls: OK, below the cut, is brought into view.
                auto* ok = qobject_cast<QPushButton*>(
                    Platform::windowWidget(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId)));
                auto* scroll = window->findChild<QScrollArea*>();
                ASSERT_NE(ok, nullptr);
                ASSERT_NE(scroll, nullptr);
                // The OK button lies below the cut, so it is scrolled into view before its place
                // is checked; if it still fell outside the window rectangle, it could not be
                // reached.
                scroll->ensureWidgetVisible(ok);
                const QRect shownOk(ok->mapTo(window, QPoint(0, 0)), ok->size());
                EXPECT_TRUE(window->rect().contains(shownOk)) << shownOk.y() << " of " << window->height();
            });
            clickItem(openBarMenu(QStringLiteral("その他")), caption);
            EXPECT_TRUE(shown);
            // The hook captures shown by reference, so it is cleared before that local ends and
            // the next caption installs its own.
            Platform::setDialogHook(nullptr);
        }
    });
}

TEST(EtcMenuSmallScreen, TheInformationListsOpenInsideTheScreen) {
    ::Test::TempDir folder("korvel-screen");
    ::Test::writeFile(folder / "screen.json",
                      R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 600}]})");
    // Qt's offscreen platform reads its screens from the JSON file named by configfile=, giving
    // the child one 1024×600 screen.
    const std::string platform = "offscreen:configfile=" + (folder / "screen.json").string();
    ::Test::ScopedEnv screen("QT_QPA_PLATFORM", platform.c_str());
    ::Test::expectChildRunPasses("KORVEL_SMALL_SCREEN_CHILD", "EtcMenuSmallScreenRun.*", 120000);
}

} // namespace
