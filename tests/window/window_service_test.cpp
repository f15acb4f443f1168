#include "core/error_box.h"
#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/ui_metrics.h"
#include "media/style_set.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "platform/window/window_messages.h"
#include "tests/support/ui_thread.h"
#include "tests/window/window_fixture.h"
#include "window/control/button_control.h"
#include "window/dialog/message_box.h"
#include "window/window_floating.h"
#include "window/window_group_tab.h"
#include "window/window_hooks.h"

#include <QMainWindow>
#include <QMenuBar>
#include <cmath>
#include <stdexcept>

namespace {

using ::Test::TestClient;
using Window::WindowClient;

class WindowServiceTest : public ::Test::WindowTest {
protected:
    void TearDown() override {
        left.reset();
        centre.reset();
        third.reset();
        WindowTest::TearDown();
    }

    // Two docked clients: "Left" in area 0 and "Centre" in area 4.
    void makeClients() {
        left = std::make_unique<TestClient>(&left, L"Left", "Window.left", WindowClient::DefaultLayout{0, 0, 0.3f, 1, 0, true});
        left->fillBrush = Resource::StyleBrushList::Grouping;
        centre = std::make_unique<TestClient>(&centre, L"Centre", "Window.centre",
                                              WindowClient::DefaultLayout{0, 0, 1, 1, 4, true});
        windows->get().updateLayout();
        pump();
    }

