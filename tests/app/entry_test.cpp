#include "app/entry.h"
#include "core/foreign_calls.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "effects/object/figure_load.h"
#include "effect/builtin_names.h"
#include "effect/effect_block.h"
#include "plugin/filter_plugin.h"
#include "plugin/filter_plugin_effect.h"
#include "core/application_flags.h"
#include "core/event_service.h"
#include "core/ini_file.h"
#include "core/logger.h"
#include "core/setting_service.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "edit/undo_service.h"
#include "effect/effect_host.h"
#include "effect/effect_service.h"
#include "media/direct2d_service.h"
#include "media/direct3d_service.h"
#include "media/image_service.h"
#include "media/resource_service.h"
#include "media/style_config.h"
#include "media/text_draw.h"
#include "media/xaudio2_service.h"
#include "platform/gpu/device.h"
#include "core/file_name.h"
#include "core/text.h"
#include "platform/window/explorer_view.h"
#include "platform/window/frame_window.h"
#include "platform/window/message_box.h"
#include "platform/window/message_loop.h"
#include "ui/panels/explorer_component.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include "render/cache_service.h"
#include "render/render_service.h"
#include "script/script_module_service.h"
#include "script/script_service.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> logFiles() {
    std::vector<fs::path> files;
    fs::path folder = ::Test::appDataDir() / "Log";
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".log")
                files.push_back(entry.path());
    return files;
}

// Starts this test binary in child to run one (disabled) test, with more environment variables; its
// output and errors come merged.
void startChildTest(QProcess& child, const char* test, const std::vector<std::pair<const char*, QString>>& variables) {
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : variables)
        environment.insert(name, value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()),
                {QStringLiteral("--gtest_filter=") + test, QStringLiteral("--gtest_also_run_disabled_tests")});
}

int runApplication() {
    char name[] = "korvel2";
    char* argv[] = {name, nullptr};
    return App::applicationMain(1, argv);
}

// Services that exist after this start-up must all be gone after shutdown.
void expectEverythingReleased() {
    EXPECT_EQ(System::Singleton<Setting::SettingService>::instance(), nullptr);
    EXPECT_EQ(System::Singleton<System::IniFile>::instance(), nullptr);
    EXPECT_EQ(System::Singleton<System::Logger>::instance(), nullptr);
    EXPECT_EQ(System::Singleton<Translate::TranslateService>::instance(), nullptr);
    EXPECT_EQ(System::Singleton<Event::EventService>::instance(), nullptr);
    EXPECT_EQ(Media::Direct3DService::instance(), nullptr);
    EXPECT_FALSE(Media::Direct2DService::exists());
    EXPECT_EQ(System::Singleton<Resource::ResourceService>::instance(), nullptr);
    EXPECT_EQ(System::Singleton<Media::ImageService>::instance(), nullptr);
    EXPECT_EQ(System::Singleton<Media::XAudio2Service>::instance(), nullptr);
    EXPECT_EQ(Platform::mainWindow(), 0u);
    EXPECT_EQ(System::Singleton<Edit::EditService>::instance(), nullptr);
    EXPECT_EQ(System::Singleton<Undo::UndoService>::instance(), nullptr);
    EXPECT_EQ(Effect::EffectService::instance(), nullptr);
    EXPECT_EQ(Cache::CacheService::current(), nullptr);
    EXPECT_EQ(Render::RenderService::current(), nullptr);
}

