// The object area's context menu as the user opens it with a right click: the BPM grid dialog, the
// submenus that add objects, the plug-in entries, and where the chosen command acts.

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/support/ui_thread.h"

#include "core/setting_service.h"
#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/undo_service.h"
#include "effect/effect_define.h"
#include "effect/effect_service.h"
#include "platform/window/dialog_window.h"
#include "ui/menu/object_menu.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/tool_tips.h"

#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace {

using namespace TimelineTest;

// A row well past the one layer list a new scene has, still inside the view.
int farRow() {
    const int row = std::min(7, timeline().visibleLayerCount - 2);
    EXPECT_GE(row, 3);
    EXPECT_LT(scene().getLayerCount(), row);
    return row;
}

TEST(TimelineMenu, TheBpmGridDialogStoresItsValuesInTheSceneAndAsNewSceneDefaults) {
    runInProgram([] {
        auto& settings = System::Singleton<Setting::SettingService>::get();
        const auto saved = std::make_tuple(settings.tempoBeatPerMinute, settings.tempoBeatTime, settings.tempoOffsetTime);
        setZoom(10000);
        int shown = 0;
        // Values typed into the three fields in order, then OK; refused shows the range in the tip.
        auto answer = [&](std::vector<QString> values, std::wstring refused) {
            return [&shown, values, refused](Platform::WindowHandle window) {
                ++shown;
                QWidget* dialog = Platform::windowWidget(window);
                EXPECT_EQ(dialog->windowTitle().toStdWString(), L"グリッド(BPM)の設定");
                // Top to bottom, as laid out.
                auto fields = dialog->findChildren<QLineEdit*>();
                std::sort(fields.begin(), fields.end(), [](QLineEdit* a, QLineEdit* b) { return a->y() < b->y(); });
                ASSERT_EQ(fields.size(), 3);
                // Filled from the scene.
                EXPECT_EQ(fields[1]->text().toInt(), scene().tempoBeat);
                for (int i = 0; i < 3; ++i)
                    fields[i]->setText(values[static_cast<size_t>(i)]);
                Platform::clickControl(Platform::dialogControl(window, Dialog::DialogTemplate::OkId));
                if (!refused.empty()) {
                    EXPECT_EQ(Window::ToolTips::text(), L"値が不正です " + refused);
                    EXPECT_TRUE(Platform::isDialog(window));
                }
            };
        };
        const auto before = std::make_tuple(scene().tempoBpm, scene().tempoBeat, scene().tempoOffset);
        // Out of range: a tempo of 1000.5, a beat of 101, an offset past an hour are each refused.
        const std::pair<std::vector<QString>, std::wstring> refusals[] = {{{"1000.5", "3", "0"}, L"(1 - 1000)"},
                                                                          {{"90", "101", "0"}, L"(0 - 100)"},
                                                                          {{"90", "3", "-3600.5"}, L"(-3600 - 3600)"}};
        for (const auto& [values, range] : refusals) {
            Platform::setDialogHook(answer(values, range));
            chooseAt(400, 3, {L"オプション"}, L"グリッド(BPM)の設定");
            EXPECT_EQ(std::make_tuple(scene().tempoBpm, scene().tempoBeat, scene().tempoOffset), before)
                << values[0].toStdString() << " " << values[1].toStdString();
        }
        Platform::setDialogHook(answer({"92.5", "3", "-1.25"}, L""));
        chooseAt(400, 3, {L"オプション"}, L"グリッド(BPM)の設定");
        Platform::setDialogHook(nullptr);
        EXPECT_EQ(shown, 4);
        EXPECT_EQ(std::make_tuple(scene().tempoBpm, scene().tempoBeat, scene().tempoOffset), std::make_tuple(92.5f, 3, -1.25f));
        EXPECT_EQ(std::make_tuple(settings.tempoBeatPerMinute, settings.tempoBeatTime, settings.tempoOffsetTime),
                  std::make_tuple(92.5f, 3, -1.25f));
        std::tie(settings.tempoBeatPerMinute, settings.tempoBeatTime, settings.tempoOffsetTime) = saved;
    });
}

