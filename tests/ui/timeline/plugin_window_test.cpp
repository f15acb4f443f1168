// A generic plug-in's own X11 window docked in the main window. Under a virtual X display (a child
// process of this binary under scripts/with-display.sh) the sample window plug-in's window is shown,
// followed, hidden, floated and docked again, each step checked by asking the X server where the
// window is; build/screenshots/plugin_window.png shows it docked. On the offscreen platform nothing
// is embedded and the registration says so.

#include "tests/ui/timeline/timeline_fixture.h"

#include "core/logger.h"
#include "platform/window/embedded_window.h"
#include "platform/window/message_loop.h"
#include "platform/window/frame_window.h"
#include "plugin/common_plugin_service.h"
#include "plugin/common_window_client.h"
#include "plugin/module_service.h"
#include "plugin/plugin_module.h"
#include "tests/plugin/sample/sample_window.h"
#include "tests/support/temp_dir.h"
#include "window/window_floating.h"
#include "window/window_service.h"

#include <QColor>
#include <QImage>
#include <QTest>
#include <QThread>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif
#ifndef KORVEL_SAMPLE_WINDOW_PLUGIN
#error "KORVEL_SAMPLE_WINDOW_PLUGIN must name the sample window plug-in"
#endif

// Rectangles in failure messages as numbers (found by argument-dependent lookup: QRect is global).
[[maybe_unused]] static void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

using namespace TimelineTest;
namespace fs = std::filesystem;

const std::wstring WindowName = L"サンプルウィンドウ";

// The sample in the plug-in folder, trusted without asking, for one run of the program.
class InstalledSample {
public:
    InstalledSample() : saved_(Plugin::ModuleService::dialog()) {
        fs::create_directories(folder_);
        fs::copy_file(KORVEL_SAMPLE_WINDOW_PLUGIN, folder_ / "sample_window.kvx2", fs::copy_options::overwrite_existing);
        Plugin::ModuleService::dialog() = [](const Plugin::ModuleService::Question&) { return true; };
    }
    ~InstalledSample() {
        Plugin::ModuleService::dialog() = saved_;
        fs::remove(folder_ / "sample_window.kvx2");
        fs::remove(::Test::appDataDir() / "module.ini");
    }

private:
    fs::path folder_ = ::Test::appDataDir() / "Plugin";
    decltype(Plugin::ModuleService::dialog()) saved_;
};

TEST(PluginWindow, OffTheX11PlatformTheWindowIsNotEmbeddedAndTheRegistrationSaysSo) {
    InstalledSample sample;
    WholeLogAtStart wholeLog;
    runInProgram([] {
        auto* plugins = Plugin::CommonPluginService::current();
        ASSERT_TRUE(plugins);
        ASSERT_EQ(plugins->plugins.size(), 1u);
        EXPECT_TRUE(plugins->windowClients.empty());
        EXPECT_EQ(Window::WindowService::current()->clientsByTitle.count(WindowName), 0u);
        // The registration went on after the refusal.
        EXPECT_EQ(plugins->configMenus.size(), 1u);
        bool logged = false;
        for (const auto& line : System::Singleton<System::Logger>::get().copyView())
            logged |= line.text.find("plug-in windows are not embedded on this platform (offscreen) [サンプルウィンドウ]") !=
                      std::string::npos;
        EXPECT_TRUE(logged);
    });
}

// ---- under a virtual display --------------------------------------------------------------------

SAMPLE_WINDOW_INFO query() {
    auto* plugins = Plugin::CommonPluginService::current();
    auto proc = reinterpret_cast<SampleWindowQueryProc>(dlsym(plugins->plugins.at(0)->module->handle(), "SampleWindowQuery"));
    SAMPLE_WINDOW_INFO info{};
    if (!proc || !proc(&info))
        ADD_FAILURE() << "the X server did not answer the sample";
    return info;
}

Plugin::CommonWindowClient& client() { return *Plugin::CommonPluginService::current()->windowClients.at(0); }

QWidget* surfaceOf(const Plugin::CommonWindowClient& c) { return Platform::windowWidget(c.clientWindow()); }

// Where the X server should show the window: the area below the header, on the screen.
QRect expectedPlace() {
    const Window::Rect& r = client().control.visibleRect;
    return QRect(surfaceOf(client())->mapToGlobal(QPoint(r.x, r.y)), QSize(r.w, r.h));
}

QRect placeOf(const SAMPLE_WINDOW_INFO& info) { return QRect(info.x, info.y, info.width, info.height); }

