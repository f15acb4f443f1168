// The tip of a number row's movement button in the object setting window, on the program's main
// window: it names the row's movement, no tip covers the movement menu the button opens (not even
// when the pointer rests on the button while the menu is open), and once another movement is chosen
// no tip names the old one.

#include "tests/ui/setting/setting_fixture.h"

#include "core/text.h"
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

TEST(SettingToolTip, TheMovementButtonsTipNamesTheMovementAndNeverCoversItsMenu) {
    runInProgram([] {
        auto object = figureWith(0, 0, 99, {});
        focus(object);
        const Window::Rect button = numberRowX(object).labelButton.fullRect;
        // On the text part, left of where an icon square would be.
        const QPoint at(button.x + button.w / 3, button.y + button.h / 2);
        ASSERT_EQ(restAt(at), L"移動無し");

        bool menuShown = false, covered = false;
        Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
            menuShown = true;
            covered |= Window::ToolTips::visible();
            // The pointer rests on the button while the menu is open: the hover comes again.
            Platform::sendMessage(Window::WindowService::current()->mainWindow, Platform::WM_MOUSEHOVER, 0,
                                  Platform::makeLParam(at.x(), at.y()));
            covered |= Window::ToolTips::visible();
            return itemId(menu, L"直線移動");
        });
        advanceClickClock();
        QTest::mousePress(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(mainSurface(), Qt::LeftButton, Qt::NoModifier, at);
        pump();
        Platform::setPopupMenuHook(nullptr);
        advanceClickClock();
        ASSERT_TRUE(menuShown);
        EXPECT_FALSE(covered) << "a tip over the movement menu";
        ASSERT_STREQ(numberX(*object).movement->name, L"直線移動");
        EXPECT_FALSE(Window::ToolTips::visible())
            << "a tip naming " << System::toUtf8(Window::ToolTips::text());
        EXPECT_EQ(restAt(at), L"直線移動");
    });
}

} // namespace
