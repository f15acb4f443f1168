// The Edit and Display menus of the program's menu bar as the user meets them: a key from
// keyboard.ini shown beside its item, an item chosen with the mouse, and the handlers that carry
// logic of their own (preview zoom steps, Tab through the objects under the cursor, custom moves).

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/menu/menu_bar.h"

#include "core/logger.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/text.h"
#include "render/render_service.h"
#include "ui/timeline/edit_component.h"
#include "window/window_client.h"
#include "platform/window/menu.h"
#include "ui/menu/display_menu.h"
#include "ui/menu/shortcut_service.h"
#include "ui/preview/preview_edit_component.h"
#include "window/window_service.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <algorithm>
#include <functional>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;

Platform::MenuHandle barMenu(int position) {
    return Platform::subMenu(Platform::windowMenu(Window::WindowService::current()->mainWindow), position);
}

// The captions of a menu in order ("-" for a separator, submenus by their caption).
std::vector<std::wstring> captions(Platform::MenuHandle menu) {
    std::vector<std::wstring> texts;
    for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
        std::wstring text;
        Platform::menuItemTextByPosition(menu, i, text);
        texts.push_back(text.empty() ? L"-" : text);
    }
    return texts;
}

// The whole bar: every item's caption, command and enabled state, submenus inside, and the menu
// shortcut entries (name, key, command).
std::vector<std::wstring> barTree() {
    std::vector<std::wstring> out;
    std::function<void(Platform::MenuHandle, const std::wstring&)> walk = [&](Platform::MenuHandle menu,
                                                                              const std::wstring& path) {
        for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
            std::wstring text;
            Platform::menuItemTextByPosition(menu, i, text);
            const int id = Platform::menuItemId(menu, i);
            out.push_back(path + L"/" + text + L" #" + std::to_wstring(id));
            if (Platform::MenuHandle sub = Platform::subMenu(menu, i))
                walk(sub, path + L"/" + text);
        }
    };
    const Platform::MenuHandle bar = Platform::windowMenu(Window::WindowService::current()->mainWindow);
    walk(bar, L"");
    if (auto* shortcuts = Window::ShortcutService::current())
        for (const auto& entry : shortcuts->entries)
            if (entry.menu)
                out.push_back(L"key " + entry.name + L" " + std::to_wstring(entry.code) + L" #" +
                              std::to_wstring(entry.commandId));
    return out;
}

// The user clicks the bar's title, then the item with that caption (text before the tab).
void chooseFromBar(const QString& title, const QString& caption) {
    QMenuBar* bar = MenuTest::programMenuBar();
    ASSERT_NE(bar, nullptr);
    QAction* titleAction = nullptr;
    for (QAction* action : bar->actions())
        if (action->text() == title)
            titleAction = action;
    ASSERT_NE(titleAction, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(titleAction).center());
    QMenu* menu = titleAction->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(::Test::pumpUntil([&] { return menu->isVisible(); }));
    QAction* item = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0) == caption)
            item = action;
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
    pump();
}

size_t objectsOnLayers() { return objectsOn(0).size() + objectsOn(1).size() + objectsOn(2).size(); }

// The start builds each menu of the bar once, the Setting menu last: the bar is the one a rebuild
// (a language change) makes, item for item, with the same commands and shortcut entries.
TEST(MenuBar, TheBarBuiltOnceAtStartIsTheRebuiltBar) {
    runInProgram([] {
        const std::vector<std::wstring> started = barTree();
        ASSERT_GT(started.size(), 100u);
        Window::WindowService::current()->rebuildMenus();
        const std::vector<std::wstring> rebuilt = barTree();
        EXPECT_EQ(started, rebuilt);
    });
}

