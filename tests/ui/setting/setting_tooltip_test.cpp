// The tip of a number row's movement button in the object setting window, on the program's main
// window: it names the row's movement, no tip covers the movement menu the button opens (not even
// when the pointer rests on the button while the menu is open), once another movement is chosen no
// tip names the old one, and a new value of the movement's setting shows in the tip.

#include "tests/ui/setting/setting_fixture.h"

#include "core/text.h"
#include "edit/edit_hooks.h"
#include "edit/object.h"
#include "effect/effect_base.h"
#include "effect/effect_item_number.h"
#include "platform/window/menu.h"
#include "platform/window/message_loop.h"
#include "tests/support/ui_thread.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"
#include "window/tool_tips.h"
#include "window/window_service.h"

#include <QTest>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

using namespace TimelineTest;
using namespace SettingTest;

Effect::EffectItemNumber& numberX(const Edit::Object& object) {
    for (Effect::EffectItem* item : object.effects.at(1)->items)
        if (item->label == L"X")
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                return *number;
    throw std::runtime_error("no X");
}

Component::EffectItemNumberControl& numberRowX(const std::shared_ptr<Edit::Object>& object) {
    auto& w = window();
    const int index = w.panelIndexOf(object->effects.at(1).get());
    if (index < 0)
        throw std::runtime_error("no panel");
    auto& panel = *w.panels[static_cast<size_t>(index)];
    auto row = Component::EffectSettingPanel::findItemControl(panel, numberX(*object));
    auto* number = dynamic_cast<Component::EffectItemNumberControl*>(row.get());
    if (!number)
        throw std::runtime_error("X has no number editor");
    return *number;
}

// The pointer comes to rest on a window point; the tip's text once it shows, empty when none did.
std::wstring restAt(QPoint at) {
    Window::ToolTips::hide();
    QTest::mouseMove(mainSurface(), at + QPoint(0, 1));
    QTest::mouseMove(mainSurface(), at);
    pump();
    if (!::Test::pumpUntil([] { return Window::ToolTips::visible(); }, 3000))
        return {};
    return Window::ToolTips::text();
}

// A click on the button at a window point; the hook gets the menu it opens and chooses.
bool clickMenuButton(QPoint at, const std::function<int(Platform::MenuHandle)>& choose) {
    bool shown = false;
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        shown = true;
        return choose(menu);
    });
    advanceClickClock();
    QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
    pump();
    Platform::setPopupMenuHook(nullptr);
    advanceClickClock();
    return shown;
}

TEST(SettingToolTip, TheMovementButtonsTipNamesTheMovementAndNeverCoversItsMenu) {
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {});
        focus(object);
        const Window::Rect button = numberRowX(object).labelButton.fullRect;
        // On the text part, left of where an icon square would be.
        const QPoint at(button.x + button.w / 3, button.y + button.h / 2);
        ASSERT_EQ(restAt(at), L"移動無し");

        bool covered = false;
        ASSERT_TRUE(clickMenuButton(at, [&](Platform::MenuHandle menu) {
            covered |= Window::ToolTips::visible();
            // The pointer rests on the button while the menu is open: the hover comes again.
            Platform::sendMessage(Window::WindowService::current()->mainWindow, Platform::WM_MOUSEHOVER, 0,
                                  Platform::makeLParam(at.x(), at.y()));
            covered |= Window::ToolTips::visible();
            return itemId(menu, L"直線移動");
        }));
        EXPECT_FALSE(covered) << "a tip over the movement menu";
        ASSERT_STREQ(numberX(*object).movement->name, L"直線移動");
        EXPECT_FALSE(Window::ToolTips::visible())
            << "a tip naming " << System::toUtf8(Window::ToolTips::text());
        EXPECT_EQ(restAt(at), L"直線移動");
    });
}

// The movement's setting changes through its menu item without the row being built again; the tip
// names the value set, not the one the row was built with.
TEST(SettingToolTip, TheMovementButtonsTipShowsTheMovementsNewSetting) {
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {});
        focus(object);
        const Window::Rect button = numberRowX(object).labelButton.fullRect;
        const QPoint at(button.x + button.w / 3, button.y + button.h / 2);
        ASSERT_TRUE(
            clickMenuButton(at, [](Platform::MenuHandle menu) { return itemId(menu, L"ランダム移動"); }));
        ASSERT_STREQ(numberX(*object).movement->name, L"ランダム移動");
        ASSERT_EQ(restAt(at), L"ランダム移動 : 15");

        auto& dialog = Edit::editHooks().showNumberDialog;
        const auto saved = dialog.function();
        dialog = [](const std::wstring&, const std::wstring&, int& value, int, int) {
            value = 30;
            return true;
        };
        const bool chosen =
            clickMenuButton(at, [](Platform::MenuHandle menu) { return itemId(menu, L"設定 : 15"); });
        dialog = saved;
        ASSERT_TRUE(chosen);
        const auto params = numberX(*object).movementParams();
        ASSERT_FALSE(params.empty());
        ASSERT_EQ(params[0], 30.0);
        // The pointer leaves the button and comes back: a button's tip shows again after an entry.
        QTest::mouseMove(mainSurface(), QPoint(1, 1));
        pump();
        EXPECT_EQ(restAt(at), L"ランダム移動 : 30");
    });
}

} // namespace