TEST(Entry, StartsWritesSettingsAndLogAndEndsAtQuit) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    // Every line of level VERBOSE and above goes to the log file of this run.
    ::Test::writeFile(::Test::appDataDir() / "korvel2.ini", "[Logger]\nFileLogLevel=1\n");

    bool sawMainWindow = false;
    bool sawServices = false;
    bool namedRed = false;
    QTimer::singleShot(0, [&] {
        sawMainWindow = Platform::mainWindow() != 0;
        // Colour tags of texts find the palettes' preset colours ("red" of the default palette).
        Media::TextDraw::Color color{};
        namedRed = Media::TextDraw::namedColor && Media::TextDraw::namedColor(L"red", color) &&
                   color.r == 1 && color.g == 0 && color.b == 0 && color.a == 1 &&
                   !Media::TextDraw::namedColor(L"no such colour", color);
        sawServices = System::Singleton<Event::EventService>::instance() != nullptr &&
                      Media::Direct3DService::instance() != nullptr &&
                      Media::Direct2DService::exists() &&
                      System::Singleton<Resource::ResourceService>::instance() != nullptr &&
                      System::Singleton<Edit::EditService>::instance() != nullptr &&
                      System::Singleton<System::Logger>::instance() != nullptr;
        Platform::postQuitMessage(0);
    });
    EXPECT_EQ(runApplication(), 0);

    EXPECT_TRUE(sawMainWindow);
    EXPECT_TRUE(sawServices);
    EXPECT_TRUE(namedRed);
    EXPECT_FALSE(Media::TextDraw::namedColor); // gone with the palettes
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_FALSE(Core::abnormalEnd);
    expectEverythingReleased();

    System::IniFile ini;
    ini.loadFile((::Test::appDataDir() / "korvel2.ini").wstring().c_str(), false, false);
    for (const char* section : {"Edit", "Logger", "Translate", "Direct3D"})
        EXPECT_TRUE(ini.hasSection(section)) << section;
    EXPECT_EQ(ini.getSection("Logger").findValue("FileLogLevel").text, "1");
    EXPECT_EQ(ini.getSection("Logger").findValue("MaxFileNum").text, "5");

    auto logs = logFiles();
    ASSERT_EQ(logs.size(), 1u);
    std::string log = ::Test::readFile(logs[0]);
    EXPECT_NE(log.find("] [INFO] [App::applicationMain] start-up completed.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] [INFO] [App::applicationMain] message loop ended.\n"), std::string::npos) << log;
    // A plain start and quit is no warning: hooks not installed yet at start-up are designed cases.
    EXPECT_EQ(log.find("] [WARN] "), std::string::npos) << log;
}

// The start does not wait for the GPU device: "start-up completed." is logged before the device's
// lines, which follow once it is up, each once and in their order.
TEST(Entry, StartUpCompletesBeforeTheDeviceLinesWhichFollowInOrder) {
    if (Platform::Gpu::Device::created())
        GTEST_SKIP() << "the device of this process exists already (run the test in its own process)";
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    ::Test::writeFile(::Test::appDataDir() / "korvel2.ini", "[Logger]\nFileLogLevel=1\n");
    // Quits once the device's part of the start is done (or after ten seconds).
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* direct3D = Media::Direct3DService::instance();
        if ((direct3D && !direct3D->deviceStartPending()) || ++ticks > 500) {
            poll.stop();
            Platform::postQuitMessage(0);
        }
    });
    QTimer::singleShot(0, [&] { poll.start(20); });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_EQ(boxes.count(), 0u);

    auto logs = logFiles();
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = ::Test::readFile(logs[0]);
    const size_t ready = log.find("[App::applicationMain] start-up completed.\n");
    ASSERT_NE(ready, std::string::npos) << log;
    const char* lines[] = {
        "D3D feature level : 0x0000b100\n", "D3D ROVsSupported : ", "D3D DXGI_FORMAT_R8G8B8A8_UNORM Texture2D Supported : ",
        "D3D DXGI_FORMAT_B8G8R8A8_UNORM Texture2D Supported : ", "D3D DXGI_FORMAT_A8_UNORM Texture2D Supported : ",
        "D3D DXGI_FORMAT_R16G16B16A16_FLOAT Texture2D Supported : ", "D3D DXGI_FORMAT_G8R8_G8B8_UNORM Texture2D Supported : ",
        "D3D DXGI_FORMAT_R16G16B16A16_UNORM Texture2D Supported : ", "D3D DXGI_FORMAT_R16G16B16A16_SNORM Texture2D Supported : ",
    };
    size_t at = ready;
    for (const char* line : lines) {
        const std::string tagged = std::string("[Media::Direct3DService::Direct3DService] ") + line;
        const size_t found = log.find(tagged);
        ASSERT_NE(found, std::string::npos) << line << "\n" << log;
        EXPECT_GT(found, at) << line << "\n" << log;
        EXPECT_EQ(log.find(tagged, found + 1), std::string::npos) << "twice: " << line;
        at = found;
    }
}