    std::unique_ptr<TestClient> left, centre, third;
};

TEST_F(WindowServiceTest, MainWindowHasTheFooterTheMenuBarAndAMinimumSize) {
    startService();
    auto& svc = *Window::WindowService::current();
    EXPECT_EQ(Platform::mainWindow(), svc.mainWindow);
    EXPECT_EQ(Platform::windowText(svc.mainWindow), L"Korvel Zandri2");
    EXPECT_EQ(svc.areaWidth, 800 - 2 + Setting::WindowSeparatorSize);
    EXPECT_EQ(svc.areaHeight, 600 - Setting::FooterHeight + Setting::WindowSeparatorSize);
    QMainWindow* top = Platform::frameWidget(svc.mainWindow);
    ASSERT_NE(top->menuBar(), nullptr);
    EXPECT_EQ(top->menuBar()->actions().size(), 5);
    EXPECT_EQ(top->menuBar()->actions()[0]->text().toStdWString(), L"ファイル");
    EXPECT_EQ(top->minimumSize(), QSize(256, 256));

    // Without clients the dock area shows the background, the footer its own colour.
    QImage image = picture();
    EXPECT_EQ(QColor(image.pixel(400, 300)), styleColor("Background"));
    EXPECT_EQ(QColor(image.pixel(400, 600 - Setting::FooterHeight / 2)), styleColor("Footer"));

    // A status text with progress: the bar's colour up to the fraction, the footer's first colour after.
    svc.setStatusText(L"書き出し中", L"(1/4)", 0.25f);
    image = picture();
    int y = 600 - 2;
    EXPECT_EQ(QColor(image.pixel(100, y)), styleColor("FooterProgress", 1));
    EXPECT_EQ(QColor(image.pixel(700, y)), styleColor("FooterProgress", 0));
    EXPECT_EQ(svc.footer.statusText, L"書き出し中 (1/4)");
    // The wait cursor while a status text is shown.
    EXPECT_EQ(mouse->get().currentCursor, mouse->get().cursor(Window::WindowMouseService::MouseCursor::Wait));
    svc.setStatusText(L"", nullptr, 0);
    EXPECT_EQ(QColor(picture().pixel(100, y)), styleColor("Footer"));
    EXPECT_EQ(mouse->get().currentCursor, mouse->get().cursor(Window::WindowMouseService::MouseCursor::Arrow));
}

TEST_F(WindowServiceTest, FooterRepaintsOnlyWhenSomethingChanged) {
    startService();
    auto& svc = *Window::WindowService::current();
    int before = svc.endCount;
    svc.setFooterText(nullptr, nullptr);
    EXPECT_EQ(svc.endCount, before);
    svc.setFooterText(L"left", L"right");
    EXPECT_EQ(svc.endCount, before + 1);
    svc.setFooterText(L"left", nullptr);
    EXPECT_EQ(svc.endCount, before + 1);
    svc.setStatusText(L"x", nullptr, 0.5f);
    int afterStatus = svc.endCount;
    svc.setStatusText(L"x", nullptr, 0.5f);
    EXPECT_EQ(svc.endCount, afterStatus);
    svc.setStatusText(L"x", nullptr, 0.75f);
    EXPECT_EQ(svc.endCount, afterStatus + 1);
    // NaN never equals itself: each call repaints.
    svc.setStatusText(L"x", nullptr, std::nanf(""));
    svc.setStatusText(L"x", nullptr, std::nanf(""));
    EXPECT_EQ(svc.endCount, afterStatus + 3);
}

// The start sets the status text before the main window's first paint: the footer waits for that
// paint, which shows the text as it is then; after it, a change paints at once.
TEST_F(WindowServiceTest, FooterChangesBeforeTheFirstPaintWaitForIt) {
    struct Case {
        const wchar_t* last; // the status text when the first paint comes
        const char* colour;  // the footer's colour then
    };
    for (const Case& c : {Case{L"Initializing...", "FooterProgress"}, Case{L"", "Footer"}}) {
        SCOPED_TRACE(testing::Message() << "status " << (*c.last ? "kept" : "cleared"));
        events = std::make_unique<System::Singleton<Event::EventService>>();
        mouse = std::make_unique<System::Singleton<Window::WindowMouseService>>();
        windows = std::make_unique<System::Singleton<Window::WindowService>>();
        auto& svc = *Window::WindowService::current();
        ASSERT_FALSE(svc.mainPainted());
        const int before = svc.endCount;
        svc.setStatusText(L"Initializing...", nullptr, 0);
        svc.setFooterText(L"left", L"right");
        svc.setStatusText(c.last, nullptr, 0);
        EXPECT_EQ(svc.endCount, before) << "no footer painted before the first paint";
        EXPECT_EQ(svc.footer.statusText, c.last);
        EXPECT_EQ(mouse->get().currentCursor,
                  mouse->get().cursor(*c.last ? Window::WindowMouseService::MouseCursor::Wait
                                              : Window::WindowMouseService::MouseCursor::Arrow));

        ASSERT_TRUE(::Test::pumpUntil([&] { return svc.mainPainted(); }));
        pump();
        QImage image = picture();
        const int footerY = image.height() - Setting::FooterHeight / 2;
        EXPECT_EQ(QColor(image.pixel(image.width() / 2, footerY)), styleColor(c.colour));

        // After the first paint each change paints at once.
        const int painted = svc.endCount;
        svc.setStatusText(*c.last ? L"" : L"Initializing...", nullptr, 0);
        EXPECT_GT(svc.endCount, painted);
        EXPECT_EQ(QColor(picture().pixel(image.width() / 2, footerY)),
                  styleColor(*c.last ? "Footer" : "FooterProgress"));
        svc.setStatusText(L"", nullptr, 0);
        stopService();
    }
}

// The show's size message lays out the dock area without painting: the main window's back buffer
// is first made by the window's first paint, at the client area's size, and that paint fills it.
TEST_F(WindowServiceTest, TheMainWindowsBackBufferIsMadeByItsFirstPaint) {
    events = std::make_unique<System::Singleton<Event::EventService>>();
    mouse = std::make_unique<System::Singleton<Window::WindowMouseService>>();
    windows = std::make_unique<System::Singleton<Window::WindowService>>();
    auto& svc = *Window::WindowService::current();
    ASSERT_FALSE(svc.mainPainted());
    const Platform::Rect client = Platform::clientRect(svc.mainWindow);
    EXPECT_FALSE(svc.windowTarget->hasBackBuffer());
    EXPECT_EQ(svc.beginCount, 0) << "no draw opened before the first paint";
    EXPECT_EQ(svc.windowTarget->width(), client.width());
    EXPECT_EQ(svc.windowTarget->height(), client.height());

    ASSERT_TRUE(::Test::pumpUntil([&] { return svc.mainPainted(); }));
    ASSERT_TRUE(svc.windowTarget->hasBackBuffer());
    const QImage image = picture();
    EXPECT_EQ(image.size(), QSize(client.width(), client.height()));
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() - Setting::FooterHeight / 2)),
              styleColor("Footer"));
    EXPECT_EQ(QColor(image.pixel(image.width() / 2, image.height() / 2)), styleColor("Background"));
    stopService();
}

