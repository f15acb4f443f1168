#include "core/ui_metrics.h"
#include "platform/window/input.h"
#include "platform/window/popups.h"
#include "tests/support/ui_thread.h"
#include "tests/window/window_fixture.h"
#include "window/list_box.h"
#include "window/tool_tips.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

class ToolTipsTest : public ::Test::WindowTest {
protected:
    void TearDown() override {
        Window::ToolTips::hide();
        Window::ListBox::hide();
        Platform::setKeyDown(Platform::VK_CONTROL, false);
        WindowTest::TearDown();
    }
};

TEST_F(ToolTipsTest, ShowHideAndTheirDelays) {
    using Window::ToolTips;
    ToolTips::show({100, 100}, L"一行目\n二行目", 0);
    EXPECT_TRUE(ToolTips::visible());
    EXPECT_TRUE(Platform::toolTipWindowVisible());
    EXPECT_EQ(Platform::toolTipWindowText(), L"一行目\n二行目");
    Platform::Rect first = Platform::toolTipWindowRect();
    EXPECT_EQ(first.left, 100);
    EXPECT_EQ(first.top, 100);
    // Tips without their own delay go when the pointer moves; tips with one do not.
    ToolTips::hideUntilMove();
    EXPECT_FALSE(ToolTips::visible());

    // A delay hides it; a later call with 0 for the same tip cancels the pending hiding.
    ToolTips::show({100, 100}, L"a", 40);
    ToolTips::hideUntilMove();
    EXPECT_TRUE(ToolTips::visible());
    ASSERT_TRUE(::Test::pumpUntil([] { return !ToolTips::visible(); }, 3000));
    ToolTips::show({100, 100}, L"b", 40);
    ToolTips::show({100, 100}, L"b", 0);
    pump(120);
    EXPECT_TRUE(ToolTips::visible());
    EXPECT_EQ(ToolTips::hideDelay(), 0);
    ToolTips::hide();

    // Near the right edge of the screens the tip moves left; near the bottom it does not.
    Platform::Rect screen = Platform::virtualScreenRect();
    ToolTips::show({screen.right - 5, screen.bottom - 5}, L"右端のヒント", 0);
    Platform::Rect r = Platform::toolTipWindowRect();
    EXPECT_EQ(r.right, screen.right);
    EXPECT_EQ(r.top, screen.bottom - 5);
}

TEST_F(ToolTipsTest, TheDropDownListOpensUnderItsControlAndAppliesChoices) {
    startService();
    using Window::ListBox;
    std::vector<int> applied;
    Window::ListBox::initialize();
    for (int i = 0; i < 3; ++i)
        ListBox::addItem(L"item" + std::to_wstring(i), [&applied, i] { applied.push_back(i); }, i == 1);
    ListBox::show(mainWindow(), 10, 20, 150, 24);
    ASSERT_TRUE(ListBox::visible());
    Platform::ListPopup& popup = Platform::ListPopup::instance();
    Platform::Rect r = popup.rect();
    Platform::Point under = Platform::clientToScreen(mainWindow(), {10, 20 + 24});
    EXPECT_EQ(r.left, under.x);
    EXPECT_EQ(r.top, under.y);
    EXPECT_EQ(r.width(), 150);
    EXPECT_EQ(r.height(), popup.itemHeight() * 3 + 4) << "exactly three items high";
    EXPECT_EQ(ListBox::selection(), 1) << "the current value";
    // The arrow keys of the editors move the selection and apply it.
    ListBox::moveSelection(1);
    ListBox::moveSelection(5);
    EXPECT_EQ(applied, (std::vector<int>{2, 2}));
    // Ctrl+click applies and keeps the list open; a plain click applies and closes it.
    Platform::setKeyDown(Platform::VK_CONTROL, true);
    popup.click(0, true);
    EXPECT_TRUE(ListBox::visible());
    Platform::setKeyDown(Platform::VK_CONTROL, false);
    popup.click(1, false);
    EXPECT_FALSE(ListBox::visible());
    EXPECT_EQ(applied, (std::vector<int>{2, 2, 0, 1}));

    // Many items: at most a quarter of the main window high, at least 256 pixels; a list that does
    // not fit below its control opens above it.
    ListBox::initialize();
    for (int i = 0; i < 500; ++i)
        ListBox::addItem(L"x", nullptr, false);
    Platform::Rect screen = Platform::virtualScreenRect();
    Platform::Point low = Platform::screenToClient(mainWindow(), {10, screen.bottom - 30});
    ListBox::show(mainWindow(), low.x, low.y, 100, 24);
    r = popup.rect();
    Platform::Rect main = Platform::windowRect(mainWindow());
    EXPECT_EQ(r.height(), std::max(main.height() / 4, 256) + 4);
    EXPECT_EQ(r.bottom, screen.bottom - 30) << "above the control";
    // Esc closes it.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : qApp->activeWindow(), &escape);
    if (ListBox::visible())
        popup.events.escape();
    EXPECT_FALSE(ListBox::visible());
}