// The plug-in services come in the order input, output, script, script modules, then the caches and
// the effect registry: the registry may use the script modules while it registers its entries (each
// entry binds its menu settings through the host's settings ini, which is where this looks), and the
// caches go before the script service, which writes its section after theirs at release.
TEST(Entry, ScriptServicesComeBeforeTheCachesAndTheEffectRegistry) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    std::filesystem::remove(::Test::appDataDir() / "korvel2.ini");
    auto& settingsIni = Effect::hostHooks().settingsIni;
    const auto saved = settingsIni;
    int registryCalls = 0, withoutModules = 0, withoutScripts = 0;
    settingsIni = [&] {
        if (System::Singleton<Edit::EditService>::instance() == nullptr) { // start-up: the registry
            ++registryCalls;
            withoutModules += System::Singleton<Plugin::ScriptModuleService>::instance() == nullptr ? 1 : 0;
            withoutScripts += System::Singleton<Plugin::ScriptService>::instance() == nullptr ? 1 : 0;
        }
        return System::Singleton<System::IniFile>::instance();
    };
    QTimer::singleShot(0, [] { Platform::postQuitMessage(0); });
    EXPECT_EQ(runApplication(), 0);
    settingsIni = saved;

    EXPECT_GT(registryCalls, 0);
    EXPECT_EQ(withoutModules, 0) << "the script modules come before the effect registry";
    EXPECT_EQ(withoutScripts, 0);
    EXPECT_EQ(boxes.count(), 0u);
    // Released in reverse: the caches write "Cache" before the script service writes "Script".
    const std::string ini = ::Test::readFile(::Test::appDataDir() / "korvel2.ini");
    const size_t cache = ini.find("\n[Cache]"), script = ini.find("\n[Script]");
    ASSERT_NE(cache, std::string::npos) << ini;
    ASSERT_NE(script, std::string::npos) << ini;
    EXPECT_LT(cache, script) << "the cache service is made after the script service\n" << ini;
    std::filesystem::remove(::Test::appDataDir() / "korvel2.ini");
    expectEverythingReleased();
}

TEST(Entry, ExceptionInMainLoopIsShownAndShutdownStillReleasesEverything) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    struct Reset {
        ~Reset() { Core::abnormalEnd = false; } // the process goes on to other runs
    } reset;
    bool endFired = false;
    Platform::WindowHandle mainWindow = 0;
    QTimer::singleShot(0, [&] {
        mainWindow = Platform::mainWindow();
        auto& events = System::Singleton<Event::EventService>::get();
        events.addListener(events.endEvent, &endFired, [&] { endFired = true; });
        // A failing event command reaches the loop's handler like any escaping exception.
        auto* exception = new std::runtime_error("broken on purpose");
        Event::postEventCommand(Event::EventCommandType(5), reinterpret_cast<intptr_t>(exception));
    });
    EXPECT_EQ(runApplication(), 0);

    EXPECT_TRUE(Core::abnormalEnd);
    EXPECT_TRUE(endFired);
    // The crash leaves a recovery project for the next start and no resume project.
    EXPECT_TRUE(fs::exists(::Test::appDataDir() / "recover.kvp2"));
    EXPECT_FALSE(fs::exists(::Test::appDataDir() / "resume.kvp2"));
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_NE(boxes.shown()[0].request.text.find(L"broken on purpose"), std::wstring::npos);
    expectEverythingReleased();
    // The main window is left to the end of the process, its receiver (the window service) gone.
    ASSERT_TRUE(Platform::isWindow(mainWindow));
    EXPECT_EQ(Platform::windowUserData(mainWindow), nullptr);
    Platform::destroyFrameWindow(mainWindow); // the process goes on to other runs
}

// Runs the program until the File menu's "終了" is clicked on its main window (or, bySignal, until
// SIGTERM is raised), once the media explorer's folder view is made; what the explorer showed comes
// back in shownFolder. A guard ends a run that did not get there after a minute, which fails the test.
void runUntilQuit(std::wstring& shownFolder, const std::function<void()>& beforeQuit, bool bySignal) {
    bool clicked = false;
    bool forced = false;
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
        // The view is made in the loop's first turns (the explorer window is shown by default).
        auto* explorer = Component::ExplorerComponent::instance(0);
        if (!explorer || !::Test::pumpUntil([explorer] { return explorer->explorer.getViews(); })) {
            ADD_FAILURE() << "the explorer's folder view was not made";
            Platform::postQuitMessage(0);
            return;
        }
        shownFolder = explorer->currentPath();
        beforeQuit();
        if (bySignal) {
            std::raise(SIGTERM);
            clicked = true;
            return;
        }
        const auto caption = [](const QAction* action) { return action->text().section(QLatin1Char('\t'), 0, 0); };
        QMenuBar* bar = Platform::frameWidget(Platform::mainWindow())->menuBar();
        QAction* file = nullptr;
        for (QAction* action : bar->actions())
            if (caption(action) == QStringLiteral("ファイル"))
                file = action;
        ASSERT_TRUE(file && file->menu());
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(file).center());
        QMenu* menu = file->menu();
        ASSERT_TRUE(::Test::pumpUntil([menu] { return menu->isVisible(); }));
        for (QAction* action : menu->actions())
            if (caption(action) == QStringLiteral("終了")) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(action).center());
                clicked = true;
            }
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&forced] {
        forced = true;
        Platform::postQuitMessage(0);
    });
    guard.start(60000);
    EXPECT_EQ(runApplication(), 0);
    EXPECT_TRUE(clicked);
    EXPECT_FALSE(forced) << "the program did not end at 終了";
}