// A registered effect's menu path and visibility, put back when the test ends.
struct MenuPlace {
    Effect::EffectMenuDefine& define;
    std::wstring label;
    int hide;
    explicit MenuPlace(Effect::EffectMenuDefine& entry) : define(entry), label(entry.label), hide(entry.hide) {}
    ~MenuPlace() {
        define.label = label;
        define.hide = hide;
    }
};

Effect::EffectDefine& registered(const wchar_t* name) { return Effect::EffectService::instance()->findEffect(name); }

// The first registered filter that may or may not stand as a filter object.
Effect::EffectMenuDefine& filterWith(bool filterObject) {
    for (Effect::EffectMenuDefine* define : Effect::EffectService::instance()->getEffectMenuList(0, 0, 0))
        if (define->getType() == Effect::KindFilter && define->isFilterObjectEffect() == filterObject && define->hide == 0)
            return *define;
    throw std::runtime_error("no such filter");
}

// Whether an item with the caption lies in the menu or any of its submenus.
bool holds(Platform::MenuHandle menu, const std::wstring& caption) {
    for (int i = 0; i < Platform::menuItemCount(menu); ++i) {
        std::wstring text;
        Platform::menuItemTextByPosition(menu, i, text);
        if (const auto sub = Platform::subMenu(menu, i)) {
            if (holds(sub, caption))
                return true;
        } else if (text == caption) {
            return true;
        }
    }
    return false;
}

TEST(TimelineMenu, AddObjectSubmenusFollowMenuPathsAndHideAndTheChosenEntryLandsWhereClicked) {
    runInProgram([] {
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        MenuPlace figure(registered(L"図形")), text(registered(L"テキスト")), frame(registered(L"フレームバッファ"));
        MenuPlace capable(filterWith(true)), plain(filterWith(false));
        const std::wstring capableName = capable.define.getLabel(), plainName = plain.define.getLabel();
        figure.define.label = L"A\\B";
        text.define.label = L"A\\B";
        frame.define.label = L"A";
        const int row = farRow();
        contextMenu(areaPoint(300, row), [&](Platform::MenuHandle menu) {
            const auto media = subMenuAt(menu, {L"メディアオブジェクトを追加"});
            const auto inner = subMenuAt(media, {L"A", L"B"});
            EXPECT_GT(itemId(inner, L"図形"), 0);
            EXPECT_GT(itemId(inner, L"テキスト"), 0);
            EXPECT_GT(itemId(subMenuAt(media, {L"A"}), L"フレームバッファ"), 0);
            int count = 0;
            for (int i = 0; i < Platform::menuItemCount(media); ++i) {
                std::wstring caption;
                Platform::menuItemTextByPosition(media, i, caption);
                count += caption == L"A";
            }
            EXPECT_EQ(count, 1) << "one submenu A for the three";
            const auto filterObjects = subMenuAt(menu, {L"フィルタオブジェクトを追加"});
            const auto filterEffects = subMenuAt(menu, {L"フィルタ効果を追加"});
            EXPECT_TRUE(holds(filterObjects, capableName));
            EXPECT_TRUE(holds(filterEffects, capableName));
            EXPECT_FALSE(holds(media, capableName));
            EXPECT_FALSE(holds(filterObjects, plainName));
            EXPECT_TRUE(holds(filterEffects, plainName));
            return itemId(inner, L"図形");
        });
        const auto made = objectsOn(row);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0]->start, 300);
        EXPECT_EQ(scene().cursorLayer, row);
        // Hidden: in no menu.
        capable.define.hide = 1;
        contextMenu(areaPoint(300, row - 1), [&](Platform::MenuHandle menu) {
            EXPECT_FALSE(holds(menu, capableName));
            return 0;
        });
    });
}

