// The language dialog as the user meets it: opened from the Setting menu, a language chosen, OK. The
// menu bar is built again in that language under the same command identifiers, its items still run
// their commands, and the next run starts in the chosen language. A stored language that names no
// file leaves "Default" chosen, and OK then stores no language.

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/menu/menu_bar.h"

#include "core/ini_file.h"
#include "core/singleton.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "platform/window/dialog_window.h"
#include "platform/window/folder_model.h"
#include "platform/window/menu.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/control/text_control.h"
#include "window/control/window_title_control.h"
#include "window/dialog/message_box.h"
#include "window/window_floating.h"
#include "window/window_mouse.h"
#include "window/window_service.h"
#include "ui/panels/color_setting_component.h"
#include "ui/panels/layer_setting_component.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using namespace MenuTest;

// Every command identifier of the bar's menus, depth first, after the menus were opened once (the
// item lists fill then).
std::vector<int> barIdentifiers() {
    auto& windows = *Window::WindowService::current();
    windows.initMenuPopup();
    std::vector<int> ids;
    std::function<void(Platform::MenuHandle)> walk = [&](Platform::MenuHandle menu) {
        for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
            if (Platform::MenuHandle sub = Platform::subMenu(menu, i))
                walk(sub);
            else if (const int id = Platform::menuItemId(menu, i); id > 0)
                ids.push_back(id);
        }
    };
    walk(windows.menu);
    return ids;
}

std::wstring barCaption(int position) {
    std::wstring text;
    Platform::menuItemTextByPosition(Window::WindowService::current()->menu, position, text);
    return text;
}

std::wstring& language() { return System::Singleton<Translate::TranslateService>::get().language; }

// Opens the language dialog from the Setting menu, checks what it preselects, picks the choice the
// key reaches and confirms.
void chooseLanguage(const QString& preselected, Qt::Key key) {
    auto& windows = *Window::WindowService::current();
    // The item's caption follows the language; its place in the menu does not.
    const Platform::MenuHandle setting = windows.subMenu(3).menu;
    int id = -1;
    for (int i = 0, n = Platform::menuItemCount(setting); i < n; ++i) {
        std::wstring text;
        Platform::menuItemTextByPosition(setting, i, text);
        if (text == L"言語の設定" || text == L"Language...")
            id = Platform::menuItemId(setting, i);
    }
    ASSERT_GT(id, 0);
    bool shown = false;
    Platform::setDialogHook([&](Platform::WindowHandle dialog) {
        shown = true;
        QWidget* window = Platform::windowWidget(dialog);
        auto* list = window->findChild<QComboBox*>();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->count(), 2);
        EXPECT_EQ(list->itemText(0), QStringLiteral("Default"));
        EXPECT_EQ(list->itemText(1), QStringLiteral("en"));
        EXPECT_EQ(list->currentText(), preselected);
        // The one field has an OK button of its own.
        auto* ok = qobject_cast<QPushButton*>(
            Platform::windowWidget(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId)));
        ASSERT_NE(ok, nullptr);
        list->setFocus();
        QTest::keyClick(list, key);
        QTest::mouseClick(ok, Qt::LeftButton);
        QApplication::processEvents();
    });
    ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 3, id));
    EXPECT_TRUE(::Test::pumpUntil([&] { return shown; }));
    Platform::setDialogHook(nullptr);
    pump();
}

std::string storedLanguage(const std::filesystem::path& settings) {
    System::IniFile file;
    file.loadFile(settings.wstring().c_str());
    const auto* value = file.getSection("Translate").section->find("Language");
    return value ? System::toUtf8(value->toString(L"?")) : "(none)";
}