// A first start (no settings at all) in an empty working folder ends through File > 終了: the
// explorer's view settings reach korvel2.ini and the bookmarks explorer.ini, no crash path runs (no
// exception backup, no recovery project), and the next start ends the same way without a question;
// so does one that SIGTERM ends.
TEST(Entry, AFirstStartEndsThroughTheFileMenuAndWritesTheExplorerSettings) {
    ::Test::ensureUiThread();
    const fs::path appData = ::Test::appDataDir();
    ASSERT_FALSE(fs::exists(appData / "korvel2.ini"));
    ASSERT_FALSE(fs::exists(appData / "explorer.ini"));
    ::Test::TempDir work("korvel-empty-work");
    struct WorkingFolder {
        fs::path before = fs::current_path();
        explicit WorkingFolder(const fs::path& to) { fs::current_path(to); }
        ~WorkingFolder() {
            std::error_code ignored;
            fs::current_path(before, ignored);
        }
    } workingFolder(work.path());

    using Platform::ExplorerView;
    const std::string columns = System::toUtf8(std::wstring(ExplorerView::NameKey) + L"," + ExplorerView::SizeKey +
                                               L"," + ExplorerView::DateKey);
    const struct {
        const char* run;
        bool bySignal;
    } runs[] = {{"first start", false}, {"next start", false}, {"ended by SIGTERM", true}};
    for (const auto& [run, bySignal] : runs) {
        ::Test::BoxAnswerer boxes;
        std::wstring shownFolder;
        runUntilQuit(
            shownFolder,
            [&] {
                if (std::string(run) == "first start")
                    Component::ExplorerComponent::bookmarks().add(L"作業", work.path().wstring());
            },
            bySignal);
        EXPECT_EQ(boxes.count(), 0u) << run;
        EXPECT_FALSE(Core::abnormalEnd) << run;
        expectEverythingReleased();

        System::IniFile ini;
        ASSERT_TRUE(ini.loadFile((appData / "korvel2.ini").wstring().c_str())) << run;
        ASSERT_TRUE(ini.hasSection("Window.explorer:1")) << run;
        auto explorer = ini.getSection("Window.explorer:1");
        EXPECT_FALSE(shownFolder.empty()) << run;
        EXPECT_EQ(explorer.findValue("FolderPath").text, System::toUtf8(shownFolder)) << run;
        EXPECT_EQ(explorer.findValue("FolderViewMode").text, "4") << run;
        EXPECT_EQ(explorer.findValue("ColumnNum").text, "3") << run;
        EXPECT_EQ(explorer.findValue("ColumnList").text, columns) << run;
        const std::string widths = explorer.findValue("ColumnWidth").text;
        EXPECT_TRUE(std::regex_match(widths, std::regex("[1-9][0-9]*,[1-9][0-9]*,[1-9][0-9]*"))) << widths;
        for (const char* section : {"Window", "Edit", "Logger"})
            EXPECT_TRUE(ini.hasSection(section)) << run << " " << section;

        EXPECT_EQ(::Test::readFile(appData / "explorer.ini"),
                  "[bookmark.0]\r\nname=作業\r\npath=" + work.path().string() + "\r\n")
            << run;
        EXPECT_FALSE(fs::exists(appData / "recover.kvp2")) << run;
        const std::wstring backups = System::FileName::expanded(L"%Backup%");
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fs::path(backups), error))
            EXPECT_EQ(entry.path().filename().string().rfind("ExceptionBackup", 0), std::string::npos)
                << run << " " << entry.path();
    }
}

TEST(Entry, FailedStartShowsTheExceptionBoxAndWritesNoSettings) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    // A required layout size that is not a number ends start-up inside the settings service.
    ::Test::writeFile(::Test::appDataDir() / "style.conf", "[Layout]\nSettingItemHeight=tall\n");

    EXPECT_EQ(runApplication(), 0);

    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].request.caption, L"Korvel Zandri2 [2.0beta25] : Application Exception");
    EXPECT_NE(boxes.shown()[0].request.text.find(L"ini file parameter invalid format(int)"), std::wstring::npos);
    EXPECT_FALSE(fs::exists(::Test::appDataDir() / "korvel2.ini"));
    expectEverythingReleased();
}