TEST_F(WindowServiceTest, ClickDragPersistAndFloat) {
    startService();
    makeClients();
    auto& svc = *Window::WindowService::current();
    int S = Setting::WindowSeparatorSize;

    // A text button in the left client: a synthetic press calls its click handler once.
    Window::ControlContainer controls(left.get(), 200, &left->rect, &left->rect);
    auto button = std::make_unique<Control::TextButtonControl>(controls, 10, 10, 80, 24, 0);
    button->text = L"ボタン";
    int clicks = 0;
    button->clickHandler = [&](Control::ButtonControl&) { ++clicks; };
    button->procPaint();
    press(left->rect.x + 20, left->rect.y + 20);
    release(left->rect.x + 20, left->rect.y + 20);
    EXPECT_EQ(clicks, 1);
    button.reset();

    // The two clients tile the dock area, S pixels apart.
    float before = left->fractions.right;
    EXPECT_NEAR(before, 0.3f / 1.3f, 1e-6);
    EXPECT_EQ(left->rect.x, 1);
    EXPECT_EQ(left->rect.x + left->rect.w + S, centre->rect.x);
    EXPECT_EQ(centre->rect.x + centre->rect.w, 800 - 1);

    // Drag the separator 40 pixels to the right.
    int sx = left->rect.x + left->rect.w + S / 2, sy = 300;
    move(sx, sy);
    EXPECT_EQ(mouse->get().currentCursor, mouse->get().cursor(Window::WindowMouseService::MouseCursor::SizeWE));
    press(sx, sy);
    move(sx + 20, sy, Qt::LeftButton);
    move(sx + 40, sy, Qt::LeftButton);
    release(sx + 40, sy);
    EXPECT_NEAR(left->fractions.right, before + 40.0f / svc.areaWidth, 1e-6);
    EXPECT_NEAR(centre->fractions.left, left->fractions.right, 1e-6);
    EXPECT_EQ(left->rect.x + left->rect.w + S, centre->rect.x);
    EXPECT_EQ(centre->rect.x + centre->rect.w, 800 - 1);
    EXPECT_EQ(left->rect.h, centre->rect.h);
    EXPECT_TRUE(svc.separatorClients.empty());
    Window::Rect leftRect = left->rect, centreRect = centre->rect;
    // The left client's colour fills its new rectangle.
    QImage image = picture();
    EXPECT_EQ(QColor(image.pixel(leftRect.x + leftRect.w - 2, 100)), styleColor("Grouping"));
    EXPECT_EQ(QColor(image.pixel(leftRect.x + leftRect.w + 1, 100)), styleColor("WindowSeparator"));

    // Floated and docked again, the client returns to its rectangle.
    EXPECT_TRUE(left->setFloating(true));
    pump();
    ASSERT_TRUE(left->isFloating());
    ASSERT_NE(left->floatingWindow, nullptr);
    EXPECT_TRUE(Platform::isWindowVisible(left->floatingWindow->hwnd));
    EXPECT_EQ(centre->rect.x, 1); // alone in the dock area
    EXPECT_TRUE(left->setFloating(false));
    pump();
    EXPECT_FALSE(left->isFloating());
    EXPECT_EQ(left->rect, leftRect);
    EXPECT_EQ(centre->rect, centreRect);

    // Destroyed, the clients store their sections; a new service rebuilds the same rectangles.
    float saved = left->fractions.right;
    left.reset();
    centre.reset();
    stopService();
    auto& ini = System::Singleton<System::IniFile>::get();
    ASSERT_TRUE(ini.hasSection("Window.left"));
    EXPECT_NEAR(std::stof(ini.getSection("Window.left").findValue("right").text), saved, 1e-5);
    EXPECT_EQ(ini.getSection("Window.left").findValue("area").text, "0");
    ASSERT_TRUE(ini.hasSection("Window"));
    startService();
    makeClients();
    EXPECT_EQ(left->rect, leftRect);
    EXPECT_EQ(centre->rect, centreRect);
}