TEST(LanguageDialog, TheBarIsRebuiltUnderTheSameIdentifiersAndTheChoiceLastsIntoTheNextRun) {
    const auto settings = ::Test::appDataDir() / "korvel2.ini";
    const auto file = ::Test::appDataDir() / "Language" / "en.kvl2";
    ::Test::RemovedFiles removed{settings, file};
    ::Test::writeFile(file, "[Menu]\n"
                            "ファイル=File\n編集=Edit\n表示=View\n設定=Settings\nその他=Other\n"
                            "言語の設定=Language...\n元に戻す=Undo\n");
    // The stored language names a file that is not there.
    ::Test::writeFile(settings, "[Translate]\nLanguage=gone\n");
    ::Test::ensureUiThread();
    {
        ::Test::BoxAnswerer boxes;
        runEntry([&] {
            EXPECT_EQ(barCaption(0), L"ファイル");
            const std::vector<int> first = barIdentifiers();
            auto& windows = *Window::WindowService::current();
            const size_t commands = windows.commands.size();
            ASSERT_GT(first.size(), 100u);

            chooseLanguage(QStringLiteral("Default"), Qt::Key_Home);
            EXPECT_EQ(language(), L"") << "Default stores no language";

            chooseLanguage(QStringLiteral("Default"), Qt::Key_End);
            EXPECT_EQ(language(), L"en");
            EXPECT_EQ(barCaption(0), L"File");
            EXPECT_EQ(barCaption(4), L"Other");
            EXPECT_EQ(barIdentifiers(), first) << "the same items under the same identifiers";
            EXPECT_EQ(windows.commands.size(), commands);

            chooseLanguage(QStringLiteral("en"), Qt::Key_Home);
            EXPECT_EQ(barCaption(0), L"ファイル");
            EXPECT_EQ(barIdentifiers(), first);
            EXPECT_EQ(windows.commands.size(), commands);
            for (const int id : first)
                EXPECT_EQ(windows.commands.count(id), 1u) << id;

            chooseLanguage(QStringLiteral("Default"), Qt::Key_End);
            EXPECT_EQ(barIdentifiers(), first);
            EXPECT_EQ(windows.commands.size(), commands);

            // The rebuilt bar's commands run from their keys and from the mouse: S splits the
            // object under the cursor, Edit > Undo takes the split back.
            setZoom(10000);
            addFigure(0, 0, 99);
            advanceClickClock();
            QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier, areaPoint(40, 0));
            pump();
            scene().cursorFrame = 40;
            ASSERT_NE(scene().focusObject, nullptr);
            QTest::keyClick(mainSurface(), Qt::Key_S);
            pump();
            EXPECT_EQ(objectsOn(0).size(), 2u);
            QMenu* editMenu = openBarMenu(QStringLiteral("Edit"));
            ASSERT_NE(editMenu, nullptr);
            clickItem(editMenu, QStringLiteral("Undo"));
            EXPECT_EQ(objectsOn(0).size(), 1u);
        });
    }
    EXPECT_EQ(storedLanguage(settings), "en");
    {
        ::Test::BoxAnswerer boxes;
        runEntry([&] {
            EXPECT_EQ(language(), L"en");
            EXPECT_EQ(barCaption(0), L"File");
        });
    }
}

void toggleFromDisplayMenu(const wchar_t* title) {
    clickItem(openBarMenu(QStringLiteral("表示")), QString::fromStdWString(title));
    closeMenus();
}

// Every window's title as it shows: its floating window's caption and command menu, and the title
// bar drawn at its top.
struct ShownTitles {
    std::wstring caption;                // the floating window's caption, empty when docked
    std::wstring dockItem;               // the first item of the floating window's command menu
    std::vector<std::wstring> titleBars; // each title bar of the window
};

std::map<std::string, ShownTitles> shownTitles() {
    std::map<std::string, ShownTitles> shown;
    for (const auto& ref : Window::WindowService::current()->orderedClients()) {
        Window::WindowClient* client = ref.client;
        if (!client)
            continue;
        ShownTitles& titles = shown[client->sectionName];
        if (client->floatingWindow) {
            titles.caption = Platform::windowText(client->floatingWindow->hwnd);
            Platform::menuItemTextByPosition(client->floatingWindow->systemMenu, 0, titles.dockItem);
        }
        for (Window::WindowMouse* target : Window::WindowMouseService::current()->targets)
            if (auto* bar = dynamic_cast<Component::WindowTitleControl*>(target); bar && bar->container->owner == client)
                titles.titleBars.push_back(bar->titleText.text);
    }
    return shown;
}

