// The object setting window across a scene switch made on the timeline's scene button, and its own
// context menu's options: the section view, the group label rows and the slider movement dialog.

#include "tests/ui/setting/setting_fixture.h"
#include "tests/ui/setting/setting_input.h"

#include "core/event_service.h"
#include "core/ini_file.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "platform/window/dialog_window.h"
#include "platform/window/menu.h"
#include "tests/support/ui_thread.h"
#include "ui/setting/effect_item_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "ui/timeline/edit_component.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/tool_tips.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <string>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

// The scene of that name chosen from the timeline's scene button menu.
void switchScene(const std::wstring& name) {
    bool listed = false;
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        const int id = itemId(menu, name);
        listed = id > 0;
        return std::max(id, 0);
    });
    click(timeline().sceneButton);
    Platform::setPopupMenuHook(nullptr);
    pump();
    EXPECT_TRUE(listed) << "no scene item";
}

TEST(SettingScenes, SwitchingAwayAndBackShowsTheFocusObjectOfTheSceneAgain) {
    runInProgram([] {
        auto object = figureWith(0, 100, 199, {L"ぼかし"});
        edit().setCurrentFrame(130);
        focus(object);
        auto& w = window();
        ASSERT_EQ(w.focusObject, object);
        ASSERT_EQ(w.panels.size(), 2u);
        const std::wstring root = scene().name;

        // A second scene made by the scene command (its dialog answered), current from then on.
        auto& dialog = Edit::editHooks().showSceneValuesDialog;
        const auto saved = dialog;
        dialog = [](const std::wstring&, Edit::SceneValues&) { return true; };
        const bool made = edit().createScene(Edit::SceneValues{}, -1);
        dialog = saved;
        ASSERT_TRUE(made);
        pump();
        const std::wstring other = scene().name;
        ASSERT_NE(other, root);
        EXPECT_EQ(w.focusObject, nullptr);
        EXPECT_TRUE(w.panels.empty());

        switchScene(root);
        ASSERT_EQ(scene().name, root);
        ASSERT_EQ(scene().focusObject, object);
        EXPECT_EQ(w.focusObject, object);
        ASSERT_EQ(w.panels.size(), 2u);
        EXPECT_EQ(w.panels[1]->effect, object->effects[2]);
        EXPECT_EQ(w.sectionCount, 1);
        EXPECT_EQ(w.activePoint, 0);

        // Each scene brings back its own focus object; the cursor of the scene left behind stays its own.
        switchScene(other);
        EXPECT_EQ(w.focusObject, nullptr);
        auto g = figureWith(1, 10, 50, {L"ぼかし", L"グロー"});
        focus(g);
        EXPECT_EQ(w.focusObject, g);
        EXPECT_EQ(w.panels.size(), 3u);
        switchScene(root);
        EXPECT_EQ(w.focusObject, object);
        EXPECT_EQ(w.panels.size(), 2u);
        switchScene(other);
        EXPECT_EQ(w.focusObject, g);
        EXPECT_EQ(w.panels.size(), 3u);
        edit().setCurrentFrame(0);
        switchScene(root);
        EXPECT_EQ(scene().cursorFrame, 130);
        EXPECT_EQ(w.focusObject, object);
        EXPECT_EQ(w.panels.size(), 2u);
    });
}

// A point of the window below its panels, where the window's own menu opens (scrolled to the end,
// which leaves a margin below the last panel).
QPoint belowPanels() {
    auto& w = window();
    w.setScroll(w.panelsHeight);
    pump();
    const int y = w.rect.y + w.headerHeight + w.panelsHeight - w.scrollPosition() + 20;
    EXPECT_LT(y, w.rect.y + w.rect.h) << "the panels fill the window";
    return QPoint(w.rect.x + 30, y);
}

// Chooses the item with that caption under "オプション" of the window's menu.
void chooseOption(std::initializer_list<const wchar_t*> path, const wchar_t* caption) {
    const std::wstring text = caption;
    contextMenu(belowPanels(), [&](Platform::MenuHandle menu) {
        const Platform::MenuHandle sub = subMenuAt(menu, path);
        const int id = sub ? itemId(sub, text) : -1;
        EXPECT_GT(id, 0) << "no item";
        return std::max(id, 0);
    });
}

// The saved text of the window's settings.
std::string savedSettings() {
    System::IniFile ini;
    window().settings.save(ini);
    return ini.toText();
}

// Counts the object notifications while it lives.
struct ObjectEvents {
    int fired = 0;
    ObjectEvents() {
        auto* events = Event::EventService::current();
        events->addListener(events->objectEvent, this, [this](const std::shared_ptr<Edit::Object>&) { ++fired; });
    }
    ~ObjectEvents() { Event::EventService::current()->removeListener(this); }
    ObjectEvents(const ObjectEvents&) = delete;
    ObjectEvents& operator=(const ObjectEvents&) = delete;
};