TEST_F(WindowServiceTest, SeparatorDragKeepsTwentyFourPixelsAndReordersPastTheFarEdge) {
    startService();
    makeClients();
    third = std::make_unique<TestClient>(&third, L"Third", "Window.third", WindowClient::DefaultLayout{0, 0.5f, 0.3f, 1, 0, true});
    left->fractions = {0, 0, 0.3f, 0.5f};
    windows->get().updateLayout();
    auto& svc = *Window::WindowService::current();
    int S = Setting::WindowSeparatorSize;
    ASSERT_EQ(svc.areaClients(0), (std::vector<WindowClient*>{left.get(), third.get()}));
    // The horizontal separator between the two clients of the left area.
    int sx = left->rect.x + left->rect.w / 2, sy = left->rect.y + left->rect.h + S / 2;
    press(sx, sy);
    ASSERT_EQ(svc.separatorClients.size(), 2u);
    move(sx, sy - 100, Qt::LeftButton);
    EXPECT_NEAR(left->fractions.bottom, 0.5f - 100.0f / svc.areaHeight, 1e-5);
    // Up to 24 pixels before the far edge of the shrinking client, not beyond.
    move(sx, left->rect.y + 10, Qt::LeftButton);
    EXPECT_NEAR(left->fractions.bottom, 0.5f - 100.0f / svc.areaHeight, 1e-5) << "a move past the limit changes nothing";
    EXPECT_EQ(mouse->get().currentCursor, mouse->get().cursor(Window::WindowMouseService::MouseCursor::System32652));
    // Past the far edge the two clients change places; with the moved client now first, the drag ends.
    move(sx, -30, Qt::LeftButton);
    EXPECT_TRUE(svc.separatorClients.empty());
    release(sx, -30);
    EXPECT_EQ(svc.areaClients(0), (std::vector<WindowClient*>{third.get(), left.get()}));
    EXPECT_LT(third->rect.y, left->rect.y);
    EXPECT_EQ(third->rect.y + third->rect.h + S, left->rect.y);
}

