// The add-object menu order editor as the user drives it: rows grouped by label through its
// right-click menu, a row unticked, OK; the timeline's right-click popup then follows that order.

#include "tests/ui/timeline/timeline_fixture.h"

#include "edit/object.h"
#include "effect/effect_base.h"
#include "effect/effect_define.h"
#include "effect/effect_preset.h"
#include "effect/effect_service.h"
#include "platform/window/dialog_window.h"
#include "platform/window/list_view.h"
#include "platform/window/window_messages.h"
#include "ui/dialogs/menu_define_dialogs.h"
#include "ui/menu/define_menu.h"
#include "tests/support/ui_thread.h"
#include "tests/ui/menu/list_view_mouse.h"
#include "core/text.h"
#include "effect/effect_item_number.h"
#include "effect/movement_define.h"
#include "effect/movement_params.h"
#include "effect/palette.h"
#include "media/direct2d_service.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <functional>
#include <tuple>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>

namespace {

using namespace TimelineTest;

// Sends a press and then a release of button straight to the list's viewport at p. The point is in
// viewport coordinates and is not taken from a cell, so the test can aim anywhere: a spot inside a
// label for the right-click menu, or the left edge of a row where its tick sits.
void clickList(Platform::WindowHandle list, Platform::Point p, Qt::MouseButton button) {
    auto* view = qobject_cast<QAbstractItemView*>(Platform::windowWidget(list));
    QWidget* viewport = view->viewport();
    // The press names button both as the button that changed and as held. The release names it as
    // changed with nothing held. This is the pair a real click gives, so a view that acts on
    // release sees a whole click.
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(p.x, p.y), viewport->mapToGlobal(QPointF(p.x, p.y)), button,
                     button, Qt::NoModifier);
    QApplication::sendEvent(viewport, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p.x, p.y), viewport->mapToGlobal(QPointF(p.x, p.y)), button,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &up);
}