TEST(EditMenu, AKeyFromKeyboardIniIsShownAndTheItemChosenWithTheMouseDuplicatesInOneStep) {
    const auto file = ::Test::appDataDir() / "keyboard.ini";
    ::Test::writeFile(file, "[shortcut.0]\r\nname=編集:オブジェクトを複製\r\ncode=24644\r\n");
    runInProgram([] {
        const Platform::MenuHandle editMenu = barMenu(1);
        const auto texts = captions(editMenu);
        auto has = [&](const std::wstring& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
        EXPECT_TRUE(has(L"オブジェクトを複製\tCtrl+Shift+D"));
        EXPECT_TRUE(has(L"オブジェクトをコピー\tCtrl+C"));
        EXPECT_TRUE(has(L"移動") && has(L"フレーム範囲選択") && has(L"メディア操作"));
        // The Display menu's preview zoom lost Numpad + to the Edit menu's media zoom.
        std::wstring zoomIn;
        const Platform::MenuHandle zoomMenu = subMenuAt(barMenu(2), {L"プレビュー編集の拡大表示"});
        Platform::menuItemText(zoomMenu, itemId(zoomMenu, L"ズームイン"), zoomIn);
        EXPECT_EQ(zoomIn, L"ズームイン");
        std::wstring mediaZoom;
        const Platform::MenuHandle media = subMenuAt(editMenu, {L"メディア操作"});
        ASSERT_NE(media, 0u);
        Platform::menuItemText(media, Platform::menuItemId(media, 4), mediaZoom);
        EXPECT_EQ(mediaZoom, L"メディアを拡大\t+ (NumPad)");

        setZoom(10000);
        auto object = addFigure(0, 0, 99);
        advanceClickClock();
        QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier, areaPoint(40, 0));
        pump();
        ASSERT_EQ(scene().focusObject, object);
        const size_t steps = undo().getHistory()->steps.size();
        chooseFromBar(QStringLiteral("編集"), QStringLiteral("オブジェクトを複製"));
        EXPECT_EQ(objectsOnLayers(), 2u);
        EXPECT_EQ(undo().getHistory()->steps.size(), steps + 1);
        // Undo from the same menu takes the copy away again.
        chooseFromBar(QStringLiteral("編集"), QStringLiteral("元に戻す"));
        EXPECT_EQ(objectsOnLayers(), 1u);
    });
    std::filesystem::remove(file);
}