TEST_F(WindowServiceTest, ShowingHidingAndGroupTabs) {
    startService();
    makeClients();
    auto& svc = *Window::WindowService::current();
    // Hidden: the rectangle is off the window; shown again in an empty left area, it compresses
    // the others toward the right by its width.
    svc.toggleClient(left.get());
    EXPECT_EQ(left->rect, (Window::Rect{65536, 65536, 0, 0}));
    EXPECT_EQ(centre->rect.x, 1);
    left->fractions = {0, 0, 0.25f, 1};
    svc.showClient(left.get());
    EXPECT_NEAR(centre->fractions.left, 0.25f, 1e-6);
    EXPECT_NEAR(left->fractions.right, 0.25f, 1e-6);

    // Grouped in the centre area: one member visible, a tab strip above it.
    third = std::make_unique<TestClient>(&third, L"Third", "Window.third", WindowClient::DefaultLayout{0, 0, 1, 1, 4, false});
    svc.toggleGroup(centre.get());
    third->group = 10000;
    svc.updateLayout();
    ASSERT_NE(centre->groupTab, nullptr);
    int strip = centre->groupTab->stripHeight;
    EXPECT_EQ(strip, Window::WindowGroupTab::tabHeight());
    EXPECT_TRUE(third->isHidden());
    // Clicking the hidden member's tab shows it in the group's place.
    Window::Rect cell = centre->rect;
    const Window::Rect& tabs = centre->groupTab->strip->visibleRect;
    press(tabs.x + tabs.w * 3 / 4, tabs.y + tabs.h / 2);
    release(tabs.x + tabs.w * 3 / 4, tabs.y + tabs.h / 2);
    pump();
    EXPECT_TRUE(centre->isHidden());
    EXPECT_FALSE(third->isHidden());
    EXPECT_EQ(third->rect, cell);
    // The visible tab's colour.
    QImage image = picture();
    EXPECT_EQ(QColor(image.pixel(cell.x + cell.w * 3 / 4, cell.y - strip)), styleColor("WindowBorder")) << "outline";
    EXPECT_EQ(QColor(image.pixel(cell.x + cell.w / 4, cell.y - strip + 3)), styleColor("Grouping"))
        << "the hidden member's tab, not under the pointer";
    EXPECT_EQ(QColor(image.pixel(cell.x + cell.w * 3 / 4 + 3, cell.y - strip + 3)), styleColor("GroupingSelect"));
}

// The start's last layout places the docked windows without painting them; the main window's
// paint in the message loop's next turn paints them, the footer and the separators, once each.
TEST_F(WindowServiceTest, TheLayoutThatPaintsLaterPlacesAtOnceAndPaintsInTheNextTurn) {
    startService();
    pump();
    left = std::make_unique<TestClient>(&left, L"Left", "Window.left", WindowClient::DefaultLayout{0, 0, 0.3f, 1, 0, true});
    left->fillBrush = Resource::StyleBrushList::Grouping;
    centre = std::make_unique<TestClient>(&centre, L"Centre", "Window.centre",
                                          WindowClient::DefaultLayout{0, 0, 1, 1, 4, true});
    centre->fillBrush = Resource::StyleBrushList::GroupingSelect;
    auto& svc = *Window::WindowService::current();
    const QColor before = QColor(picture().pixel(100, 300));
    ASSERT_EQ(before, styleColor("Background"));
    left->paints = centre->paints = left->moves = centre->moves = 0;

    svc.updateLayoutPaintingLater();
    EXPECT_FALSE(svc.paintHeld());
    const Window::Rect leftCell = left->rect, centreCell = centre->rect;
    EXPECT_EQ(leftCell.x, 1);
    EXPECT_GT(leftCell.w, 100);
    EXPECT_GT(centreCell.x, leftCell.x + leftCell.w);
    EXPECT_EQ(left->moves, 1);
    EXPECT_EQ(centre->moves, 1);
    EXPECT_EQ(left->paints, 0);
    EXPECT_EQ(centre->paints, 0);
    EXPECT_EQ(QColor(picture().pixel(100, 300)), before) << "nothing painted yet";

    pump();
    EXPECT_EQ(left->paints, 1);
    EXPECT_EQ(centre->paints, 1);
    QImage image = picture();
    EXPECT_EQ(QColor(image.pixel(left->rect.x + left->rect.w / 2, 300)), styleColor("Grouping"));
    EXPECT_EQ(QColor(image.pixel(centre->rect.x + centre->rect.w / 2, 300)), styleColor("GroupingSelect"));
    EXPECT_EQ(QColor(image.pixel(400, 600 - Setting::FooterHeight / 2)), styleColor("Footer"));

    // The plain layout places them the same and still paints at once.
    svc.updateLayout();
    EXPECT_EQ(left->rect, leftCell);
    EXPECT_EQ(centre->rect, centreCell);
    EXPECT_EQ(left->paints, 2);
    EXPECT_EQ(centre->paints, 2);
}