TEST(MenuOrder, GroupedRowsAndAnUntickedFilterShowInTheTimelinesPopup) {
    runInProgram([] {
        auto& registry = *Effect::EffectService::instance();
        // Saved and Restore put back every definition's label, order and hide when the lambda
        // leaves. This also happens when an ASSERT returns from the lambda early, so later tests
        // see the registry as it was.
        struct Saved {
            Effect::EffectMenuDefine* define;
            std::wstring label;
            int order, hide;
        };
        struct Restore {
            std::vector<Saved> all;
            ~Restore() {
                for (auto& s : all)
                    std::tie(s.define->label, s.define->order, s.define->hide) = std::tie(s.label, s.order, s.hide);
            }
        } restore;
        // Every definition is recorded, not only the five picks, so whatever the dialog's OK
        // rewrites is undone.
        for (auto* define : registry.getDefineList())
            restore.all.push_back({define, define->label, define->order, define->hide});
        std::vector<Effect::EffectMenuDefine*> picks;
        // Takes the first five entries of kind filter in that menu list; the ASSERT below stops
        // the test when there are fewer than five.
        for (auto* define : registry.getEffectMenuList(201, 0, 0))
            if (define->getType() == Effect::KindFilter && picks.size() < 5)
                picks.push_back(define);
        ASSERT_EQ(picks.size(), 5u);
        // Sets labels B, A, B, none, A and orders -10 to -6 in pick order. The hook expects this
        // to put the picks on rows 0 to 4 in that same order.
        const wchar_t* labels[] = {L"B", L"A", L"B", L"", L"A"};
        for (size_t i = 0; i < 5; ++i) {
            picks[i]->label = labels[i];
            picks[i]->order = -10 + static_cast<int>(i);
            picks[i]->hide = 0;
        }
        // The expected order after grouping: each label's rows follow one another in the order the
        // labels first appear. That gives B (picks 0 and 2), then A (picks 1 and 4), then the
        // unlabelled pick 3.
        const std::vector<Effect::EffectMenuDefine*> grouped = {picks[0], picks[2], picks[1], picks[4], picks[3]};
        Dialog::EffectMenuDialog dialog(Dialog::EffectMenuDialog::Title);
        // Runs while dialog.show() holds the modal dialog open. Every click goes to the live list,
        // and the OK at the end closes the dialog so that show() returns.
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            auto* list = dialog.list;
            const auto view = list->control;
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(static_cast<Dialog::MenuDefineDialogBase::Row*>(list->getItem(i))->define, picks[i]);
            Platform::Rect cell;
            ASSERT_TRUE(Platform::listViewItemLabelRect(view, 1, 0, cell));
            // While this hook is set, the right-click menu the list opens is answered with the
            // grouping item's identifier, as if the user had chosen it.
            Platform::setPopupMenuHook([](Platform::MenuHandle menu) {
                return itemId(menu, L"全ての項目をラベルのグループで纏める");
            });
            // Right-clicks row 1, 60 pixels into its label and at half its height.
            clickList(view, {cell.left + 60, cell.top + cell.height() / 2}, Qt::RightButton);
            Platform::setPopupMenuHook(nullptr);
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(static_cast<Dialog::MenuDefineDialogBase::Row*>(list->getItem(i))->define, grouped[i]) << i;
            // Untick the second A.
            ASSERT_TRUE(Platform::listViewItemLabelRect(view, 3, 0, cell));
            // After grouping, row 3 holds picks[4]. An x of 4 lands on the row's left edge, where
            // its tick is, and the state image is then expected to read 1.
            clickList(view, {4, cell.top + cell.height() / 2}, Qt::LeftButton);
            EXPECT_EQ(Platform::listViewStateImage(view, 3), 1);
            // Pressing OK ends the hook's work and lets dialog.show() return true.
            Platform::clickControl(Platform::dialogControl(window, Dialog::DialogTemplate::OkId));
        });
        EXPECT_TRUE(dialog.show());
        Platform::setDialogHook(nullptr);
        // OK writes each row's position into order, 0 to 4 along grouped, and hides only the
        // unticked row 3.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(grouped[i]->order, i);
            EXPECT_EQ(grouped[i]->hide, i == 3 ? 1 : 0);
        }
        setZoom(10000);
        // Opens the timeline's right-click popup at that spot and checks its filter submenu.
        // Groups B and A come in the dialog's order, then the unlabelled pick appears directly
        // under its own label. The callback returns 0, so nothing is chosen.
        contextMenu(areaPoint(400, 3), [&](Platform::MenuHandle menu) {
            const auto filters = subMenuAt(menu, {L"フィルタ効果を追加"});
            EXPECT_EQ(itemPosition(filters, L"B"), 0);
            EXPECT_EQ(itemPosition(filters, L"A"), 1);
            EXPECT_EQ(itemPosition(filters, picks[3]->getLabel()), 2);
            const auto b = subMenuAt(filters, {L"B"});
            EXPECT_EQ(Platform::menuItemCount(b), 2);
            EXPECT_EQ(itemPosition(b, picks[0]->getLabel()), 0);
            EXPECT_EQ(itemPosition(b, picks[2]->getLabel()), 1);
            const auto a = subMenuAt(filters, {L"A"});
            EXPECT_EQ(Platform::menuItemCount(a), 1) << "the unticked filter left the popup";
            EXPECT_EQ(itemPosition(a, picks[1]->getLabel()), 0);
            return 0;
        });
    });
}

} // namespace

