// The popups filled from definition lists, on the running program's registry: the movement, font and
// control-switch menus check the entry in use (and the submenu right under the menu that holds it),
// leave hidden entries out and run the choice; the preset menu the window layer shows, and the
// preset dialog its create item opens, whose OK stores the ticks.

#include "tests/ui/timeline/timeline_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/menu/list_view_mouse.h"

#include "core/text.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/builtin_names.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_item_number.h"
#include "effect/effect_preset.h"
#include "effect/effect_service.h"
#include "effect/movement_define.h"
#include "media/direct2d_service.h"
#include "platform/window/dialog_window.h"
#include "platform/window/menu.h"
#include "platform/window/message_box.h"
#include "ui/menu/define_menu.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/window_menu.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QComboBox>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace TimelineTest;

// The label and hidden flag of entries, put back when the test ends.
class KeptEntries {
public:
    // Records the entry's label, order and hide; the destructor writes them back in the order they
    // were kept. When an entry is kept twice, the later snapshot is what remains.
    void keep(Menu::MenuDefineBase* entry) { kept_.push_back({entry, entry->label, entry->order, entry->hide}); }
    ~KeptEntries() {
        for (auto& k : kept_)
            std::tie(k.entry->label, k.entry->order, k.entry->hide) = std::tie(k.label, k.order, k.hide);
    }

private:
    struct Kept {
        Menu::MenuDefineBase* entry;
        std::wstring label;
        int order, hide;
    };
    std::vector<Kept> kept_;
};

// Where an item with that caption sits: its menu and identifier (menu 0 when none), searched through
// the submenus.
struct Found {
    // A menu of 0 marks an item that was not found; id is then -1.
    Platform::MenuHandle menu = 0;
    int id = -1;
};
// Searches depth first in item order. A position with a submenu is searched but never matched by
// its own caption, so only command items are found. The first match returns the menu that directly
// holds it, along with its identifier.
Found findItem(Platform::MenuHandle menu, const std::wstring& caption) {
    for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
        if (Platform::MenuHandle sub = Platform::subMenu(menu, i)) {
            if (Found found = findItem(sub, caption); found.menu)
                return found;
            continue;
        }
        std::wstring text;
        if (Platform::menuItemTextByPosition(menu, i, text) && text == caption)
            return {menu, Platform::menuItemId(menu, i)};
    }
    return {};
}

// The checked items of a menu tree by caption, submenu entries included.
std::vector<std::wstring> checkedCaptions(Platform::MenuHandle menu) {
    // Collects paths joined by a backslash. A checked submenu header is listed on its own, and
    // each checked item below it is listed as header\item. For example, with current under A and
    // header A checked, the result is A and A\name.
    std::vector<std::wstring> checked;
    for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
        std::wstring text;
        // text stays empty when the read fails, and it is still needed as the prefix for a
        // submenu's entries.
        Platform::menuItemTextByPosition(menu, i, text);
        if (Platform::isMenuItemCheckedByPosition(menu, i))
            checked.push_back(text);
        if (Platform::MenuHandle sub = Platform::subMenu(menu, i))
            for (auto& inner : checkedCaptions(sub))
                checked.push_back(text + L"\\" + inner);
    }
    return checked;
}

// Shows the popup as the user meets it and picks the item with that caption.
void pick(Window::PopupMenu& menu, const std::wstring& caption) {
    // Answers the shown popup with the found item's identifier, or with 0 after a failed
    // expectation when the caption is missing. menu.show() runs the chosen item's callback before
    // the hook is cleared.
    Platform::setPopupMenuHook([&](Platform::MenuHandle shown) {
        const Found found = findItem(shown, caption);
        EXPECT_NE(found.menu, 0u) << System::toUtf8(caption);
        return found.menu ? found.id : 0;
    });
    menu.show();
    Platform::setPopupMenuHook(nullptr);
}

Effect::EffectItemNumber& firstNumberItem(Edit::Object& object) {
    for (auto* item : object.effects.front()->items)
        if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
            return *number;
    // A figure without a number item throws instead of failing an assertion.
    throw std::runtime_error("no number item");
}