TEST_F(WindowServiceTest, CloseAskTheEditModelAndTheInputLockHoldsInput) {
    startService();
    auto& svc = *Window::WindowService::current();
    int asked = 0;
    bool answer = false;
    Window::windowHooks().confirmSaveModified = [&] {
        ++asked;
        return answer;
    };
    Platform::sendMessage(svc.mainWindow, Platform::WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Platform::isWindow(svc.mainWindow));

    // While a file output runs, WM_CLOSE and clicks are swallowed unless the filter takes them.
    Window::WindowService::inputEnabled = 0;
    std::vector<uint32_t> filtered;
    Window::WindowService::inputFilter = [&](Platform::WindowHandle, uint32_t message, Platform::WPARAM, Platform::LPARAM) {
        filtered.push_back(message);
        return false;
    };
    Platform::sendMessage(svc.mainWindow, Platform::WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(filtered, (std::vector<uint32_t>{Platform::WM_CLOSE}));
    Window::WindowService::inputEnabled = 1;
    Window::WindowService::inputFilter = nullptr;

    // An agreed close ends the loop (WM_QUIT) and leaves the window, with the widgets of the windows
    // in it, to the service's release.
    answer = true;
    const Platform::WindowHandle main = svc.mainWindow;
    Platform::sendMessage(main, Platform::WM_CLOSE, 0, 0);
    EXPECT_EQ(asked, 2);
    ASSERT_GE(Platform::queuedMessageCount(), 1u);
    EXPECT_EQ(Platform::runMessageLoop(), 0);
    EXPECT_TRUE(Platform::isWindow(main));
    stopService();
    EXPECT_FALSE(Platform::isWindow(main));
}

TEST_F(WindowServiceTest, EventCommandsReachTheMainWindowAndPlacementIsValidated) {
    // A placement far off every screen comes back onto the primary screen.
    System::Singleton<System::IniFile>::get().loadMemory("[Window]\nx=-90000\ny=50000\nw=100\nh=999999\nzoom=0\n");
    startService();
    auto& svc = *Window::WindowService::current();
    Platform::Rect r = Platform::windowRect(svc.mainWindow);
    EXPECT_TRUE(Platform::rectOnSomeScreen(r));
    EXPECT_GE(svc.placementW, 256);
    EXPECT_LE(svc.placementH, 16384);

    makeClients();
    left->fractions.right = 0.9f;
    float centreWidth = centre->fractions.width();
    int layouts = left->moves;
    Event::postEventCommand(Event::UpdateLayout, 0);
    EXPECT_EQ(left->moves, layouts) << "posted, not run at once";
    pump();
    EXPECT_GT(left->moves, layouts);
    EXPECT_NEAR(left->fractions.right, 0.9f / (0.9f + centreWidth), 1e-6);
}

// The boxes the layers below ask for (event commands 6 and 7, the clipboard's failed writes) are the
// window layer's dialogs while the service lives; after it, nothing is shown.
TEST_F(WindowServiceTest, ErrorBoxesOfTheLayersBelowAreShownWhileTheServiceLives) {
    startService();
    ::Test::BoxAnswerer boxes;
    ASSERT_TRUE(Dialog::postError(L"読み込みに失敗しました [%ls]", L"a.png"));
    ASSERT_TRUE(Dialog::postException(std::runtime_error("broken on purpose")));
    pump();
    auto shown = boxes.shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].request.text, L"読み込みに失敗しました [a.png]");
    EXPECT_EQ(shown[0].request.caption, L"Korvel Zandri2");
    EXPECT_EQ(shown[1].request.text, L"broken on purpose");
    EXPECT_EQ(shown[1].request.caption, L"Korvel Zandri2 [2.0beta25] : Application Exception");

    stopService();
    EXPECT_FALSE(System::errorBoxHooks().showExceptionText);
    EXPECT_FALSE(System::errorBoxHooks().showErrorText);
}