TEST(EditMenu, PreviewZoomStepsTabAndCustomMovesRunTheirHandlers) {
    std::filesystem::remove(::Test::appDataDir() / "keyboard.ini");
    // The zoom step arithmetic in single precision, halves away from zero, within 10 .. 4000.
    const struct {
        int zoom;
        float factor;
        int expected;
    } zooms[] = {{57, 1.1f, 63}, {100, 1.1f, 110}, {100, 0.9f, 90}, {4000, 1.1f, 4000}, {10, 0.9f, 10}, {15, 0.9f, 14}};
    for (const auto& z : zooms)
        EXPECT_EQ(Menu::DisplayMenu::stepPreviewZoom(z.zoom, z.factor), z.expected) << z.zoom << " x " << z.factor;

    runInProgram([] {
        auto& windows = *Window::WindowService::current();
        auto& config = System::Singleton<Setting::SettingService>::get().system.systemFile;
        auto& steps = config.accessValue("Config", "PreviewZoom");
        const std::string kept = steps.text;
        steps.text = "0,50,x,100";
        {
            ::Test::LogRecorder log;
            windows.rebuildMenus();
            steps.text = kept;
            EXPECT_EQ(log.withType("WARN").size(), 1u);
        }
        const Platform::MenuHandle zoom = subMenuAt(barMenu(2), {L"プレビュー編集の拡大表示"});
        const std::vector<std::wstring> expected = {L"WindowSize", L"50%", L"100%", L"-", L"ズームイン", L"ズームアウト"};
        EXPECT_EQ(captions(zoom), expected);
        // The rebuilt Edit menu still has its items and keys.
        EXPECT_GE(itemId(barMenu(1), L"オブジェクトを複製\tCtrl+D"), 0);

        auto* preview = Component::PreviewEditComponent::current();
        ASSERT_NE(preview, nullptr);
        const int keptZoom = preview->displayZoom;
        ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 2, itemId(zoom, L"50%")));
        pump();
        EXPECT_EQ(preview->displayZoom, 50);
        preview->displayZoom = 100;
        ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 2, itemId(zoom, L"ズームイン")));
        pump();
        EXPECT_EQ(preview->displayZoom, 110);
        preview->displayZoom = 100;
        ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 2, itemId(zoom, L"ズームアウト")));
        pump();
        EXPECT_EQ(preview->displayZoom, 90);
        // At fit the step starts from the fit percentage.
        preview->displayZoom = 0;
        const int fit = preview->getFitZoom();
        ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 2, itemId(zoom, L"ズームイン")));
        pump();
        EXPECT_EQ(preview->displayZoom, Menu::DisplayMenu::stepPreviewZoom(fit, 1.1f));
        preview->displayZoom = keptZoom;

        // Tab: the objects under the cursor, layer by layer, wrapping to layer 0; a layer without an
        // object there is passed over, one that ends before the cursor as well.
        setZoom(10000);
        auto a = addFigure(0, 0, 99);
        addFigure(1, 0, 30);
        auto c = addFigure(2, 20, 60);
        auto d = addFigure(3, 40, 99);
        scene().cursorFrame = 50;
        const std::shared_ptr<Edit::Object> cycle[] = {a, c, d, a};
        for (const auto& next : cycle) {
            QTest::keyClick(mainSurface(), Qt::Key_Tab);
            pump();
            EXPECT_EQ(scene().focusObject, next);
            EXPECT_EQ(scene().cursorFrame, 50) << "the cursor stays";
        }

        // Custom move A (PageDown forward, PageUp back) with frames or seconds at 30 fps.
        auto& service = edit();
        const std::wstring keptText = service.customMoveFrameA;
        const struct {
            const wchar_t* text;
            int moved;
        } moves[] = {{L"12f", 12}, {L"0.5", 15}, {L"1.25", 38}, {L"abc", 0}};
        for (const auto& m : moves) {
            service.customMoveFrameA = m.text;
            service.setCurrentFrame(40);
            QTest::keyClick(mainSurface(), Qt::Key_PageDown);
            pump();
            EXPECT_EQ(scene().cursorFrame, 40 + m.moved) << "forward " << std::wstring(m.text).size();
            QTest::keyClick(mainSurface(), Qt::Key_PageUp);
            pump();
            EXPECT_EQ(scene().cursorFrame, 40) << "back";
        }
        service.customMoveFrameA = keptText;
    });
}

// A system.conf with more preview zoom steps than the menus list: the start builds the Display menu
// with a few lookups an item, the steps past the bound are left out and the last step listed works.
TEST(DisplayMenu, PreviewZoomStepsPastTheBoundAreLeftOutAndTheStartLooksUpAFewItemsEach) {
    constexpr int Listed = static_cast<int>(Setting::MaxPreviewZoomSteps);
    std::string value;
    for (int i = 0; i < Listed + 500; ++i)
        value += (i ? "," : "") + std::to_string(10 + i);
    const auto conf = ::Test::appDataDir() / "system.conf";
    ::Test::writeFile(conf, "[Config]\nPreviewZoom=" + value + "\n");
    const uint64_t before = Platform::menuLookupVisits();
    uint64_t atStart = 0;
    WholeLogAtStart wholeLog;
    runInProgram([&] {
        atStart = Platform::menuLookupVisits() - before;
        int warnings = 0;
        for (const auto& line : System::Singleton<System::Logger>::get().copyView())
            warnings += line.text.find("PreviewZoom has more than") != std::string::npos;
        EXPECT_EQ(warnings, 1);
        const Platform::MenuHandle zoom = subMenuAt(barMenu(2), {L"プレビュー編集の拡大表示"});
        EXPECT_EQ(Platform::menuItemCount(zoom), Listed + 3);
        auto* preview = Component::PreviewEditComponent::current();
        ASSERT_NE(preview, nullptr);
        const int kept = preview->displayZoom;
        ASSERT_TRUE(Platform::openAndChooseMenuItem(Window::WindowService::current()->mainWindow, 2,
                                                    itemId(zoom, std::to_wstring(10 + Listed - 1) + L"%")));
        pump();
        EXPECT_EQ(preview->displayZoom, 10 + Listed - 1);
        preview->displayZoom = kept;
    });
    std::filesystem::remove(conf);
    // Every item of the bar (a few hundred besides the steps) is looked up about three times while
    // its key is set.
    EXPECT_LE(atStart, uint64_t{10} * Listed);
}

