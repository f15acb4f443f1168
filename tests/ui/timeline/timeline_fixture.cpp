/*
 * Starts the real program around each test body and drives it the way a user would. runInProgram
 * rewrites the settings file, swaps the mouse service's tick source for a clock the tests advance,
 * and hands the body to runEntry, which posts it with a zero-delay timer so it runs inside the
 * program's own message loop after start-up and then posts quit. The other helpers turn frames and
 * layers into window pixels, create objects in update sections, send mouse, drop and context-menu
 * events to the main window, and pump the queue between steps. A global test environment sizes the
 * offscreen screen, and runUnderDisplay reruns this binary under a virtual X display.
 */
#include "tests/ui/timeline/timeline_fixture.h"

#include "app/entry.h"
#include "edit/frame_zoom.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effects/object/figure_load.h"
#include "platform/window/message_loop.h"
#include "platform/window/frame_window.h"
#include "render/cache_service.h"
#include "render/render_service.h"
#include "tests/support/gpu_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "window/window_mouse.h"
#include "window/window_service.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QUrl>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#ifndef KORVEL_BINARY_DIR
#error "KORVEL_BINARY_DIR must name the build folder"
#endif
#ifndef KORVEL_SOURCE_DIR
#error "KORVEL_SOURCE_DIR must name the source folder"
#endif

namespace TimelineTest {

namespace {

// The value tickCount returns during runInProgram; advanceClickClock adds 10000 before each press
// so two presses never count as a double click.
uint64_t clickClock = 1000000;
// True only while a ShownExplorers lives; resetSettingsFile reads it to decide whether explorer 1
// starts hidden.
bool explorersShown = false;

// The offscreen screen of the program's tests: larger than the main window's default size (1280 x
// 720), which the window would otherwise be fitted into (Qt's offscreen screen is 800 x 800). Set
// before the first QApplication; a run under a display keeps its own screen.
struct LargeOffscreenScreen : ::testing::Environment {
    // Stays empty when the screen is left alone, so TearDown removes nothing.
    std::filesystem::path file;
    void SetUp() override {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        // rfind with position 0 is a prefix test: "offscreen" and "offscreen:anything" both match;
        // with no platform set, a missing DISPLAY also means offscreen.
        const bool offscreen =
            platform ? std::string(platform).rfind("offscreen", 0) == 0 : !std::getenv("DISPLAY");
        if (!offscreen)
            return;
        // The process id keeps test processes running side by side from sharing one file.
        file =
            std::filesystem::temp_directory_path() / ("korvel-screen-" + std::to_string(getpid()) + ".json");
        ::Test::writeFile(
            file, R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1920, "height": 1080}]})");
        // The final 1 overwrites the existing value, so a plain "offscreen" gains the configfile
        // option.
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.string()).c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        if (!file.empty())
            std::filesystem::remove(file, ignored);
    }
};

// Runs during static initialisation, so the environment is registered before GoogleTest starts and
// its SetUp precedes the first QApplication; GoogleTest owns the pointer.
const bool screenSet = [] {
    ::testing::AddGlobalTestEnvironment(new LargeOffscreenScreen);
    return true;
}();

} // namespace

// A function-local static is built on first use, so other files' static initialisers may fill it
// safely.
std::vector<std::string>& hiddenAtStart() {
    static std::vector<std::string> sections;
    return sections;
}

std::string& settingsAtStart() {
    static std::string lines;
    return lines;
}

// The old file is always removed; a new one is written only when there is something to write. With
// nothing hidden, explorers shown and no extra lines, no file exists and the program starts from
// its defaults.
void resetSettingsFile() {
    const auto settings = ::Test::appDataDir() / "korvel2.ini";
    std::filesystem::remove(settings);
    std::string hidden;
    for (const auto& section : hiddenAtStart())
        hidden += "[" + section + "]\nhide=1\n";
    if (!explorersShown)
        hidden += "[Window.explorer:1]\nhide=1\n";
    hidden += settingsAtStart();
    if (!hidden.empty())
        ::Test::writeFile(settings, hidden);
}

ShownExplorers::ShownExplorers() { explorersShown = true; }

ShownExplorers::~ShownExplorers() { explorersShown = false; }

void runInProgram(const std::function<void()>& body) {
    // Every run starts from the installed settings: what one test's window saved (its placement, its
    // flags) must not steer the next one.
    const auto settings = ::Test::appDataDir() / "korvel2.ini";
    // Runs before the entry function, which reads the settings at start-up.
    resetSettingsFile();
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    // The real tick source is restored after the run so no other code keeps reading the test
    // clock.
    auto savedTick = Window::WindowMouseService::tickCount;
    Window::WindowMouseService::tickCount = [] { return clickClock; };
    // Blocks until the program's message loop has ended.
    runEntry(body);
    Window::WindowMouseService::tickCount = savedTick;
    // Removes what the program saved on exit so the next run starts from resetSettingsFile alone.
    std::filesystem::remove(settings);
}