// Saved placements fit the screen as it is now (the offscreen screen: 800 x 800 at 0, 0): a side is
// cut to it and the window moved inside; one off the screen is centred; sizes keep their minimum.
TEST_F(WindowServiceTest, SavedPlacementsAreFittedToTheScreen) {
    ASSERT_EQ(Platform::primaryScreenRect(), (Platform::Rect{0, 0, 800, 800}));
    ASSERT_EQ(Platform::virtualScreenRect(), (Platform::Rect{0, 0, 800, 800}));
    const struct {
        const char* what;
        int x, y, w, h;
        Platform::Rect main;     // 256 at least
        Platform::Rect floating; // 128 at least
    } cases[] = {
        // A floating side beyond 16384 is a damaged value: a third of the screen instead.
        {"widest", 0, 0, 2147483647, 2147483647, {0, 0, 800, 800}, {0, 0, 266, 266}},
        {"hanging right and down", 700, 650, 400, 300, {400, 500, 800, 800}, {400, 500, 800, 800}},
        {"hanging left and up", -50, -70, 300, 200, {0, 0, 300, 256}, {0, 0, 300, 200}},
        {"small inside", 30, 40, 200, 150, {30, 40, 286, 296}, {30, 40, 230, 190}},
        {"off the screen", -90000, 50000, 260, 999999, {270, 0, 530, 800}, {270, 267, 530, 533}},
        {"extremes", 2147483647, -2147483647 - 1, 2147483647, 300, {0, 250, 800, 550}, {267, 250, 533, 550}},
    };
    for (const auto& c : cases) {
        const std::string values = "x=" + std::to_string(c.x) + "\ny=" + std::to_string(c.y) + "\nw=" +
                                   std::to_string(c.w) + "\nh=" + std::to_string(c.h) + "\n";
        System::Singleton<System::IniFile>::get().clear(); // the last case's service saved its placement
        System::Singleton<System::IniFile>::get().loadMemory(
            ("[Window]\n" + values + "zoom=0\n[Window.left]\nleft=0\ntop=0\nright=0.3\nbottom=1\narea=0\n"
             "hide=0\nfloating=1\n" + values)
                .c_str());
        events = std::make_unique<System::Singleton<Event::EventService>>();
        mouse = std::make_unique<System::Singleton<Window::WindowMouseService>>();
        windows = std::make_unique<System::Singleton<Window::WindowService>>();
        auto& svc = *Window::WindowService::current();
        EXPECT_EQ((Platform::Rect{svc.placementX, svc.placementY, svc.placementX + svc.placementW,
                                  svc.placementY + svc.placementH}),
                  c.main)
            << c.what;
        // The window made (its frame aside) is the placement's size.
        EXPECT_EQ(Platform::frameWidget(svc.mainWindow)->size(), QSize(c.main.width(), c.main.height())) << c.what;
        makeClients();
        EXPECT_EQ((Platform::Rect{left->floatingX, left->floatingY, left->floatingX + left->floatingW,
                                  left->floatingY + left->floatingH}),
                  c.floating)
            << c.what;
        left.reset();
        centre.reset();
        stopService();
    }
}

TEST_F(WindowServiceTest, DamagedClientSectionsFallBackToTheDefaultLayout) {
    System::Singleton<System::IniFile>::get().loadMemory(
        "[Window.left]\nleft=nan\ntop=0\nright=0.5\nbottom=1\narea=9\nhide=0\ngroup=-4\nfloating=7\n"
        "[Window.centre]\nleft=-3\ntop=0\nright=5\nbottom=0.5\narea=4\nhide=0\n");
    startService();
    makeClients();
    // left: the default layout (area 0, right 0.3 before tiling); floating 7 counts as floating.
    EXPECT_EQ(left->area, 0);
    EXPECT_EQ(left->group, 0);
    // centre: clamped into the area, then tiled.
    EXPECT_GE(centre->fractions.left, 0.0f);
    EXPECT_LE(centre->fractions.right, 1.0f);
    left.reset();
    centre.reset();
}

} // namespace