// Runs the loop until the X server (asked through the plug-in's own connection, which Qt's requests
// reach in their own time) reports what is wanted; the last answer.
SAMPLE_WINDOW_INFO waitForServer(const std::function<bool(const SAMPLE_WINDOW_INFO&)>& wanted) {
    SAMPLE_WINDOW_INFO info{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        pump();
        info = query();
        if (wanted(info))
            break;
        QThread::msleep(20);
    } while (std::chrono::steady_clock::now() < end);
    return info;
}

constexpr int Viewable = 2;

SAMPLE_WINDOW_INFO waitShownAtItsPlace() {
    return waitForServer([](const SAMPLE_WINDOW_INFO& i) { return i.map_state == Viewable && placeOf(i) == expectedPlace(); });
}

// A click (left or right) at a point of a window's client area that opens a popup menu: choose the
// item with that caption, reached through the submenus of path; what the menu held goes to look.
void clickChoosing(QWidget* surface, QPoint at, Qt::MouseButton button, const std::wstring& caption,
                   const std::function<void(Platform::MenuHandle)>& look = nullptr,
                   std::initializer_list<const wchar_t*> path = {}) {
    advanceClickClock();
    bool shown = false;
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        shown = true;
        if (look)
            look(menu);
        return std::max(0, itemId(subMenuAt(menu, path), caption));
    });
    QTest::mouseMove(surface, at);
    QTest::mousePress(surface, button, Qt::NoModifier, at);
    QTest::mouseRelease(surface, button, Qt::NoModifier, at);
    pump();
    Platform::setPopupMenuHook(nullptr);
    advanceClickClock();
    pump();
    EXPECT_TRUE(shown) << "no menu";
}

QPoint centreOf(const Window::Rect& r) { return QPoint(r.x + r.w / 2, r.y + r.h / 2); }

