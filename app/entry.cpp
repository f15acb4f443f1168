#include "app/entry.h"

#include "core/application_flags.h"
#include "core/event_service.h"
#include "core/foreign_calls.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/undo_service.h"
#include "render/cache_service.h"
#include "plugin/common_plugin_service.h"
#include "plugin/file_output_renderer.h"
#include "plugin/filter_plugin.h"
#include "render/render_service.h"
#include "effect/effect_preset.h"
#include "effect/effect_service.h"
#include "core/log.h"
#include "core/logger.h"
#include "core/process.h"
#include "core/service_stack.h"
#include "core/singleton.h"
#include "core/setting_service.h"
#include "core/translate_service.h"
#include "platform/window/message_box.h"
#include "media/direct2d_service.h"
#include "media/direct3d_service.h"
#include "media/image_service.h"
#include "media/resource_service.h"
#include "media/text_draw.h"
#include "media/xaudio2_service.h"
#include "platform/audio/sdl_library.h"
#include "platform/codec/ffmpeg_library.h"
#include "platform/draw/svg_renderer.h"
#include "platform/system/start_heap.h"
#include "platform/system/waitable.h"
#include "platform/window/message_loop.h"
#include "platform/window/input.h"
#include "plugin/input_service.h"
#include "plugin/module_service.h"
#include "plugin/output_service.h"
#include "plugin/plugin_module.h"
#include "script/script_module_service.h"
#include "script/script_service.h"
#include "ui/dialogs/dialog_hooks.h"
#include "ui/dialogs/effect_preset_dialog.h"
#include "ui/dialogs/input_plugin_dialog.h"
#include "ui/dialogs/menu_define_dialogs.h"
#include "ui/dialogs/scene_dialog.h"
#include "ui/menu/define_menu.h"
#include "ui/menu/display_menu.h"
#include "ui/menu/edit_menu.h"
#include "ui/menu/etc_menu.h"
#include "ui/menu/file_menu.h"
#include "ui/menu/object_menu.h"
#include "ui/menu/setting_menu.h"
#include "ui/menu/shortcut_service.h"
#include "ui/panels/object_list_component.h"
#include "ui/panels/scene_list_component.h"
#include "ui/preview/preview_edit_component.h"
#include "ui/preview/status_component.h"
#include "ui/panels/color_setting_component.h"
#include "ui/panels/text_setting_component.h"
#include "ui/panels/time_setting_component.h"
#include "ui/panels/layer_setting_component.h"
#include "ui/panels/log_component.h"
#include "ui/panels/explorer_component.h"
#include "ui/setting/setting_component.h"
#include "ui/timeline/edit_component.h"
#include "window/dialog/message_box.h"
#include "window/tool_tips.h"
#include "window/window_hooks.h"
#include "window/window_mouse.h"
#include "window/window_service.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <array>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>
#include <string>