// A colour of style.conf that is no colour is found as the file is read: one box naming the file,
// the section and the key, and the run ends cleanly before any window is painted.
TEST(Entry, MalformedStyleColourEndsTheStartWithOneBoxNamingIt) {
    ::Test::ensureUiThread();
    for (const char* key : {"Background", "Border", "Text", "Footer", "Grouping"}) {
        ::Test::BoxAnswerer boxes;
        ::Test::writeFile(::Test::appDataDir() / "style.conf", std::string("[Color]\n") + key + "=zzzzzz\n");

        EXPECT_EQ(runApplication(), 0) << key;

        ASSERT_EQ(boxes.count(), 1u) << key;
        const std::wstring text = boxes.shown()[0].request.text;
        EXPECT_EQ(boxes.shown()[0].request.caption, L"Korvel Zandri2 [2.0beta25] : Application Exception");
        EXPECT_NE(text.find(L"ini file parameter invalid format(RGB)"), std::wstring::npos) << key;
        EXPECT_NE(text.find(L"file=" + (::Test::appDataDir() / "style.conf").wstring() +
                            L"(line 2) section=Color key=" + System::toWide(key)),
                  std::wstring::npos)
            << key;
        EXPECT_EQ(Platform::mainWindow(), 0u);
        EXPECT_FALSE(fs::exists(::Test::appDataDir() / "korvel2.ini"));
        expectEverythingReleased();
    }
}

// A colour that cannot be drawn reaching the drawing anyway (from another source than the file):
// the start fails in a window's constructor, and the main window cannot paint under the box that
// shows it. The paint failure is told once and ends neither the box nor the program.
TEST(Entry, AWindowThatCannotPaintUnderTheFailedStartsBoxEndsTheRunCleanly) {
    ::Test::ensureUiThread();
    Platform::setMessageBoxHook(nullptr); // real boxes: the main window paints under them
    Media::StyleConfig::setSource(
        [](const std::string& section, const std::string& key) -> std::optional<std::wstring> {
            if (section == "Color" && key == "Background")
                return L"zzzzzz";
            auto* settings = System::Singleton<Setting::SettingService>::instance();
            if (!settings || !settings->styleFile.hasSection(section.c_str()))
                return std::nullopt;
            const auto* value = settings->styleFile.getSection(section.c_str()).section->find(key);
            return value ? std::optional<std::wstring>(value->toString(L"")) : std::nullopt;
        });
    struct Reset {
        ~Reset() { Media::StyleConfig::setSource(nullptr); }
    } reset;
    std::vector<std::wstring> shown;
    QPointer<QMessageBox> answered;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == answered)
            return;
        answered = box;
        shown.push_back(box->text().toStdWString());
        // Pressed a moment later, so the main window paints under the box first.
        QTimer::singleShot(100, box, [box] { box->button(QMessageBox::Ok)->click(); });
    });
    presser.start(20);

    EXPECT_EQ(runApplication(), 0);

    presser.stop();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown[0].find(L"RGB argument is invalid."), std::wstring::npos);
    // Told once in the log, however often the window was asked to paint.
    auto logs = logFiles();
    ASSERT_EQ(logs.size(), 1u);
    const std::string text = ::Test::readFile(logs[0]);
    const std::string told =
        "[ERROR] [Window::WindowService::reportPaintError] paint failed.\nRGB argument is invalid.";
    size_t paintFailures = 0;
    for (size_t at = text.find(told); at != std::string::npos; at = text.find(told, at + 1))
        ++paintFailures;
    EXPECT_EQ(paintFailures, 1u);
    expectEverythingReleased();
}

} // namespace

namespace {

TEST(Entry, TerminationSignalEndsTheRunCleanly) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_FALSE(Core::abnormalEnd);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(std::filesystem::exists(::Test::appDataDir() / "korvel2.ini"));
    expectEverythingReleased();
}

} // namespace

namespace {

// ---- unsaved edits at an end by a signal ----

const wchar_t* const RecoveryQuestion = L"前回アプリケーションが正常に終了しませんでした\n\nプロジェクトを復元しますか？";

// A figure on layer 3, placed as an edit command places it: one undo step, the project modified.
void placeFigureAsAnEdit() {
    auto& edit = System::Singleton<Edit::EditService>::get();
    Edit::UpdateSection section(edit);
    section.openUndoStep();
    section.layerRefresh = true;
    auto object = section.scene().createObject(Effect::FigureLoad::Name, 3, 0, 30);
    System::Singleton<Undo::UndoService>::get().pushObjectCreate(object);
}

size_t exceptionBackups(const fs::path& folder) {
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        count += entry.path().filename().string().rfind("ExceptionBackup_", 0) == 0;
    return count;
}

fs::path backupFolder() { return fs::path(System::toUtf8(System::FileName::expanded(L"%Backup%"))); }

std::string allLogs(const fs::path& appData) {
    std::string text;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(appData / "Log", error))
        text += ::Test::readFile(entry.path());
    return text;
}