// After a language change every window shows its title in the new language: the floating windows'
// captions and command menus, and each title bar, whether it shows the window's name, a layer's name
// or the colour item it edits. Every window of the program is in the table, docked and floating.
TEST(LanguageDialog, EveryWindowsTitleFollowsTheLanguage) {
    const auto file = ::Test::appDataDir() / "Language" / "en.kvl2";
    ::Test::RemovedFiles removed{file};
    ::Test::writeFile(file, "[Menu]\n"
                            "オブジェクト設定=Object settings\nレイヤー編集=Layer editing\nログ表示=Log\n"
                            "時間制御編集=Time control\nレイヤー設定=Layer settings\n色設定=Colour\n"
                            "テキスト編集=Text editing\nプレビュー編集=Preview\nシーンリスト=Scene list\n"
                            "オブジェクトリスト=Object list\nメディアエクスプローラー:1=Explorer 1\n"
                            "ウィンドウを統合=Dock\n"
                            "[Effect]\n図形=Figure\n色=Fill\n音量=Volume\n左右=Pan\n"
                            "[Name]\nLayer=Ebene\n");
    struct Row {
        const char* section;
        const wchar_t* title;    // in the new language
        const wchar_t* titleBar; // what its title bar shows, null without one
    };
    const Row rows[] = {
        {"Window.setting", L"Object settings", nullptr},
        {"Window.edit", L"Layer editing", nullptr},
        {"Window.preview", L"Preview", nullptr},
        {"Window.setting.color", L"Colour", L"Figure [Fill]"},
        {"Window.setting.time", L"Time control", L"Time control"},
        {"Window.setting.text", L"Text editing", L"Text editing"},
        {"Window.layer.setting", L"Layer settings", L"Ebene1"},
        {"Window.scene.list", L"Scene list", nullptr},
        {"Window.object.list", L"Object list", nullptr},
        {"Window.explorer:1", L"Explorer 1", nullptr},
        {"Window.log", L"Log", nullptr},
    };
    for (const bool floating : {false, true}) {
        SCOPED_TRACE(floating ? "floating" : "docked");
        // The timeline stays docked: the test clicks the figure there.
        const std::string docked = "Window.edit";
        std::string start = "[Translate]\nLanguage=\n";
        if (floating)
            for (const Row& row : rows)
                if (row.section != docked)
                    start += "[" + std::string(row.section) + "]\nfloating=1\n";
        settingsAtStart() = start;
        runInProgram([&] {
            // The colour window edits the focus object's colour; the layer window shows its layer.
            toggleFromDisplayMenu(L"色設定");
            toggleFromDisplayMenu(L"レイヤー設定");
            setZoom(10000);
            addFigure(0, 0, 99);
            advanceClickClock();
            QTest::mouseClick(mainSurface(), Qt::LeftButton, Qt::NoModifier, areaPoint(40, 0));
            pump();
            ASSERT_NE(scene().focusObject, nullptr);
            ASSERT_TRUE(Component::EffectColorSettingComponent::current()->hasTarget());
            EXPECT_EQ(shownTitles()["Window.setting.color"].titleBars, std::vector<std::wstring>{L"図形 [色]"});

            chooseLanguage(QStringLiteral("Default"), Qt::Key_End);
            ASSERT_EQ(language(), L"en");
            const auto shown = shownTitles();
            std::map<std::string, const Row*> table;
            for (const Row& row : rows)
                table[row.section] = &row;
            for (const auto& [section, titles] : shown) {
                SCOPED_TRACE(section);
                ASSERT_EQ(table.count(section), 1u) << "a window the table does not name";
                const Row& row = *table[section];
                if (floating && section != docked) {
                    EXPECT_EQ(titles.caption, row.title);
                    EXPECT_EQ(titles.dockItem, L"Dock");
                } else {
                    EXPECT_EQ(titles.caption, L"");
                }
                EXPECT_EQ(titles.titleBars,
                          row.titleBar ? std::vector<std::wstring>{row.titleBar} : std::vector<std::wstring>{});
            }
            EXPECT_EQ(shown.size(), std::size(rows));

            // The layer window's row labels too.
            std::vector<std::wstring> labels;
            for (const auto& label : Component::LayerSettingComponent::current()->labels)
                labels.push_back(label->text);
            EXPECT_EQ(labels, (std::vector<std::wstring>{L"X", L"Y", L"Volume", L"Pan"}));
        });
    }
    settingsAtStart().clear();
}