void runEntry(const std::function<void()>& body) {
    bool ran = false;
    // A zero-delay timer fires only once the event loop started by applicationMain is running, so
    // body sees a finished start-up.
    QTimer::singleShot(0, [&] {
        try {
            // One pump first lets windows created at start-up finish their pending layout and
            // paints.
            pump();
            body();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "exception: " << e.what();
        }
        // Set even after an exception, so the EXPECT_TRUE below reports only a timer that never
        // fired.
        ran = true;
        // Posting quit ends the loop, which makes applicationMain return.
        Platform::postQuitMessage(0);
    });
    char name[] = "korvel2";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(App::applicationMain(1, argv), 0);
    EXPECT_TRUE(ran);
}

Edit::EditService& edit() { return System::Singleton<Edit::EditService>::get(); }

Edit::Scene& scene() { return edit().currentScene(); }

Component::EditComponent& timeline() {
    auto* component = Component::EditComponent::current();
    // The exception reaches runEntry's catch and becomes a test failure.
    if (!component)
        throw std::runtime_error("no timeline window");
    return *component;
}

QWidget* mainSurface() { return Platform::windowWidget(Window::WindowService::current()->mainWindow); }

// The second processEvents runs what the posted events queued in turn; rethrowPendingException
// then raises any exception an event handler stored, so it fails the test in runEntry.
void pump() {
    QApplication::processEvents(QEventLoop::AllEvents);
    QApplication::sendPostedEvents();
    QApplication::processEvents(QEventLoop::AllEvents);
    Platform::rethrowPendingException();
}

void setZoom(int value) {
    Edit::FrameZoom zoom(value);
    zoom.setLimiter(Edit::FrameZoom::clampLimiter());
    // After this, frameToX and the layer offset in areaPoint count from frame 0 and layer 0.
    timeline().setFrameZoom(zoom, 0, true);
    timeline().setScroll(0, 0);
}

QPoint areaPoint(int frame, int layer, int dx) {
    auto& t = timeline();
    const auto& area = t.objectArea.fullRect;
    // Example: layer 3 with displayLayer 0 and a layerHeight of 20 gives area.y + 60 + 10, the
    // middle of the fourth row.
    return QPoint(area.x + t.frameToX(frame) + dx, area.y + (layer - scene().displayLayer) * t.layerHeight + t.layerHeight / 2);
}

std::shared_ptr<Edit::Object> addFigure(int layer, int start, int end, std::array<uint8_t, 3> rgb) {
    std::shared_ptr<Edit::Object> object;
    {
        Edit::UpdateSection section(edit());
        section.layerRefresh = true;
        // The object is made and coloured inside one section; the view is refreshed only after the
        // section closes.
        object = section.scene().createObject(Effect::FigureLoad::Name, layer, start, end);
        // at(0) throws when the object has no effect, and the reference dynamic_cast throws
        // std::bad_cast when the first one is not a figure.
        auto& figure = dynamic_cast<Effect::FigureLoad&>(*object->effects.at(0));
        figure.color.red = rgb[0];
        figure.color.green = rgb[1];
        figure.color.blue = rgb[2];
    }
    timeline().refreshView(-1);
    return object;
}

std::array<float, 4> renderCentre(int frame) {
    auto& worker = Render::RenderService::current()->videoWorker;
    // Shared so the callback holds its own reference; the result stays all zeros when the buffer
    // is too small.
    auto pixel = std::make_shared<std::array<float, 4>>();
    const int width = scene().width, height = scene().height;
    worker.requestRenderingFrame(Render::RenderTaskType::Preview, frame,
                                 [pixel, width, height](int, Media::RenderBuffer& buffer, Anchor::AnchorList&) {
                                     const auto values = ::Test::readHalfTexture(*buffer.texture);
                                     // Four floats per pixel, rows of width pixels: for 320 x 240
                                     // the centre starts at (120 * 320 + 160) * 4 = 154240.
                                     const size_t at = (static_cast<size_t>(height / 2) * width + width / 2) * 4;
                                     if (values.size() >= at + 4)
                                         *pixel = {values[at], values[at + 1], values[at + 2], values[at + 3]};
                                 });
    // Both workers are waited on, so the callback has run before the pixel is returned.
    worker.requestWorker().waitTask();
    worker.objectWorker().waitTask();
    return *pixel;
}

void advanceClickClock() { clickClock += 10000; }

void moveHolding(QPoint to, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    QWidget* w = mainSurface();
    // Qt::NoButton is the button that changed and buttons the ones held, as a move event reports
    // them; sendEvent delivers it at once.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(w->mapToGlobal(to)), Qt::NoButton, buttons, modifiers);
    QApplication::sendEvent(w, &move);
}

std::vector<std::shared_ptr<Edit::Object>> objectsOn(int layer) {
    std::vector<std::shared_ptr<Edit::Object>> found;
    // Only objects whose own layer field matches are returned.
    for (const auto& object : scene().getLayer(layer).objects)
        if (object->layer == layer)
            found.push_back(object);
    return found;
}