namespace {

// Copies a list of derived definition pointers into base pointers, each T* converting on
// construction. This lets the editors table hold lists of different kinds behind one signature.
template <class T>
std::vector<Menu::MenuDefineBase*> entriesOf(const std::vector<T*>& list) {
    return {list.begin(), list.end()};
}

// The other four editors, each opened from the Setting menu: the last row moved to the top through
// the right-click menu, the (then) second row unticked, OK. The kind's list and its popup follow.
TEST(MenuOrder, TheOtherEditorsFromTheSettingMenuReorderAndHideTheirEntries) {
    runInProgram([] {
        auto& registry = *Effect::EffectService::instance();
        // The figure's first effect holds a number item, and the movement popup is built for such
        // an item.
        auto object = addFigure(0, 0, 99);
        Effect::EffectItemNumber* number = nullptr;
        for (auto* item : object->effects.front()->items)
            if (!number)
                number = dynamic_cast<Effect::EffectItemNumber*>(item);
        ASSERT_NE(number, nullptr);
        using Popup = std::function<void(Window::PopupMenu&)>;
        // Each editor has three parts: its caption in the Setting menu, which the hook also
        // expects as the dialog's title; a getter for its kind's list in current order; and a
        // builder for the kind's popup, whose choice callback does nothing.
        const struct {
            const wchar_t* menu;
            std::function<std::vector<Menu::MenuDefineBase*>()> list;
            Popup popup; // null: the kind has no popup of its own
        } editors[] = {
            {L"トラックバー移動メニューの設定", [&] { return entriesOf(registry.getMovementList(nullptr)); },
             [number](Window::PopupMenu& menu) { Menu::insertMovementMenu(menu, *number, [](auto&) {}); }},
            {L"時間制御メニューの設定", [&] { return entriesOf(registry.movementParams.getMenuList()); }, nullptr},
            {L"プリセット色メニューの設定", [&] { return entriesOf(registry.palettes.getPresetColorList()); },
             [](Window::PopupMenu& menu) { Menu::insertPresetColorMenu(menu, [](auto&) {}); }},
            {L"フォントメニューの設定", [] { return entriesOf(Media::Direct2DService::Get().getFontMenuList()); },
             [](Window::PopupMenu& menu) { Menu::insertFontMenu(menu, [](auto&) {}, L""); }},
        };
        auto& windows = *Window::WindowService::current();
        for (const auto& editor : editors) {
            SCOPED_TRACE(System::toUtf8(editor.menu));
            // Read before the dialog opens, in current order; its front and back are the entries
            // the test moves and unticks.
            const auto before = editor.list();
            ASSERT_GE(before.size(), 3u);
            // Destroyed at the end of each pass, including on continue or an early ASSERT return,
            // so each kind is put back before the next one is edited.
            struct Restore {
                std::vector<std::tuple<Menu::MenuDefineBase*, std::wstring, int, int>> all;
                ~Restore() {
                    for (auto& [entry, label, order, hide] : all)
                        std::tie(entry->label, entry->order, entry->hide) = std::tie(label, order, hide);
                }
            } restore;
            for (auto* entry : before)
                restore.all.emplace_back(entry, entry->label, entry->order, entry->hide);
            Menu::MenuDefineBase *last = before.back(), *first = before.front();
            // Directly in the popup, shown, so their places there are plain to see.
            for (auto* entry : {last, first}) {
                entry->label.clear();
                entry->hide = 0;
            }
            // The item's identifier in the main window's submenu at index 3, the Setting menu; 0
            // or less means the caption is missing.
            const int id = itemId(windows.subMenu(3).menu, editor.menu);
            ASSERT_GT(id, 0);
            bool shown = false;
            // Checks that the list shows every entry with last on its final row. It then moves
            // that row to the top through the right-click menu, unticks the row now second (which
            // holds first) and presses OK.
            Platform::setDialogHook([&](Platform::WindowHandle window) {
                shown = true;
                EXPECT_EQ(Platform::windowWidget(window)->windowTitle().toStdWString(), editor.menu);
                auto* view = Platform::windowWidget(window)->findChild<QAbstractItemView*>();
                ASSERT_NE(view, nullptr);
                auto* model = view->model();
                ASSERT_EQ(model->rowCount(), static_cast<int>(before.size()));
                const int end = model->rowCount() - 1;
                EXPECT_EQ(model->data(model->index(end, 0)).toString().toStdWString(), last->getLabel());
                Platform::setPopupMenuHook([](Platform::MenuHandle menu) { return itemId(menu, L"先頭に移動"); });
                ListViewMouse::clickViewCell(view, end, 0, Qt::RightButton);
                Platform::setPopupMenuHook(nullptr);
                EXPECT_EQ(model->data(model->index(0, 0)).toString().toStdWString(), last->getLabel());
                // Row 1 must start ticked, which holds because first was unhidden above.
                ASSERT_EQ(model->data(model->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
                ListViewMouse::clickViewCell(view, 1, 0);
                EXPECT_EQ(model->data(model->index(1, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
                Platform::clickControl(Platform::dialogControl(window, Dialog::DialogTemplate::OkId));
            });
            // The dialog may open only after the chosen command's message is handled, so the loop
            // is pumped until the hook has run, and only then is the hook cleared.
            ASSERT_TRUE(Platform::openAndChooseMenuItem(windows.mainWindow, 3, id));
            EXPECT_TRUE(::Test::pumpUntil([&] { return shown; }));
            Platform::setDialogHook(nullptr);
            const auto after = editor.list();
            ASSERT_EQ(after.size(), before.size());
            // OK saves the moved order into the kind's list, with first hidden and last still
            // shown.
            EXPECT_EQ(after[0], last);
            EXPECT_EQ(after[1], first);
            EXPECT_EQ(first->hide, 1);
            EXPECT_EQ(last->hide, 0);
            // A kind without a popup ends its pass here; restore still runs as the pass ends.
            if (!editor.popup)
                continue;
            Window::PopupMenu popup;
            editor.popup(popup);
            // last, unlabelled and now first in order, sits at the popup's top, while first, now
            // hidden, is missing.
            EXPECT_EQ(itemPosition(popup.menu, last->getLabel()), 0);
            EXPECT_LT(itemPosition(popup.menu, first->getLabel()), 0) << "the unticked entry left the popup";
        }
    });
}

} // namespace

namespace {

// The preset dialog the program installs: a tick given, then Cancel; the effect's exclusions stay.
TEST(PresetDialog, ATickThenCancelChangesNothing) {
    runInProgram([] {
        auto object = addFigure(0, 0, 99);
        auto& effect = *object->effects.front();
        // Its presetExclude decides which rows the preset dialog shows unticked.
        auto& define = Effect::EffectService::instance()->findEffect(effect.name);
        const std::wstring saved = define.presetExclude;
        auto targets = Effect::EffectPresetManager::createTargetList(*object, effect);
        ASSERT_FALSE(targets.targets.empty());
        ASSERT_FALSE(targets.targets[0].items.empty());
        const std::wstring first = targets.targets[0].items[0].label;
        // Excluding the first target item makes row 0 start unticked, which the hook asserts.
        define.presetExclude = first;
        int shown = 0;
        Platform::setDialogHook([&](Platform::WindowHandle window) {
            ++shown;
            // Ticks row 0 with a click 4 pixels into its cell, then leaves with Escape, so the
            // tick must not reach presetExclude.
            auto* view = qobject_cast<QAbstractItemView*>(Platform::windowWidget(window)->findChild<QAbstractItemView*>());
            ASSERT_NE(view, nullptr);
            const QModelIndex row0 = view->model()->index(0, 0);
            ASSERT_EQ(view->model()->data(row0, Qt::CheckStateRole).toInt(), Qt::Unchecked);
            const QRect cell = view->visualRect(row0);
            QWidget* viewport = view->viewport();
            const QPointF at(cell.left() + 4, cell.center().y());
            QMouseEvent down(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &down);
            QMouseEvent up(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(viewport, &up);
            EXPECT_EQ(view->model()->data(row0, Qt::CheckStateRole).toInt(), Qt::Checked);
            Platform::sendDialogKey(window, Platform::VK_ESCAPE);
        });
        // Opens the preset dialog with the hook running inside it. After the cancel, presetExclude
        // must still hold only the first item.
        Effect::EffectPresetManager::createPreset(*object, effect, false);
        Platform::setDialogHook(nullptr);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(define.presetExclude, first);
        // Put back by hand, so this runs only when the lambda reaches its end.
        define.presetExclude = saved;
    });
}

} // namespace