// The Display menu as the user clicks it: each window's item carries the window's shown state as
// its check mark and hides or shows it; each view flag's check mark follows the flag it flips.
TEST(DisplayMenu, WindowItemsToggleTheirWindowsAndFlagItemsShowTheirFlags) {
    runInProgram([] {
        auto& windows = *Window::WindowService::current();
        const QString view = QStringLiteral("表示");
        auto checkedIn = [&](const QString& caption) {
            QMenu* menu = MenuTest::openBarMenu(view);
            QAction* action = menu ? MenuTest::findAction(menu->actions(), caption) : nullptr;
            EXPECT_NE(action, nullptr) << caption.toStdString();
            const bool checked = action && action->isChecked();
            MenuTest::closeMenus();
            return checked;
        };
        for (const wchar_t* title : {L"レイヤー編集", L"プレビュー編集"}) {
            SCOPED_TRACE(System::toUtf8(title));
            Window::WindowClient* client = windows.clientsByTitle.at(title).client;
            ASSERT_NE(client, nullptr);
            const QString caption = QString::fromStdWString(title);
            ASSERT_FALSE(client->isHidden());
            EXPECT_TRUE(checkedIn(caption));
            MenuTest::clickItem(MenuTest::openBarMenu(view), caption);
            EXPECT_TRUE(windows.clientsByTitle.at(title).client->isHidden());
            EXPECT_FALSE(checkedIn(caption));
            MenuTest::clickItem(MenuTest::openBarMenu(view), caption);
            EXPECT_FALSE(windows.clientsByTitle.at(title).client->isHidden());
            EXPECT_TRUE(checkedIn(caption));
        }

        auto* render = Render::RenderService::current();
        ASSERT_NE(render, nullptr);
        auto timelineFlag = [](int Component::EditComponent::*flag) {
            return [flag] { return Component::EditComponent::current()->*flag != 0; };
        };
        auto renderFlag = [render](int Render::RenderVideoWorker::*flag) {
            return [render, flag] { return render->videoWorker.*flag != 0; };
        };
        const struct {
            const char* caption;
            std::function<bool()> state;
        } flags[] = {
            {"グリッド(BPM)の表示", timelineFlag(&Component::EditComponent::tempoGrid)},
            {"グリッド(XY軸)の表示", renderFlag(&Render::RenderVideoWorker::gridXY)},
            {"グリッド(カメラ制御)の表示", renderFlag(&Render::RenderVideoWorker::cameraGrid)},
            {"音声波形の表示", timelineFlag(&Component::EditComponent::displayWaveform)},
            {"編集視点(カメラ制御)表示", renderFlag(&Render::RenderVideoWorker::cameraFreeView)},
            {"クリッピングオブジェクトの視覚化", renderFlag(&Render::RenderVideoWorker::visibleClippingObject)},
            {"音量レベルメーターの表示", [render] { return render->player.visibleLevelMeter != 0; }},
        };
        for (const auto& flag : flags) {
            SCOPED_TRACE(flag.caption);
            const QString caption = QString::fromUtf8(flag.caption);
            const bool before = flag.state();
            EXPECT_EQ(checkedIn(caption), before);
            MenuTest::clickItem(MenuTest::openBarMenu(view), caption);
            EXPECT_EQ(flag.state(), !before);
            EXPECT_EQ(checkedIn(caption), !before);
            MenuTest::clickItem(MenuTest::openBarMenu(view), caption);
            EXPECT_EQ(flag.state(), before);
        }
    });
}

} // namespace