// Runs open, which shows a modal window of type Shown; read gets the window once it is up, and the
// window is then cancelled.
template <class Shown>
void readWhileShown(const std::function<void()>& open, const std::function<void(Shown*)>& read) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<Shown*>(top); shown && shown->isVisible() && !seen) {
                seen = true;
                read(shown);
                shown->reject();
            }
    });
    poll.start(5);
    open();
    poll.stop();
    EXPECT_TRUE(seen);
}

// The program's question boxes, its open dialog and its explorer's column titles are Qt's own; they
// speak the interface's language: Japanese without a language file, with one the language its name
// gives, else the user's (never Japanese under a translated interface, else Qt's own English).
TEST(LanguageDialog, QtsOwnTextsSpeakTheInterfaceLanguage) {
    if (!std::filesystem::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString() + "/qtbase_ja.qm"))
        GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
    struct Case {
        const char* file; // the language file in use, null for none
        const char* user; // the user's language (LANGUAGE)
        const char* yes;
        const char* cancel;
        const char* open;
        const char* modified;
    } cases[] = {
        {nullptr, "de", "はい(&Y)", "キャンセル", "開く(&O)", "更新日"},
        {"de", "ja", "&Ja", "Abbrechen", "&Öffnen", "Änderungsdatum"},
        {"English", "fr", "&Oui", "Annuler", "&Ouvrir", "Dernière modification"},
        {"English", "ja", "&Yes", "Cancel", "&Open", "Date Modified"},
    };
    ShownExplorers explorers;
    const auto languages = ::Test::appDataDir() / "Language";
    ::Test::RemovedFiles removed{languages / "de.kvl2", languages / "English.kvl2"};
    runInProgram([&] {
        auto& service = System::Singleton<Translate::TranslateService>::get();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file ? c.file : "(none)") + " / " + c.user);
            ::Test::ScopedEnv user("LANGUAGE", c.user);
            if (c.file)
                ::Test::writeFile(::Test::appDataDir() / "Language" / (std::string(c.file) + ".kvl2"), "[Menu]\n");
            service.language = c.file ? System::toWide(c.file) : L"";
            service.applyLanguage();
            pump();

            Platform::setMessageBoxHook(nullptr);
            readWhileShown<QMessageBox>(
                [] { Dialog::showMessageBox(L"保存しますか", Dialog::Caption, Platform::MB_YESNOCANCEL); },
                [&](QMessageBox* box) {
                    ASSERT_NE(box->button(QMessageBox::Yes), nullptr);
                    EXPECT_EQ(box->button(QMessageBox::Yes)->text().toStdString(), c.yes);
                    EXPECT_EQ(box->button(QMessageBox::Cancel)->text().toStdString(), c.cancel);
                });
            Platform::setMessageBoxHook(
                [](const Platform::MessageBoxRequest& request) { return Platform::defaultButton(request.flags); });

            readWhileShown<QFileDialog>(
                [] { clickItem(openBarMenu(QStringLiteral("ファイル")), QStringLiteral("プロジェクトを開く")); },
                [&](QFileDialog* dialog) {
                    auto* buttons = dialog->findChild<QDialogButtonBox*>();
                    ASSERT_NE(buttons, nullptr);
                    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().toStdString(), c.open);
                });

            QTreeView* explorer = nullptr;
            for (QTreeView* view : mainSurface()->window()->findChildren<QTreeView*>())
                if (dynamic_cast<Platform::FolderModel*>(view->model()))
                    explorer = view;
            ASSERT_NE(explorer, nullptr);
            EXPECT_EQ(explorer->model()->headerData(3, Qt::Horizontal).toString().toStdString(), c.modified);
        }
    });
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes").toStdString(), "&Yes")
        << "Qt's own English once the program ended";
}

} // namespace