TEST(SettingOptions, TheSectionViewItemsStoreTheModeAndRefreshTheObjectListeners) {
    runInProgram([] {
        auto object = figureWith(0, 100, 199, {});
        edit().setCurrentFrame(160);
        focus(object);
        auto& w = window();
        const int saved = w.sectionViewMode;
        struct Row {
            const wchar_t* caption;
            int mode, shown;
        } rows[] = {{L"区間表示しない", 0, 1}, {L"2点間のみ表示", 1, 1}, {L"区間表示する", 2, 0}};
        // The item of the mode in force carries the radio mark.
        int checked = -1;
        contextMenu(belowPanels(), [&](Platform::MenuHandle menu) {
            const Platform::MenuHandle sub = subMenuAt(menu, {L"オプション", L"区間表示"});
            for (int i = 0; sub && i < Platform::menuItemCount(sub); ++i)
                if (Platform::isMenuItemCheckedByPosition(sub, i))
                    checked = i;
            return 0;
        });
        EXPECT_EQ(checked, w.sectionViewMode == 0 ? 0 : w.sectionViewMode == 2 ? 1 : 2);
        for (const Row& row : rows) {
            // Start from another mode so each choice changes something.
            w.sectionViewMode = row.mode == 2 ? 0 : 2;
            ObjectEvents events;
            chooseOption({L"オプション", L"区間表示"}, row.caption);
            EXPECT_EQ(w.sectionViewMode, row.mode) << row.mode;
            EXPECT_NE(savedSettings().find("SectionViewMode=" + std::to_string(row.mode)), std::string::npos) << row.mode;
            // The frame past the middle shows the end point outside mode 2.
            EXPECT_EQ(w.shownPoint, row.shown) << row.mode;
            EXPECT_EQ(events.fired, 1) << row.mode;
        }
        w.sectionViewMode = saved;
        w.refreshSettings();
    });
}

TEST(SettingOptions, TheSubGroupItemRebuildsThePairPanelWithAndWithoutItsLabelRows) {
    runInProgram([] {
        PlainRows plain;
        auto object = figureWith(0, 0, 99, {});
        focus(object);
        auto& w = window();
        const int saved = w.visibleSubGroupLabel;
        w.visibleSubGroupLabel = 1;
        w.refreshSettings();
        const auto labels = [&] {
            int count = 0;
            for (const auto& row : w.panels.at(0)->itemControls)
                count += row->getItem() == nullptr;
            return count;
        };
        ASSERT_EQ(labels(), 2);
        const size_t rows = w.panels.at(0)->itemControls.size();
        const int height = w.panelsHeight;
        chooseOption({L"オプション"}, L"サブグループ項目を表示");
        EXPECT_EQ(w.visibleSubGroupLabel, 0);
        EXPECT_EQ(labels(), 0);
        EXPECT_EQ(w.panels.at(0)->itemControls.size(), rows - 2);
        EXPECT_LT(w.panelsHeight, height);
        EXPECT_NE(savedSettings().find("VisibleSubGroupLabel=0"), std::string::npos);
        chooseOption({L"オプション"}, L"サブグループ項目を表示");
        EXPECT_EQ(w.visibleSubGroupLabel, 1);
        EXPECT_EQ(labels(), 2);
        EXPECT_EQ(w.panelsHeight, height);
        w.visibleSubGroupLabel = saved;
        w.refreshSettings();
    });
}

TEST(SettingOptions, TheSliderDialogStoresBothValuesOnOkRefusesOutOfRangeAndCancelKeepsThem) {
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {});
        focus(object);
        auto& w = window();
        const int savedMode = w.sliderMoveMode, savedRatio = w.sliderMoveRatio;
        w.sliderMoveMode = 1;
        w.sliderMoveRatio = 100;
        // Each answer: the basis chosen by a key on the list, the sensitivity typed, then OK (or cancel).
        struct Row {
            const char* ratio;
            bool ok, refused;
            int mode, expectedRatio;
        } rows[] = {
            {"0", true, true, 1, 100},    // below the range: refused, the dialog stays and is cancelled
            {"1001", true, true, 1, 100}, // above it
            {"250", false, false, 1, 100}, // cancel keeps both
            {"250", true, false, 2, 250},  // OK stores both
        };
        for (const Row& row : rows) {
            int shown = 0;
            bool stayed = false;
            Platform::setDialogHook([&](Platform::WindowHandle dialog) {
                ++shown;
                QWidget* widget = Platform::windowWidget(dialog);
                EXPECT_EQ(widget->windowTitle().toStdWString(), L"スライダーの移動量の設定");
                auto* basis = widget->findChild<QComboBox*>();
                auto* ratio = widget->findChild<QLineEdit*>();
                ASSERT_NE(basis, nullptr);
                ASSERT_NE(ratio, nullptr);
                EXPECT_EQ(basis->currentIndex(), 1);
                EXPECT_EQ(ratio->text(), QStringLiteral("100"));
                basis->setFocus();
                QTest::keyClick(basis, Qt::Key_Down);
                ratio->setFocus();
                ratio->selectAll();
                QTest::keyClicks(ratio, QString::fromLatin1(row.ratio));
                if (!row.ok)
                    return; // left open: cancelled
                Window::ToolTips::hide();
                Platform::clickControl(Platform::dialogControl(dialog, Dialog::DialogTemplate::OkId));
                QApplication::processEvents();
                stayed = Platform::isDialog(dialog);
                if (row.refused) {
                    EXPECT_EQ(Window::ToolTips::text(), L"値が不正です (1 - 1000)");
                }
            });
            chooseOption({L"オプション"}, L"スライダーの移動量の設定");
            Platform::setDialogHook(nullptr);
            EXPECT_EQ(shown, 1) << row.ratio;
            if (row.refused) {
                EXPECT_TRUE(stayed) << row.ratio; // a refused value keeps the dialog open
            }
            EXPECT_EQ(w.sliderMoveMode, row.mode) << row.ratio;
            EXPECT_EQ(w.sliderMoveRatio, row.expectedRatio) << row.ratio;
        }
        const std::string text = savedSettings();
        EXPECT_NE(text.find("SliderMoveMode=2"), std::string::npos);
        EXPECT_NE(text.find("SliderMoveRatio=250"), std::string::npos);
        w.sliderMoveMode = savedMode;
        w.sliderMoveRatio = savedRatio;
    });
}

} // namespace