// The child's part: only under the parent's display.
TEST(PluginWindowScene, DISABLED_DocksFollowsHidesFloatsAndDocksAgain) {
    const char* file = std::getenv("KORVEL_PLUGIN_WINDOW_SHOT");
    if (!file)
        GTEST_SKIP() << "run by PluginWindowScreenshot under a virtual display";
    InstalledSample sample;
    runInProgram([&] {
        auto* plugins = Plugin::CommonPluginService::current();
        ASSERT_EQ(plugins->windowClients.size(), 1u);
        auto* windows = Window::WindowService::current();
        // First start: the client is hidden and so is the window.
        EXPECT_TRUE(client().isHidden());
        SAMPLE_WINDOW_INFO info = query();
        ASSERT_NE(info.window, 0u);
        EXPECT_EQ(client().pluginWindow, info.window);
        EXPECT_NE(info.map_state, Viewable);

        windows->showClient(&client());
        info = waitShownAtItsPlace();
        ASSERT_EQ(info.map_state, Viewable);
        const QRect docked = expectedPlace();
        EXPECT_EQ(placeOf(info), docked);
        EXPECT_GT(docked.width(), 300);

        // Moved to the other end of its area through its window menu (a right click on its header
        // strip): it changes sides with the preview, and the window goes along. Which end it docked
        // at depends on where the other docked windows left the preview.
        const std::vector<Window::WindowClient*> area = windows->areaClients(client().area);
        ASSERT_EQ(area.size(), 2u);
        const bool wasLast = area.back() == &client();
        Window::WindowClient& other = *(wasLast ? area.front() : area.back());
        const int otherX = other.rect.x;
        const QPoint headerPoint(client().rect.x + client().rect.w / 2, client().rect.y + 4);
        clickChoosing(surfaceOf(client()), headerPoint, Qt::RightButton, wasLast ? L"先頭に移動" : L"最後に移動", nullptr,
                      {L"ウィンドウ配置", L"ウィンドウの移動"});
        info = waitShownAtItsPlace();
        EXPECT_EQ(placeOf(info), expectedPlace());
        if (wasLast) {
            EXPECT_EQ(client().rect.x, otherX);
            EXPECT_LE(info.x + other.rect.w, docked.x()) << "the window went past the other one";
            EXPECT_GT(other.rect.x, client().rect.x + client().rect.w);
        } else {
            EXPECT_GE(info.x, docked.x() + other.rect.w) << "the window went past the other one";
            EXPECT_LT(other.rect.x + other.rect.w, client().rect.x);
        }

        // A smaller main window: the client shrinks, the window with it.
        const QRect before = placeOf(info);
        const Platform::Rect outer = Platform::windowRect(windows->mainWindow);
        Platform::moveWindow(windows->mainWindow, outer.left, outer.top, outer.width() - 240, outer.height() - 160);
        info = waitShownAtItsPlace();
        EXPECT_EQ(placeOf(info), expectedPlace());
        EXPECT_LT(info.width, before.width());
        EXPECT_LT(info.height, before.height());

        // The header's close button hides the client and the window with it; shown again, it is back
        // at the area below the header.
        {
            QWidget* surface = surfaceOf(client());
            advanceClickClock();
            QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, centreOf(client().header.closeButton.fullRect));
            pump();
        }
        EXPECT_TRUE(client().isHidden());
        info = waitForServer([](const SAMPLE_WINDOW_INFO& i) { return i.map_state != Viewable; });
        EXPECT_NE(info.map_state, Viewable);
        windows->showClient(&client());
        info = waitShownAtItsPlace();
        EXPECT_EQ(info.map_state, Viewable);
        EXPECT_EQ(placeOf(info), expectedPlace());

        // "設定" in the header's menu runs the plug-in's entry with the main window's X11 window.
        clickChoosing(surfaceOf(client()), centreOf(client().header.menuButton.fullRect), Qt::LeftButton, L"設定");
        info = query();
        EXPECT_EQ(info.config_runs, 1);
        EXPECT_EQ(info.config_parent, Platform::nativeWindowId(windows->mainWindow));
        EXPECT_NE(info.config_parent, 0u);

        // Floating: the client is made anew in a window of its own, the plug-in window inside it.
        clickChoosing(surfaceOf(client()), centreOf(client().header.menuButton.fullRect), Qt::LeftButton,
                      L"ウィンドウを分離");
        ASSERT_TRUE(client().isFloating());
        ASSERT_TRUE(client().floatingWindow);
        EXPECT_TRUE(Platform::isWindowVisible(client().floatingWindow->hwnd));
        info = waitShownAtItsPlace();
        EXPECT_EQ(info.map_state, Viewable);
        EXPECT_EQ(placeOf(info), expectedPlace());
        EXPECT_NE(info.parent, 0u);
        {
            const fs::path floatingShot = fs::path(file).parent_path() / "plugin_window_floating.png";
            EXPECT_TRUE(saveScreen(floatingShot.string()));
            QImage picture(QString::fromStdString(floatingShot.string()));
            ASSERT_FALSE(picture.isNull());
            EXPECT_EQ(picture.pixel(placeOf(info).topLeft() + QPoint(4, 4)) & 0xffffff, SAMPLE_WINDOW_LEFT_COLOR);
        }

        // A right click on the strip above it opens the floating window's menu: "設定" is there
        // behind a separator, and "ウィンドウを統合" docks the client again.
        const QPoint strip(20, ::Control::TitleHeaderControl::headerHeight() / 2);
        clickChoosing(surfaceOf(client()), strip, Qt::RightButton, L"設定", [](Platform::MenuHandle menu) {
            const int at = itemPosition(menu, L"設定");
            EXPECT_EQ(at, Platform::menuItemCount(menu) - 1);
            EXPECT_EQ(Platform::menuItemId(menu, at - 1), -1) << "a separator before it";
        });
        pump();
        EXPECT_EQ(query().config_runs, 2);
        clickChoosing(surfaceOf(client()), strip, Qt::RightButton, L"ウィンドウを統合");
        pump();
        ASSERT_FALSE(client().isFloating());
        info = waitShownAtItsPlace();
        EXPECT_EQ(info.map_state, Viewable);
        EXPECT_EQ(placeOf(info), expectedPlace());

        // The screen shows the plug-in's own pixels there: its tile of two colours.
        EXPECT_TRUE(saveScreen(file));
        QImage picture(QString::fromLocal8Bit(file));
        ASSERT_FALSE(picture.isNull());
        const QRect place = placeOf(info);
        EXPECT_EQ(picture.pixel(place.topLeft() + QPoint(4, 4)) & 0xffffff, SAMPLE_WINDOW_LEFT_COLOR);
        EXPECT_EQ(picture.pixel(place.topLeft() + QPoint(20, 9)) & 0xffffff, SAMPLE_WINDOW_RIGHT_COLOR);
        EXPECT_EQ(picture.pixel(place.topLeft() + QPoint(36, place.height() - 3)) & 0xffffff, SAMPLE_WINDOW_LEFT_COLOR);
    });
}

TEST(PluginWindowScreenshot, APluginsXcbWindowDocksFloatsAndDocksAgainUnderAVirtualDisplay) {
    const fs::path shots = fs::path(KORVEL_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    const fs::path file = shots / "plugin_window.png";
    fs::remove(file);
    if (!runUnderDisplay("PluginWindowScene.*", {{"KORVEL_PLUGIN_WINDOW_SHOT", QString::fromStdString(file.string())}}))
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(fs::exists(file)) << file;
}

} // namespace