// The submenu of the menu with that caption, 0 when none.
Platform::MenuHandle subMenuNamed(Platform::MenuHandle menu, const std::wstring& caption) {
    for (int i = 0; menu && i < Platform::menuItemCount(menu); ++i) {
        std::wstring text;
        Platform::menuItemTextByPosition(menu, i, text);
        if (const auto sub = Platform::subMenu(menu, i); sub && text == caption)
            return sub;
    }
    return 0;
}

// A label of many levels (one of thousands of backslashes, as a damaged korvel2.ini may hold) makes
// no deeper menu than the bound: the rest of the path is the last level's caption.
TEST(TimelineMenu, AMenuPathDeeperThanTheBoundEndsInOneSubmenuForTheRest) {
    runInProgram([] {
        setZoom(10000);
        MenuPlace figure(registered(L"図形")), text(registered(L"テキスト"));
        constexpr int Levels = 40;
        std::wstring named;
        for (int i = 0; i < Levels; ++i)
            named += (i ? L"\\L" : L"L") + std::to_wstring(i);
        figure.define.label = named;
        text.define.label = std::wstring(3000, L'\\');
        ::Test::LogRecorder log;
        contextMenu(areaPoint(300, farRow()), [&](Platform::MenuHandle menu) {
            const auto media = subMenuAt(menu, {L"メディアオブジェクトを追加"});
            const int bound = static_cast<int>(Menu::MaxMenuPathLevels);
            Platform::MenuHandle at = media;
            for (int i = 0; i + 1 < bound; ++i)
                at = subMenuNamed(at, L"L" + std::to_wstring(i));
            std::wstring rest;
            for (int i = bound - 1; i < Levels; ++i)
                rest += (i >= bound ? L"\\L" : L"L") + std::to_wstring(i);
            at = subMenuNamed(at, rest);
            EXPECT_GT(itemId(at, L"図形"), 0);
            EXPECT_EQ(Platform::menuItemCount(at), 1);
            // 3001 empty levels: 15 empty submenus, then one captioned with the other 2985 backslashes.
            at = media;
            for (int i = 0; i + 1 < bound; ++i)
                at = subMenuNamed(at, L"");
            at = subMenuNamed(at, std::wstring(3000 - (bound - 1), L'\\'));
            EXPECT_GT(itemId(at, L"テキスト"), 0);
            EXPECT_EQ(Platform::menuItemCount(at), 1);
            return 0;
        });
        const auto warnings = log.withType("WARN");
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [](const auto& line) { return line.tag == "Menu::getSubMenuByPath"; }),
                  2);
    });
}