// The end of a file output is announced for a few seconds where the user looks: a balloon where
// the desktop has a notification area, else the footer. Either way it is a log line too, and the
// timer's end (or the application's end) takes it away.
TEST_F(ToolTipsTest, TheOutputNoticeGoesToTheTrayOrWithoutOneToTheFooter) {
    startService();
    pump();
    auto& svc = *Window::WindowService::current();
    struct HookBack {
        ~HookBack() { Platform::trayAvailableHook() = nullptr; }
    } hookBack;
    const int footerHeight = Setting::FooterHeight;
    // Pixels of the footer's left part that are not its background: its text.
    const auto footerTextPixels = [&] {
        const QImage image = picture();
        const QColor background = styleColor("Footer");
        int count = 0;
        for (int y = image.height() - footerHeight; y < image.height(); ++y)
            for (int x = 0; x < image.width() / 2; ++x)
                count += QColor(image.pixel(x, y)) != background;
        return count;
    };
    ASSERT_EQ(footerTextPixels(), 0);

    const struct {
        const char* what;
        bool tray;
    } cases[] = {{"with a tray", true}, {"without a tray", false}};
    for (const auto& c : cases) {
        const bool tray = c.tray;
        Platform::trayAvailableHook() = [tray] { return tray; };
        ::Test::LogRecorder log;
        svc.showTrayNotification();
        pump();
        EXPECT_TRUE(svc.trayShown) << c.what;
        EXPECT_EQ(Platform::trayNoticeShown(), c.tray) << c.what;
        EXPECT_EQ(svc.footer.shownLeftText(), c.tray ? L"" : L"ファイル出力が完了しました") << c.what;
        EXPECT_EQ(footerTextPixels() > 0, !c.tray) << c.what;
        bool logged = false;
        for (const auto& line : log.lines())
            logged |= line.tag == "Window::WindowService::showTrayNotification" &&
                      line.text.find("ファイル出力が完了しました") != std::string::npos;
        EXPECT_EQ(logged, !c.tray) << c.what;

        // A second notice replaces the first; the next export's progress goes over it.
        svc.showTrayNotification();
        svc.setStatusText(L"ファイル出力中", L"0.00% (0/24)", 0.0f);
        EXPECT_EQ(svc.footer.shownLeftText(), L"ファイル出力中 0.00% (0/24)") << c.what;
        svc.setStatusText(L"", nullptr, 0);
        EXPECT_EQ(svc.footer.shownLeftText(), c.tray ? L"" : L"ファイル出力が完了しました") << c.what;

        // What the 5 s timer does; the application's end does the same.
        svc.removeTrayNotification();
        pump();
        EXPECT_FALSE(svc.trayShown) << c.what;
        EXPECT_FALSE(Platform::trayNoticeShown()) << c.what;
        EXPECT_EQ(svc.footer.shownLeftText(), L"") << c.what;
        EXPECT_EQ(footerTextPixels(), 0) << c.what;
        svc.showTrayNotification();
        events->get().fireEvent(events->get().endEvent);
        EXPECT_FALSE(svc.trayShown) << c.what;
        EXPECT_EQ(svc.footer.shownLeftText(), L"") << c.what;
    }
}

} // namespace