TEST(DefinitionPopups, TheMovementInUseIsCheckedWithItsSubmenuOneLevelDeepOnly) {
    runInProgram([] {
        auto& registry = *Effect::EffectService::instance();
        auto object = addFigure(0, 0, 99);
        auto& item = firstNumberItem(*object);
        // The movements the item offers; at least five are needed because entries 2, 3 and 4 are
        // used.
        auto movements = registry.getMovementList(item.offeredMovements());
        ASSERT_GE(movements.size(), 5u);
        KeptEntries kept;
        for (auto* movement : movements)
            kept.keep(movement);
        // current is set on the item; sibling shares current's label in every case; hidden is
        // hidden, so it must not appear.
        Effect::MovementDefine *current = movements[2], *sibling = movements[3], *hidden = movements[4];
        item.setMovement(current->movement.get());
        hidden->hide = 1;
        const std::wstring name = current->getLabel(), other = sibling->getLabel();
        // A backslash in a label nests submenus. With no label, only the movement is checked, at
        // the top level. With A, header A and the movement inside it are checked. With A\B,
        // neither A nor B is checked, only the movement.
        const struct {
            const wchar_t* label;
            std::vector<std::wstring> checked;
        } cases[] = {
            {L"", {name}},
            {L"A", {L"A", L"A\\" + name}},
            {L"A\\B", {L"A\\B\\" + name}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(System::toUtf8(c.label));
            // Both get the same label so they land in one submenu, which the comparison of their
            // found menus confirms.
            current->label = c.label;
            sibling->label = c.label;
            Effect::MovementDefine* chosen = nullptr;
            Window::PopupMenu menu;
            Menu::insertMovementMenu(menu, item, [&](Effect::MovementDefine& define) { chosen = &define; });
            EXPECT_EQ(checkedCaptions(menu.menu), c.checked);
            EXPECT_EQ(findItem(menu.menu, hidden->getLabel()).menu, 0u) << "a hidden movement is not offered";
            const Found at = findItem(menu.menu, name);
            ASSERT_NE(at.menu, 0u);
            EXPECT_EQ(at.menu, findItem(menu.menu, other).menu) << "one submenu per path";
            // Choosing sibling by its caption must call back with sibling's definition.
            pick(menu, other);
            EXPECT_EQ(chosen, sibling);
        }
    });
}

TEST(DefinitionPopups, TheFontOfExactlyTheCurrentNameIsChecked) {
    runInProgram([] {
        auto fonts = Media::Direct2DService::Get().getFontMenuList();
        // fonts[1] becomes the current font under label F, and fonts[0] is the one each case
        // picks.
        ASSERT_GE(fonts.size(), 2u);
        KeptEntries kept;
        for (auto* font : fonts) {
            kept.keep(font);
            font->hide = 0;
        }
        Media::FontDefine* current = fonts[1];
        current->label = L"F";
        const std::wstring name = current->name();
        const std::wstring caption = current->getLabel();
        // Only the exact name checks the font and its F header. A trailing space or one character
        // fewer checks nothing, so the match is neither trimmed nor by prefix.
        const struct {
            std::wstring current;
            std::vector<std::wstring> checked;
        } cases[] = {
            {name, {L"F", L"F\\" + caption}},
            {name + L" ", {}},
            {name.substr(0, name.size() - 1), {}},
        };
        for (const auto& c : cases) {
            Window::PopupMenu menu;
            Media::FontDefine* chosen = nullptr;
            Menu::insertFontMenu(menu, [&](Media::FontDefine& define) { chosen = &define; }, c.current);
            EXPECT_EQ(checkedCaptions(menu.menu), c.checked) << System::toUtf8(c.current);
            // The choice callback must fire in every case, whether or not any font was checked.
            pick(menu, fonts[0]->getLabel());
            EXPECT_EQ(chosen, fonts[0]);
        }
    });
}

// A time control stands in a chain the edit model replaces whole: its switch offers the controls of
// its label that fit its media and the choice takes its place. A group control cannot be replaced,
// so its switch offers nothing (a choice there would be refused by the edit model).
TEST(DefinitionPopups, TheControlSwitchOffersTheSameLabelsControlsThatFitItsMedia) {
    runInProgram([] {
        auto& registry = *Effect::EffectService::instance();
        KeptEntries kept;
        // Looks a definition up and keeps it for restoring; each call keeps it again.
        auto define = [&](const wchar_t* name) -> Effect::EffectMenuDefine& {
            Effect::EffectMenuDefine& entry = registry.findEffect(name);
            kept.keep(&entry);
            return entry;
        };
        // Time control (video and audio) shares its label with the audio group control and the scene
        // change, which fit it; camera control keeps another label.
        define(Effect::BuiltinName::TimeControl).label = L"C";
        define(Effect::BuiltinName::GroupAudioControl).label = L"C";
        define(Effect::BuiltinName::SceneChange).label = L"C";
        define(Effect::BuiltinName::GroupControl).label = L"C";
        define(Effect::BuiltinName::CameraControl).label = L"D";
        // Creates an object of that effect on the given layer inside one update section with
        // layerRefresh set. A null result is caught by the ASSERTs.
        auto place = [](const wchar_t* name, int layer) {
            Edit::UpdateSection section(edit());
            section.layerRefresh = true;
            return section.scene().createObject(name, layer, 0, 50);
        };
        {
            auto group = place(Effect::BuiltinName::GroupControl, 1);
            ASSERT_NE(group, nullptr);
            Window::PopupMenu menu;
            Menu::insertControlEffectMenu(menu, group, *group->effects.front());
            EXPECT_EQ(Platform::menuItemCount(menu.menu), 0);
        }
        auto object = place(Effect::BuiltinName::TimeControl, 2);
        ASSERT_NE(object, nullptr);
        Window::PopupMenu menu;
        Menu::insertControlEffectMenu(menu, object, *object->effects.front());
        // There is one top item, the C submenu; camera control, under D, is absent, and all four C
        // entries sit inside the submenu.
        ASSERT_EQ(Platform::menuItemCount(menu.menu), 1);
        const Platform::MenuHandle group = subMenuAt(menu.menu, {L"C"});
        ASSERT_NE(group, 0u);
        const std::wstring timeName = define(Effect::BuiltinName::TimeControl).getLabel();
        const std::wstring audioName = define(Effect::BuiltinName::GroupAudioControl).getLabel();
        EXPECT_GE(itemPosition(group, timeName), 0);
        EXPECT_GE(itemPosition(group, audioName), 0);
        EXPECT_GE(itemPosition(group, define(Effect::BuiltinName::GroupControl).getLabel()), 0);
        EXPECT_GE(itemPosition(group, define(Effect::BuiltinName::SceneChange).getLabel()), 0);
        EXPECT_EQ(Platform::menuItemCount(group), 4) << "camera control is in another group";
        // Header C and the time control inside it are checked, marking the control in use.
        const std::vector<std::wstring> checked = {L"C", L"C\\" + timeName};
        EXPECT_EQ(checkedCaptions(menu.menu), checked);
        // Counted before the choice, so the replacement must add exactly one undo step.
        const size_t steps = undo().getHistory()->steps.size();
        pick(menu, audioName);
        ASSERT_FALSE(object->effects.empty());
        // The object's first effect is now the group audio control, which replaced the time
        // control in place.
        EXPECT_EQ(std::wstring(object->effects.front()->name), Effect::BuiltinName::GroupAudioControl);
        EXPECT_EQ(undo().getHistory()->steps.size(), steps + 1);
    });
}

TEST(PresetMenu, TheShownMenuCreatesAPresetWhoseDialogStoresTheTicksAndThenOffersIt) {
    runInProgram([] {
        auto object = addFigure(0, 0, 99);
        const std::shared_ptr<Effect::EffectBase> effect = object->effects.front();
        auto& define = Effect::EffectService::instance()->findEffect(effect->name);
        // Emptied so every row of the dialog starts ticked; Cleanup puts it back.
        const std::wstring savedExclude = define.presetExclude;
        define.presetExclude.clear();
        // The file a preset named red in folder mine would be saved to, which are the values the
        // hook types.
        const auto file = std::filesystem::path(
            System::toUtf8(Effect::EffectPresetManager::getPresetFilePath(*effect, L"red", L"mine")));
        // Removes the preset file and restores the exclusions when the lambda leaves, including on
        // an early ASSERT return.
        struct Cleanup {
            std::filesystem::path file;
            Effect::EffectDefine& define;
            std::wstring exclude;
            ~Cleanup() {
                std::filesystem::remove(file);
                define.presetExclude = exclude;
            }
        } cleanup{file, define, savedExclude};
        auto targets = Effect::EffectPresetManager::createTargetList(*object, *effect);
        // At least two items are needed, so one can be unticked and another checked for its
        // restored value.
        ASSERT_GE(targets.targets.at(0).items.size(), 2u);
        const std::wstring first = targets.targets[0].items[0].label;

        // No preset yet: only the create item.
        std::vector<std::wstring> shown;
        // Builds a popup hook that records each top-level caption, writing an empty one such as a
        // separator as "-". It then answers with the identifier of choose, searched through
        // submenus, or with 0.
        auto look = [&](const std::wstring& choose) {
            return [&, choose](Platform::MenuHandle menu) {
                shown.clear();
                for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
                    std::wstring text;
                    Platform::menuItemTextByPosition(menu, i, text);
                    shown.push_back(text.empty() ? L"-" : text);
                }
                const Found found = findItem(menu, choose);
                return found.menu ? found.id : 0;
            };
        };
        bool asked = false;
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            asked = true;
            QWidget* dialog = Platform::windowWidget(window);
            // The name box is a direct child line edit; the folder is typed into the combo box's
            // own line edit.
            auto* name = dialog->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
            auto* folder = dialog->findChild<QComboBox*>();
            auto* view = dialog->findChild<QAbstractItemView*>();
            ASSERT_TRUE(name && folder && view);
            name->setFocus();
            QTest::keyClicks(name, QStringLiteral("red"));
            folder->setFocus();
            QTest::keyClicks(folder->lineEdit(), QStringLiteral("mine"));
            // Every row starts ticked; the first is taken out.
            const QModelIndex row0 = view->model()->index(0, 0);
            ASSERT_EQ(view->model()->data(row0, Qt::CheckStateRole).toInt(), Qt::Checked);
            const QRect cell = view->visualRect(row0);
            ListViewMouse::clickViewCell(view, 0, 0);
            EXPECT_EQ(view->model()->data(row0, Qt::CheckStateRole).toInt(), Qt::Unchecked) << cell.left();
            Platform::clickControl(Platform::dialogControl(window, Dialog::DialogTemplate::OkId));
        });
        // Choosing the create item opens the dialog, whose hook types red and mine, unticks row 0
        // and presses OK. The file is therefore written and presetExclude holds the first item's
        // label.
        Platform::setPopupMenuHook(look(L"現在の設定でプリセットを作成"));
        Effect::EffectPresetManager::showPresetMenu(*object, effect, false);
        Platform::setPopupMenuHook(nullptr);
        Platform::setDialogHook(nullptr);
        EXPECT_EQ(shown, std::vector<std::wstring>{L"現在の設定でプリセットを作成"});
        EXPECT_TRUE(asked);
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(define.presetExclude, first) << "OK stores the unticked item";

        // The preset is offered in its folder's submenu, above a separator and the create item, and
        // choosing it applies it in one undo step.
        // An item the preset holds, changed since: choosing the preset brings its value back.
        Effect::EffectItemNumber* held = nullptr;
        // Picks a number item whose label is not the unticked one, so its value is among those the
        // preset holds.
        for (auto* item : effect->items)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item); number && !held && item->label != first)
                held = number;
        ASSERT_NE(held, nullptr);
        // Changed by 5 after the preset was saved; the ASSERT makes sure the change actually took.
        const double saved = held->getUnitValue(0);
        held->setValue(saved + 5, 0);
        ASSERT_NE(held->getUnitValue(0), saved);
        std::vector<std::wstring> boxes;
        // Records every message box and answers it OK; any box shown while the preset is applied
        // fails the boxes check.
        Platform::setMessageBoxHook([&](const Platform::MessageBoxRequest& request) {
            boxes.push_back(request.text);
            return Platform::IDOK;
        });
        // red lies in the mine submenu, so findItem reaches it through recursion while shown
        // records only the top level.
        Platform::setPopupMenuHook(look(L"red"));
        Effect::EffectPresetManager::showPresetMenu(*object, effect, false);
        Platform::setPopupMenuHook(nullptr);
        // Message boxes from here on are answered OK without being recorded.
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
        const std::vector<std::wstring> expected = {L"mine", L"-", L"現在の設定でプリセットを作成"};
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : System::toUtf8(boxes[0]));
        // The preset's saved value must be back on the item.
        EXPECT_EQ(held->getUnitValue(0), saved) << System::toUtf8(held->label);
    });
}

} // namespace