namespace App {

using Core::ServiceStack;

namespace {

// What the start's heap grows by from the fonts' taking to its line (about 0.9 MB in the default
// layout): the pages touchAhead backs while the font listing is awaited.
constexpr std::size_t StartHeapAhead = std::size_t{1} << 20;

// Builds a menu of the bar now and again whenever the bar is rebuilt, while the menu lives.
template <typename MenuType>
void buildMenu(Window::WindowService& windows) {
    auto build = [] {
        if (auto* menu = System::Singleton<MenuType>::instance())
            menu->createMenu();
    };
    windows.registerBuilder(build);
    build();
}

// Start-up and teardown failures: logged like every shown exception and shown in the narrow error box
// under the exception caption.
void showApplicationException(const std::exception& e) {
    Dialog::showExceptionTextA(e.what());
}

// The timeline's "プラグイン" submenus run the entries generic plug-ins registered; the lists go before
// the service does.
void connectPluginMenus(ServiceStack& services, Plugin::CommonPluginService& plugins) {
    auto& lists = Menu::pluginMenuList();
    lists = {};
    for (size_t i = 0; i < plugins.layerMenus.size(); ++i)
        lists.layerMenu.push_back({plugins.layerMenus[i].name, [&plugins, i] { plugins.layerMenuCallback(i); }});
    for (size_t i = 0; i < plugins.objectMenus.size(); ++i)
        lists.objectMenu.push_back({plugins.objectMenus[i].name, [&plugins, i] { plugins.objectMenuCallback(i); }});
    services.push([] { Menu::pluginMenuList() = {}; });
}

// What the window framework and the edit model ask of each other, wired while both exist.
// The scene commands read a file's picture size and rates through the input service.
void connectMediaInfo(ServiceStack& services, Plugin::InputService& input) {
    Edit::editHooks().getMediaInfo = [&input](const std::wstring& path, Edit::MediaInfo& info) {
        const auto video = input.getInputFile(path, Plugin::InputService::KindVideo);
        const auto audio = input.getInputFile(path, Plugin::InputService::KindAudio);
        if (!video && !audio)
            return false;
        info = {};
        if (video && video->hasVideo()) {
            info.hasVideo = true;
            info.width = video->width;
            info.height = video->height;
            info.rate = video->rate;
            info.scale = video->scale;
        }
        if (audio && audio->hasAudio()) {
            info.hasAudio = true;
            info.audioRate = audio->sampleRate;
        }
        return true;
    };
    services.push([] { Edit::editHooks().getMediaInfo = nullptr; });
}

void connectWindowsAndEdit(ServiceStack& services, Edit::EditService& edit, Window::WindowService& windows) {
    auto& hooks = Window::windowHooks();
    hooks.confirmSaveModified = [&edit] { return edit.confirmSaveModified(); };
    Window::WindowMouseService::altLeftClickToRightClick = [&edit] { return edit.altLeftClickToRightClick != 0; };
    auto& editHooks = Edit::editHooks();
    editHooks.setStatusText = [&windows](const std::wstring& text) { windows.setStatusText(text.c_str(), nullptr, 0); };
    editHooks.showToolTip = [](const std::wstring& text) { Window::ToolTips::showAtCursor(text, -1); };
    editHooks.isCtrlDown = [] { return Platform::isKeyDown(Platform::VK_CONTROL); };
    editHooks.hasFocusControl = [] {
        auto* mouse = Window::WindowMouseService::current();
        return mouse && mouse->focus != nullptr;
    };
    editHooks.getKeyHoldCode = [](Window::WindowMouse& control) {
        auto* mouse = Window::WindowMouseService::current();
        return mouse && mouse->keyHoldTarget && mouse->keyHoldTarget->window == control.window ? mouse->keyHoldKey : 0;
    };
    editHooks.setKeyHoldTarget = [](Window::WindowMouse& control, int code) {
        if (auto* mouse = Window::WindowMouseService::current())
            mouse->setKeyHold(&control, code);
    };
    services.push([] {
        auto& hooks = Window::windowHooks();
        hooks.confirmSaveModified = nullptr;
        Window::WindowMouseService::altLeftClickToRightClick = nullptr;
        auto& editHooks = Edit::editHooks();
        editHooks.setStatusText = nullptr;
        editHooks.showToolTip = nullptr;
        editHooks.isCtrlDown = nullptr;
        editHooks.hasFocusControl = nullptr;
        editHooks.getKeyHoldCode = nullptr;
        editHooks.setKeyHoldTarget = nullptr;
    });
}

// The player's status text and busy cursor, through the window framework.
void connectPlayer(ServiceStack& services, Render::MoviePlayerService& player, Window::WindowService& windows) {
    player.interface.setStatusText = [&windows](const std::wstring& text, const std::wstring& detail, double progress) {
        windows.setStatusText(text.c_str(), detail.empty() ? nullptr : detail.c_str(), static_cast<float>(progress));
    };
    player.interface.setBusyCursor = [](bool busy) {
        using Cursor = Window::WindowMouseService::MouseCursor;
        if (auto* mouse = Window::WindowMouseService::current()) {
            mouse->setCursor(mouse->cursor(busy ? Cursor::AppStarting : Cursor::Arrow));
            mouse->applyCursor();
        }
    };
    services.push([&player] { player.interface = {}; });
}

// SIGINT, SIGTERM and SIGHUP (the terminal that started the program closed) end the program like a
// closed main window, without its save question: the handler only signals an event that the message
// loop watches, which then posts WM_QUIT on the UI thread. WM_QUIT also ends a modal box that runs at that moment. Installed before anything else, so a
// signal during start-up is kept until the UI thread takes it and the settings are written as at every
// end. The signal is kept for the end, which saves unsaved changes as the recovery project.
class QuitOnSignal {
public:
    QuitOnSignal() {
        received_.store(0);
        fd_ = Platform::createEventFd();
        if (fd_ < 0)
            return;
        signalFd_.store(fd_);
        struct sigaction action {};
        action.sa_handler = [](int signal) {
            received_.store(signal);
            int fd = signalFd_.load();
            if (fd >= 0)
                Platform::setEventFd(fd);
        };
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
        sigaction(SIGHUP, &action, &oldHup_);
    }
    // Lets the UI thread's loops take the signal (a signal that came before is taken at once).
    void watch() {
        if (fd_ < 0 || watch_)
            return;
        watch_ = Platform::registerWaitable({fd_, false}, [fd = fd_] {
            Platform::resetEventFd(fd);
            Platform::postQuitMessage(0);
        });
    }
    // Before the application object goes; the handler stays until destruction.
    void stopWatching() {
        if (watch_)
            Platform::unregisterWaitable(watch_);
        watch_ = 0;
    }
    ~QuitOnSignal() {
        if (fd_ < 0)
            return;
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        sigaction(SIGHUP, &oldHup_, nullptr);
        signalFd_.store(-1);
        stopWatching();
        Platform::closeFd(fd_);
    }
    QuitOnSignal(const QuitOnSignal&) = delete;
    QuitOnSignal& operator=(const QuitOnSignal&) = delete;
    // The signal that came (SIGINT, SIGTERM or SIGHUP), 0 while none did.
    static int received() { return received_.load(); }

private:
    static_assert(std::atomic<int>::is_always_lock_free, "stored from a signal handler");
    static inline std::atomic<int> signalFd_{-1};
    static inline std::atomic<int> received_{0};
    int fd_ = -1;
    uint64_t watch_ = 0;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldHup_ {};
};

// Starts making the GPU device and finishes its part of the start (its log lines and warning) on
// the UI thread once it is up; a device that cannot be made ends the program as a failed start does.
void finishDeviceStartWhenUp(ServiceStack& services) {
    auto& direct3D = Media::Direct3DService::Get();
    if (!direct3D.deviceStartPending())
        return;
    Media::Direct3DService::prepareDevice();
    const auto finish = [&direct3D] {
        try {
            direct3D.finishDeviceStart();
        } catch (const std::exception& e) {
            showApplicationException(e);
            Platform::postQuitMessage(0);
        }
    };
    const int event = Media::Direct3DService::deviceReadyEvent();
    if (event < 0) {
        finish();
        return;
    }
    const uint64_t watch = Platform::registerWaitable({event, false}, [event, finish] {
        Platform::resetEventFd(event);
        finish();
    });
    services.push([watch] { Platform::unregisterWaitable(watch); });
}

// A render worker held by a plug-in call that does not return cannot be stopped, nor can anything it
// may still use be released: the run ends here with the recovery project written, leaving the call.
[[noreturn]] void endLeavingPluginCall() {
    std::wstring plugin;
    System::foreignCallOverdue(&plugin);
    System::Log::error("App::applicationMain",
                       L"plug-in call does not return [%ls]: the program ends without it", plugin.c_str());
    if (auto* edit = System::Singleton<Edit::EditService>::instance())
        edit->applicationRecovery();
    std::fflush(nullptr);
    std::_Exit(0);
}

void relaunchWithRestart() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    QString path = QString::fromStdString(program.string());
    if (ec || !QProcess::startDetached(path, {QStringLiteral("-restart")}))
        System::Log::error("App::applicationMain", "failed to restart %s", program.c_str());
}

} // namespace