// SIGTERM, SIGINT or SIGHUP with an unsaved edit: the end keeps it as the recovery project (and no resume
// project, though EditResume is on), logging where; the next start offers it and opens the edit,
// unsaved. A start without changes that SIGTERM ends writes no recovery project.
TEST(Entry, TerminationSignalKeepsUnsavedEditsForTheNextStart) {
    ::Test::ensureUiThread();
    const fs::path appData = ::Test::appDataDir();
    ::Test::writeFile(appData / "korvel2.ini", "[Logger]\nFileLogLevel=1\n[Edit]\nEditResume=1\n");
    const size_t backupsBefore = exceptionBackups(backupFolder());
    size_t written = 0;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        fs::remove(appData / "resume.kvp2"); // each run starts from an empty project
        {
            ::Test::BoxAnswerer boxes;
            QTimer::singleShot(0, [signal] {
                placeFigureAsAnEdit();
                std::raise(signal);
            });
            EXPECT_EQ(runApplication(), 0);
            EXPECT_EQ(boxes.count(), 0u);
            EXPECT_FALSE(Core::abnormalEnd);
            expectEverythingReleased();
        }
        ASSERT_TRUE(fs::exists(appData / "recover.kvp2")) << signal;
        EXPECT_NE(::Test::readFile(appData / "recover.kvp2").find("[0]\r\nlayer=3\r\n"), std::string::npos)
            << ::Test::readFile(appData / "recover.kvp2");
        EXPECT_FALSE(fs::exists(appData / "resume.kvp2")) << signal;
        EXPECT_EQ(exceptionBackups(backupFolder()), backupsBefore + ++written) << signal;
        const std::string log = allLogs(appData);
        EXPECT_NE(log.find("[INFO] [App::applicationMain] ended by signal " + std::to_string(signal) + ".\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("[INFO] [Edit::EditService::applicationRecovery] recovery project : " +
                           (appData / "recover.kvp2").string() + "\n"),
                  std::string::npos)
            << log;

        // The next start asks, and opens the edit as not saved yet.
        ::Test::BoxAnswerer boxes([](const Platform::MessageBoxRequest& request) {
            return request.text == RecoveryQuestion ? Platform::IDOK : Platform::IDCANCEL;
        });
        size_t figures = 0;
        bool modified = false;
        QTimer::singleShot(0, [&] {
            figures = System::Singleton<Edit::EditService>::get().currentScene().getLayer(3).objects.size();
            modified = System::Singleton<Undo::UndoService>::get().modified;
            Platform::postQuitMessage(0);
        });
        EXPECT_EQ(runApplication(), 0);
        ASSERT_GE(boxes.count(), 1u);
        EXPECT_EQ(boxes.shown()[0].request.text, RecoveryQuestion);
        EXPECT_EQ(figures, 1u) << signal;
        EXPECT_TRUE(modified) << signal;
        EXPECT_FALSE(fs::exists(appData / "recover.kvp2")) << signal;
    }

    // Nothing unsaved (the resume project of the last end is open): nothing new is written.
    {
        ::Test::BoxAnswerer boxes;
        bool modified = true;
        QTimer::singleShot(0, [&] {
            modified = System::Singleton<Undo::UndoService>::get().modified;
            std::raise(SIGTERM);
        });
        EXPECT_EQ(runApplication(), 0);
        EXPECT_FALSE(modified);
        EXPECT_EQ(boxes.count(), 0u);
    }
    EXPECT_FALSE(fs::exists(appData / "recover.kvp2"));
    EXPECT_EQ(exceptionBackups(backupFolder()), backupsBefore + written);
    EXPECT_NE(allLogs(appData).find("[INFO] [Edit::EditService::applicationEndBySignal] no unsaved changes\n"),
              std::string::npos);
    fs::remove(appData / "korvel2.ini");
}

constexpr const char* SignalChildFolder = "KORVEL_TEST_SIGNAL_CHILD_FOLDER";
constexpr const char* SignalChildEdits = "KORVEL_TEST_SIGNAL_CHILD_EDITS";