void repaint() {
    timeline().objectArea.procPaint();
    pump();
}

void waitForWaveform(const Edit::Object& object) {
    auto& loader = Cache::CacheService::current()->waveformCache.cache.loaderThread();
    // At most 20 rounds of repaint, loader wait and pump; the assertion below fails the test if
    // none yields a waveform.
    for (int i = 0; i < 20 && !object.effects[0]->getWaveform(); ++i) {
        repaint();
        loader.waitTask();
        pump();
    }
    ASSERT_TRUE(object.effects[0]->getWaveform()) << "waveform never built";
}

void dropFiles(const std::vector<std::string>& files, QPoint at) {
    // One mime object serves all three events, and the drop is delivered synchronously while it
    // still exists.
    QWidget* w = mainSurface();
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& file : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file)));
    mime.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    pump();
}

bool saveScreen(const std::string& file) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool is told to use the X server rather than the offscreen platform this process may
    // have.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    QProcess shot;
    shot.setProcessEnvironment(environment);
    shot.start(KORVEL_BINARY_DIR "/bin/screenshot_tool", {QString::fromStdString(file)});
    // The message loop keeps running for the X server's requests while the tool reads the screen. The
    // loop may see the tool end first, after which waitForFinished answers false: ask the state.
    while (shot.state() != QProcess::NotRunning)
        if (!shot.waitForFinished(50))
            pump();
    return shot.exitStatus() == QProcess::NormalExit && shot.exitCode() == 0;
}

bool runUnderDisplay(const char* filter, const std::vector<std::pair<QString, QString>>& extra) {
    // A shell exit code other than 0 means Xvfb is not on the path; false tells the caller to
    // skip.
    if (QProcess::execute("sh", {"-c", "command -v Xvfb >/dev/null"}) != 0)
        return false;
    ::Test::TempDir appData("korvel-shot");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both are removed so the script alone decides the display and platform of the child.
    environment.remove("DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("KORVEL2_APPDATA", QString::fromStdString(appData.path().string()));
    environment.insert("KORVEL_XVFB_SCREEN", "1600x1000x24");
    for (const auto& [name, value] : extra)
        environment.insert(name, value);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(KORVEL_SOURCE_DIR "/scripts/with-display.sh",
                {QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                 QString("--gtest_filter=") + filter, "--gtest_also_run_disabled_tests"});
    EXPECT_TRUE(child.waitForStarted(10000));
    // Waits up to 240000 ms, four minutes, for the child's whole run.
    EXPECT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // GoogleTest prints this line when exactly one test passed, which the filter and the
    // disabled-test flag must select.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    // True means the child ran; its failures are already recorded by the expectations above.
    return true;
}

void contextMenu(QPoint at, const std::function<int(Platform::MenuHandle)>& look, Qt::KeyboardModifiers modifiers) {
    QWidget* w = mainSurface();
    advanceClickClock();
    QTest::mouseMove(w, at);
    bool shown = false;
    // Installed before the press, so the menu the right click opens is handed to look instead of
    // waiting for the user.
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        shown = true;
        return look(menu);
    });
    QTest::mousePress(w, Qt::RightButton, modifiers, at);
    QTest::mouseRelease(w, Qt::RightButton, modifiers, at);
    pump();
    // Cleared so a later menu is not answered by this call's look.
    Platform::setPopupMenuHook(nullptr);
    // Moves the clock on so the next press is never paired with this one as a double click.
    advanceClickClock();
    pump();
    EXPECT_TRUE(shown) << "no context menu";
}

int itemPosition(Platform::MenuHandle menu, const std::wstring& caption) {
    for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
        std::wstring text;
        // The first item whose text matches wins.
        if (Platform::menuItemTextByPosition(menu, i, text) && text == caption)
            return i;
    }
    return -1;
}

Platform::MenuHandle subMenuAt(Platform::MenuHandle menu, std::initializer_list<const wchar_t*> path) {
    for (const wchar_t* caption : path) {
        // Once a caption is missing, menu becomes 0 and every later step stays 0.
        const int at = menu ? itemPosition(menu, caption) : -1;
        menu = at < 0 ? 0 : Platform::subMenu(menu, at);
    }
    return menu;
}

int itemId(Platform::MenuHandle menu, const std::wstring& caption) {
    const int at = itemPosition(menu, caption);
    // -1 when the caption is missing, never a position's identifier.
    return at < 0 ? -1 : Platform::menuItemId(menu, at);
}

void chooseAt(int frame, int layer, std::initializer_list<const wchar_t*> path, const wchar_t* caption) {
    contextMenu(areaPoint(frame, layer, 0), [&](Platform::MenuHandle menu) {
        const int id = itemId(subMenuAt(menu, path), caption);
        EXPECT_GT(id, 0) << "no item";
        // A missing item, -1, becomes 0, which tells the menu to choose nothing.
        return std::max(id, 0);
    });
}

} // namespace TimelineTest