int applicationMain(int argc, char** argv, void (*prepareHeap)()) {
    QuitOnSignal quitOnSignal;
    // The GPU driver takes most of a second to start, most of it loading its libraries, which would
    // hold up Qt's own loading: it starts once the window is up, and the start does not wait for it;
    // the first frame does.
    Media::Direct3DService::deferDevice();
    // The font listing of the 2-D service runs beside Qt's start; the service takes it when made.
    // The listing folds family names to lower case by the user's locale, which Qt would set only
    // in its constructor: set here first, to the same.
    std::setlocale(LC_ALL, "");
    Media::Direct2DService::prepareFonts();
    if (prepareHeap)
        prepareHeap();
    // Qt keeps references to argc and argv for the application's life.
    static int qtArgc = 0;
    static char** qtArgv = nullptr;
    std::unique_ptr<QApplication> application;
    if (!QCoreApplication::instance()) {
        qtArgc = argc;
        qtArgv = argv;
        // A fixed-size display chosen in the last run starts without Qt's scaling; a value the user
        // gave in the environment wins. The settings service takes the document read here.
        if (Setting::holdStoredSettings() == 0 && qEnvironmentVariableIsEmpty("QT_ENABLE_HIGHDPI_SCALING"))
            qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
        application = std::make_unique<QApplication>(qtArgc, qtArgv);
    }
    Platform::attachUiThread();
    Platform::restartMessageQueue();
    quitOnSignal.watch();

    {
        ServiceStack services(showApplicationException);
        try {
            services.create<Setting::SettingService>();
            System::Process::SetThreadPriority("MainThreadPriority");
            services.create<System::Logger>(System::Singleton<System::IniFile>::get());
            services.create<Translate::TranslateService>();
            Translate::interfaceHooks().showInformation = [](const std::wstring& text) {
                Dialog::showMessageBox(text, Dialog::Caption, Platform::MB_ICONINFORMATION);
            };
            services.push([] { Translate::interfaceHooks().showInformation = nullptr; });
            auto& modules = services.create<Plugin::ModuleService>();
            services.create<Media::ImageService>();
            // Made now for the window service's targets; its fonts are taken below.
            auto& direct2D = services.create<Media::Direct2DService>();
            Media::Direct3DService::warningBox() = [](const std::wstring& text) {
                Dialog::showMessageBox(text, Dialog::Caption, Platform::MB_ICONWARNING);
            };
            services.push([] { Media::Direct3DService::warningBox() = nullptr; });
            services.create<Media::Direct3DService>();
            services.create<Media::XAudio2Service>();
            services.create<Resource::ResourceService>();
            auto& events = services.create<Event::EventService>();
            services.create<Window::WindowMouseService>();
            auto& windows = services.create<Window::WindowService>();
            services.create<Window::ShortcutService>();
            windows.setStatusText(L"Initializing...", nullptr, 0);
            services.create<Plugin::LogHandleList>();
            Plugin::installPluginFaultReport();
            auto& input = services.create<Plugin::InputService>();
            auto& output = services.create<Plugin::OutputService>();
            auto& scripts = services.create<Plugin::ScriptService>();
            // Typed expressions in the sliders go to the default script engine.
            Window::windowHooks().executeCalc = [&scripts](const std::string& text) {
                return scripts.executeCalc(text);
            };
            services.push([] { Window::windowHooks().executeCalc = nullptr; });
            // The sliders' drag settings are the object setting window's "Setting" keys.
            Window::windowHooks().sliderSettings = [] {
                auto* window = Component::SettingComponent::current();
                return window ? Window::SliderSettings{window->sliderMoveMode, window->sliderMoveRatio,
                                                       window->sliderDirectMove != 0}
                              : Window::SliderSettings();
            };
            services.push([] { Window::windowHooks().sliderSettings = nullptr; });
            services.create<Plugin::FilterPluginService>();
            services.create<Plugin::ScriptModuleService>();
            connectPluginMenus(services, services.create<Plugin::CommonPluginService>());
            services.create<Cache::CacheService>(&input, System::Singleton<System::IniFile>::instance());
            // The 2-D service takes the font listing made meanwhile on its own thread (waiting for
            // what is left of it), which the effects' font items read. While the listing is still
            // being made, the heap's pages the start takes next are cleared now instead of at their
            // first use.
            if (Media::Direct2DService::fontsPending())
                Platform::StartHeap::touchAhead(StartHeapAhead);
            direct2D.takeFonts();
            auto& effects = services.create<Effect::EffectService>();
            // Colour tags of texts name the preset colours of the palettes.
            Media::TextDraw::namedColor = [&effects](const std::wstring& name, Media::TextDraw::Color& out) {
                std::array<float, 4> color;
                if (!effects.palettes.findColor(name, color))
                    return false;
                out = {color[0], color[1], color[2], color[3]};
                return true;
            };
            services.push([] { Media::TextDraw::namedColor = nullptr; });
            services.create<Undo::UndoService>();
            auto& edit = services.create<Edit::EditService>();
            connectWindowsAndEdit(services, edit, windows);
            connectMediaInfo(services, input);
            Dialog::installEditDialogHooks(services);
            auto& render = services.create<Render::RenderService>();
            connectPlayer(services, render.player, windows);
            output.setRenderer(std::make_shared<Plugin::FileOutputRenderer>(render.videoWorker, render.audioWorker));
            services.push([&output] { output.setRenderer(nullptr); });
            services.create<Component::EditComponent>();
            services.create<Component::StatusComponent>();
            // The effect preset menu and dialog the object setting window opens.
            Menu::installPresetMenuPresenter();
            Dialog::installEffectPresetDialog();
            services.push([] {
                Effect::presetMenuPresenter() = nullptr;
                Effect::presetDialog() = nullptr;
            });
            // The preview window: the frame at the cursor, the anchors and the level meter.
            static std::unique_ptr<Component::PreviewEditComponent> preview;
            preview = std::make_unique<Component::PreviewEditComponent>(&preview);
            services.push([] { preview.reset(); });
            // The object setting window: the focus object's effects, their editors and the copy buffer.
            services.create<Component::SettingComponent>();
            // The colour window: the colour item the object setting window's colour editors open.
            services.create<Component::EffectColorSettingComponent>();
            // The time-control window: the curve of a time-controlled number item and its presets.
            services.create<Component::EffectTimeSettingComponent>();
            // The text window: the focus text object's text with its tag aids and word list.
            services.create<Component::EffectTextSettingComponent>();
            // The layer setting window: X, Y, volume, balance and lock of one layer.
            services.create<Component::LayerSettingComponent>();
            // The scene list: the project's scenes in display order, new scenes from dropped files.
            services.create<Component::SceneListComponent>();
            // The object list: the objects under the frame cursor, one row per layer.
            services.create<Component::ObjectListComponent>();
            // The media explorers ("ExplorerWindowNum" of style.conf) and the bookmarks they share.
            services.create<Component::ExplorerWindowList>();
            // The log window: the logger's latest lines.
            services.create<Component::LogComponent>();
            // The File and Etc menus of the bar.
            Menu::installFileMenu(services, windows);
            Menu::installEtcMenu(windows);
            // The Edit and Display menus, once every window exists; built again after a language change.
            services.create<Menu::EditMenu>(windows.subMenu(1));
            services.create<Menu::DisplayMenu>(windows.subMenu(2));
            buildMenu<Menu::EditMenu>(windows);
            buildMenu<Menu::DisplayMenu>(windows);
            // The Setting menu of the bar, built now and again after each language change.
            Menu::SettingMenu::openers().inputPlugin = [] { Dialog::InputPluginDialog().show(); };
            Menu::SettingMenu::openers().language = [] { Dialog::LanguageDialog().show(); };
            Menu::SettingMenu::openers().effectMenu = [] {
                Dialog::EffectMenuDialog(Dialog::EffectMenuDialog::Title).show();
            };
            Menu::SettingMenu::openers().movementMenu = [] {
                Dialog::MovementMenuDialog(Dialog::MovementMenuDialog::Title).show();
            };
            Menu::SettingMenu::openers().movementParamsMenu = [] {
                Dialog::MovementParamsMenuDialog(Dialog::MovementParamsMenuDialog::Title).show();
            };
            Menu::SettingMenu::openers().presetColorMenu = [] {
                Dialog::PresetColorMenuDialog(Dialog::PresetColorMenuDialog::Title).show();
            };
            Menu::SettingMenu::openers().fontMenu = [] {
                Dialog::FontMenuDialog(Dialog::FontMenuDialog::Title).show();
            };
            services.push([] { Menu::SettingMenu::openers() = {}; });
            // The other menus are built: only this one is, not the whole bar again.
            windows.addBuilder([&windows] { Menu::SettingMenu(windows).createMenu(); });

            modules.saveTrustList();
            // The window's first paint, in the message loop's first turn, paints the docked windows.
            windows.updateLayoutPaintingLater();
            windows.setStatusText(L"", nullptr, 0);
            System::Log::info("App::applicationMain", "start-up completed.");
            finishDeviceStartWhenUp(services);
            Platform::StartHeap::release();
            // The media libraries load while the user starts working; the first movie opened, sound
            // played or SVG figure drawn waits for them only if they are not in yet.
            Platform::Ffmpeg::preload();
            Platform::Sdl::preload();
            Platform::SvgRenderer::preload();
            events.fireEvent(events.beginEvent);

            try {
                windows.processMessage();
            } catch (const std::exception& e) {
                Core::abnormalEnd = true;
                Dialog::showException(e);
                if (auto* edit = System::Singleton<Edit::EditService>::instance())
                    edit->applicationRecovery();
            }

            System::Log::info("App::applicationMain", "message loop ended.");
            // Ended from outside (a logout, a shutdown, kill): no question was asked, so unsaved work
            // is kept for the next start as after a crash. Before the end list, which writes the
            // resume project only when no recovery project was left.
            if (const int signal = QuitOnSignal::received()) {
                System::Log::info("App::applicationMain", "ended by signal %d.", signal);
                edit.applicationEndBySignal();
            }
            if (auto* caches = Cache::CacheService::current())
                caches->waveformCache.stopBuilding();
            events.fireEvent(events.endEvent);
            if (auto* render = Render::RenderService::current()) {
                render->player.stop(false);
                if (!render->stopWorkers([] { return System::foreignCallOverdue(); }))
                    endLeavingPluginCall();
            }
        } catch (const std::exception& e) {
            showApplicationException(e);
        }
        // The services are released here, in reverse order of creation; the settings ini is written
        // when its last holder, the settings service, goes.
    }

    quitOnSignal.stopWatching();
    if (Core::restartRequested)
        relaunchWithRestart();
    return 0;
}

} // namespace App