// Run by the test below in a process of its own: the program runs (with an edit when asked) and says
// it is ready; the parent sends SIGTERM from outside. What the run left in "%AppData%" is copied to the
// parent's folder before this process removes it.
TEST(Entry, DISABLED_EndedByATerminationSignalFromOutside) {
    const char* folder = std::getenv(SignalChildFolder);
    ASSERT_NE(folder, nullptr);
    const bool edits = std::string(std::getenv(SignalChildEdits) ? std::getenv(SignalChildEdits) : "") == "1";
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    ::Test::writeFile(::Test::appDataDir() / "korvel2.ini", "[Logger]\nFileLogLevel=1\n");
    QTimer::singleShot(0, [&] {
        if (edits)
            placeFigureAsAnEdit();
        ::Test::writeFile(fs::path(folder) / "ready", ::Test::appDataDir().string());
    });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_EQ(boxes.count(), 0u);
    fs::copy(::Test::appDataDir(), fs::path(folder) / "appdata", fs::copy_options::recursive);
}

// SIGTERM sent by another process (a logout, a shutdown, kill) to a run with an unsaved edit leaves the
// recovery project holding it; to a run without changes, none.
TEST(Entry, TerminationSignalFromOutsideKeepsOnlyUnsavedEdits) {
    for (const bool edits : {true, false}) {
        ::Test::TempDir folder("korvel-signal-child");
        QProcess child;
        startChildTest(child, "Entry.DISABLED_EndedByATerminationSignalFromOutside",
                       {{SignalChildFolder, QString::fromStdString(folder.path().string())},
                        {SignalChildEdits, edits ? "1" : "0"}});
        ASSERT_TRUE(child.waitForStarted(10000));
        const bool ready = ::Test::waitUntil([&] { return fs::exists(folder / "ready"); }, 60000);
        if (ready)
            ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
        const bool ended = child.waitForFinished(60000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const std::string output = QString::fromUtf8(child.readAll()).toStdString();
        ASSERT_TRUE(ready) << output;
        ASSERT_TRUE(ended) << output;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;

        const fs::path left = folder / "appdata";
        const fs::path childAppData = ::Test::readFile(folder / "ready");
        const std::string log = allLogs(left);
        EXPECT_NE(log.find("[INFO] [App::applicationMain] ended by signal 15.\n"), std::string::npos) << log;
        EXPECT_EQ(fs::exists(left / "recover.kvp2"), edits) << edits;
        EXPECT_EQ(exceptionBackups(left / "Backup"), edits ? 1u : 0u) << edits;
        if (edits) {
            EXPECT_NE(::Test::readFile(left / "recover.kvp2").find("[0]\r\nlayer=3\r\n"), std::string::npos);
            EXPECT_NE(log.find("[Edit::EditService::applicationRecovery] recovery project : " +
                               (childAppData / "recover.kvp2").string() + "\n"),
                      std::string::npos)
                << log;
        }
    }
}

} // namespace

namespace {

// Opens a real box and raises SIGTERM once it runs; true when the signal ended it. A box the signal
// did not end is closed after 20 s so the test fails instead of hanging.
bool boxEndedBySignal() {
    bool forced = false;
    QObject scope;
    QTimer::singleShot(0, &scope, [] { std::raise(SIGTERM); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&forced] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            forced = true;
            box->close();
        }
    });
    guard.start(20000);
    const int answer = Platform::messageBox(0, L"プロジェクトを読み込めませんでした", L"Korvel", Platform::MB_OKCANCEL);
    EXPECT_EQ(answer, Platform::IDCANCEL);
    return !forced;
}

// Checks a clean end that wrote the settings, and removes them for what runs next.
void expectCleanEndWithSettings() {
    EXPECT_FALSE(Core::abnormalEnd);
    EXPECT_TRUE(std::filesystem::exists(::Test::appDataDir() / "korvel2.ini"));
    std::filesystem::remove(::Test::appDataDir() / "korvel2.ini");
    expectEverythingReleased();
}

// A signal during start-up (here while the settings service measures the desktop) waits for the
// loop and ends the run with the settings written.
TEST(Entry, TerminationSignalDuringStartUpEndsTheRunCleanly) {
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    std::filesystem::remove(::Test::appDataDir() / "korvel2.ini");
    auto& source = Setting::systemValueSource();
    const auto saved = source;
    source = [] {
        std::raise(SIGTERM);
        return Platform::SystemValues{};
    };
    EXPECT_EQ(runApplication(), 0);
    source = saved;
    EXPECT_EQ(boxes.count(), 0u);
    expectCleanEndWithSettings();
}