TEST(TimelineMenu, EnableRulesAndWhereThePasteAndTheSplitAct) {
    runInProgram([] {
        edit().layerObjectMoveSnap = 0;
        setZoom(10000);
        auto source = addFigure(0, 0, 49);
        // Nothing copied yet: paste disabled; no range: the range cuts disabled; no Ctrl: the selection
        // shortcuts disabled; no plug-in entries: no "プラグイン".
        const int row = farRow();
        contextMenu(areaPoint(300, row), [](Platform::MenuHandle menu) {
            EXPECT_FALSE(Platform::isMenuItemEnabled(menu, itemId(menu, L"貼り付け")));
            EXPECT_TRUE(Platform::isMenuItemEnabled(menu, itemId(menu, L"空のフレームを挿入")));
            EXPECT_FALSE(Platform::isMenuItemEnabled(menu, itemId(menu, L"選択範囲を切り取り")));
            const int selecting = itemPosition(menu, L"オブジェクト選択");
            EXPECT_GE(selecting, 0);
            EXPECT_FALSE(Platform::isMenuItemEnabledByPosition(menu, selecting));
            EXPECT_EQ(itemPosition(menu, L"プラグイン"), -1);
            return 0;
        });
        edit().selectObject(source, true);
        Edit::EditCommand::copyObject(edit());
        edit().clearSelection(true);
        // Pasted on the clicked layer at the clicked frame.
        chooseAt(300, row, {}, L"貼り付け");
        ASSERT_EQ(objectsOn(row).size(), 1u);
        EXPECT_EQ(objectsOn(row)[0]->start, 300);
        EXPECT_EQ(scene().cursorLayer, row);

        // The object menu: "分割" splits at the clicked frame, or at the cursor frame when the setting
        // says so, and is disabled when no target holds that frame.
        addFigure(2, 100, 199);
        edit().clearSelection(true);
        contextMenu(areaPoint(150, 2, 0), [](Platform::MenuHandle menu) {
            EXPECT_TRUE(Platform::isMenuItemEnabled(menu, itemId(menu, L"分割")));
            EXPECT_TRUE(Platform::isMenuItemEnabled(menu, itemId(menu, L"オブジェクト名を変更")));
            EXPECT_FALSE(Platform::isMenuItemEnabled(menu, itemId(menu, L"切り出し")));
            EXPECT_FALSE(Platform::isMenuItemEnabled(menu, itemId(menu, L"中間点を削除")));
            return itemId(menu, L"分割");
        });
        auto spans = [] {
            std::vector<std::pair<int, int>> found;
            for (const auto& o : objectsOn(2))
                found.emplace_back(o->start, o->end);
            return found;
        };
        EXPECT_EQ(spans(), (std::vector<std::pair<int, int>>{{100, 149}, {150, 199}}));
        edit().clearSelection(true);
        edit().addSectionSplitByCursorFrame = 1;
        edit().setCurrentFrame(120);
        contextMenu(areaPoint(140, 2, 0), [](Platform::MenuHandle menu) { return itemId(menu, L"分割"); });
        EXPECT_EQ(spans(), (std::vector<std::pair<int, int>>{{100, 119}, {120, 149}, {150, 199}}));
        edit().clearSelection(true);
        edit().setCurrentFrame(400);
        contextMenu(areaPoint(110, 2, 0), [](Platform::MenuHandle menu) {
            EXPECT_FALSE(Platform::isMenuItemEnabled(menu, itemId(menu, L"分割")));
            return 0;
        });
        edit().addSectionSplitByCursorFrame = 0;
    });
}

TEST(TimelineMenu, CtrlEnablesTheSelectionShortcutsAndPluginEntriesGetTheirSubmenu) {
    runInProgram([] {
        setZoom(10000);
        auto early = addFigure(0, 0, 49);
        auto late = addFigure(1, 100, 149);
        edit().setCurrentFrame(60);
        int layerRuns = 0;
        Menu::pluginMenuList().layerMenu = {{L"整列", [&] { ++layerRuns; }}};
        Menu::pluginMenuList().objectMenu = {{L"書き出し", [] {}}};
        QTest::keyPress(mainSurface(), Qt::Key_Control);
        contextMenu(
            areaPoint(300, 5),
            [](Platform::MenuHandle menu) {
                EXPECT_TRUE(Platform::isMenuItemEnabledByPosition(menu, itemPosition(menu, L"オブジェクト選択")));
                return itemId(subMenuAt(menu, {L"オブジェクト選択"}), L"現在のフレーム以降に開始するオブジェクトを選択");
            },
            Qt::ControlModifier);
        EXPECT_FALSE(early->selected);
        EXPECT_TRUE(late->selected);
        QTest::keyRelease(mainSurface(), Qt::Key_Control);
        pump();
        EXPECT_FALSE(late->selected) << "the selection made with Ctrl ends with it";
        // The object menu lists the object entries, the empty-place menu the layer entries.
        contextMenu(areaPoint(120, 1, 0), [](Platform::MenuHandle menu) {
            EXPECT_GT(itemId(subMenuAt(menu, {L"プラグイン"}), L"書き出し"), 0);
            EXPECT_EQ(itemId(subMenuAt(menu, {L"プラグイン"}), L"整列"), -1);
            return 0;
        });
        edit().clearSelection(true);
        chooseAt(300, 5, {L"プラグイン"}, L"整列");
        EXPECT_EQ(layerRuns, 1);
        Menu::pluginMenuList() = {};
    });
}

} // namespace