// A signal while a modal box is open, during start-up and in the main loop, ends the box and the run.
TEST(Entry, TerminationSignalEndsAnOpenBoxAndTheRun) {
    ::Test::ensureUiThread();
    std::filesystem::remove(::Test::appDataDir() / "korvel2.ini");
    auto& source = Setting::systemValueSource();
    const auto saved = source;
    bool startUpBoxEnded = false;
    source = [&] {
        startUpBoxEnded = boxEndedBySignal();
        return Platform::SystemValues{};
    };
    EXPECT_EQ(runApplication(), 0);
    source = saved;
    EXPECT_TRUE(startUpBoxEnded);
    expectCleanEndWithSettings();

    bool loopBoxEnded = false;
    QObject scope; // a start-up that fails leaves the call unrun: it goes with the test
    QTimer::singleShot(0, &scope, [&] { loopBoxEnded = boxEndedBySignal(); });
    EXPECT_EQ(runApplication(), 0);
    EXPECT_TRUE(loopBoxEnded);
    expectCleanEndWithSettings();
}

} // namespace

namespace {

// ---- a plug-in call that does not return ----

// An object plug-in whose call never returns.
std::atomic<bool> callEntered{false};
std::atomic<bool> callReleased{false}; // never set: the process ends with the call under way
FILTER_PLUGIN_TABLE neverReturns{FILTER_PLUGIN_FLAG_VIDEO | FILTER_PLUGIN_FLAG_INPUT, u"戻らない", nullptr,
                                 u"never returns", nullptr,
                                 [](FILTER_PROC_VIDEO*) {
                                     callEntered = true;
                                     callReleased.wait(false);
                                     return true;
                                 },
                                 nullptr};

constexpr const char* StuckChildReport = "KORVEL_TEST_STUCK_CALL_REPORT";

// Run by the test below in a process of its own: a frame is drawn through the plug-in, the call
// hangs, then SIGTERM comes. The run ends inside applicationMain, so this test never ends itself;
// it writes where its "%AppData%" is for the parent to look.
TEST(Entry, DISABLED_TerminationSignalWhileAPluginCallHangs) {
    const char* report = std::getenv(StuckChildReport);
    ASSERT_NE(report, nullptr);
    ::Test::writeFile(report, ::Test::appDataDir().string());
    ::Test::ensureUiThread();
    ::Test::BoxAnswerer boxes;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!callEntered)
            return;
        poll.stop();
        System::setForeignCallPatience(std::chrono::milliseconds(0));
        std::raise(SIGTERM);
    });
    QTimer::singleShot(0, [&] {
        auto& filters = System::Singleton<Plugin::FilterPluginService>::get();
        filters.registerPlugin(&neverReturns);
        auto& edit = System::Singleton<Edit::EditService>::get();
        {
            Edit::UpdateSection section(edit);
            auto object = std::make_shared<Edit::Object>(nullptr, 0, 0, 99);
            object->effects = {Effect::makeEffect<Plugin::FilterPluginEffect>(filters.plugins.back()),
                               Effect::EffectService::instance()->createEffect(
                                   Effect::BuiltinName::VideoOutput)};
            section.scene().insertObject(object, 0);
            section.layerRefresh = true;
        }
        auto& video = Render::RenderService::current()->videoWorker;
        video.requestRenderingFrame(Render::RenderTaskType::FileOutput, 0, {});
        poll.start(10);
    });
    runApplication();
    ADD_FAILURE() << "the run returned";
}

// SIGTERM while a plug-in call never returns: the run ends, without waiting for the worker that
// made the call, with the recovery project written.
TEST(Entry, TerminationSignalWhileAPluginCallHangsEndsTheRunWithTheRecoveryProject) {
    const fs::path report = ::Test::appDataDir() / "child_app_data.txt";
    QProcess child;
    startChildTest(child, "Entry.DISABLED_TerminationSignalWhileAPluginCallHangs",
                   {{StuckChildReport, QString::fromStdString(report.string())}});
    ASSERT_TRUE(child.waitForStarted(10000));
    const bool ended = child.waitForFinished(120000);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    const std::string output = QString::fromUtf8(child.readAll()).toStdString();
    ASSERT_TRUE(fs::exists(report)) << output;
    // The child ends before it could remove its "%AppData%".
    struct Remove {
        fs::path folder;
        ~Remove() {
            std::error_code error;
            fs::remove_all(folder, error);
        }
    } childAppData{::Test::readFile(report)};
    ASSERT_TRUE(ended) << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_EQ(output.find("the run returned"), std::string::npos) << output;
    EXPECT_TRUE(fs::exists(childAppData.folder / "recover.kvp2")) << output;
    std::string log;
    if (fs::is_directory(childAppData.folder / "Log"))
        for (const auto& entry : fs::directory_iterator(childAppData.folder / "Log"))
            log += ::Test::readFile(entry.path());
    EXPECT_NE(log.find("[App::applicationMain] plug-in call does not return [never returns]: the "
                       "program ends without it"),
              std::string::npos)
        << log;
}

} // namespace
