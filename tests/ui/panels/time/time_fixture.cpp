/*
 * Drives the time-control window the way a user would. linkedTimeControlled builds a figure, links
 * its X/Y/Z group and gives X a time-controlled movement, then focuses the figure. clickTimeIcon
 * finds the item's number row in the object setting window and clicks its icon, which binds the
 * window. plotPoint turns curve coordinates into main window pixels through the editor's
 * screenX/screenY and fullRect. dragFrom and chooseEditorMenu send input there. window() throws
 * when no time-control window exists, so editor() and plotPoint need it open first.
 */
#include "tests/ui/panels/time/time_fixture.h"

#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_base.h"
#include "effect/effect_item.h"
#include "effect/movement.h"
#include "platform/window/menu.h"
#include "ui/setting/effect_item_number_control.h"
#include "ui/setting/effect_setting.h"
#include "ui/setting/setting_component.h"

#include <QTest>

#include <cmath>
#include <stdexcept>

namespace TimeTest {

using namespace TimelineTest;

// Throws instead of returning null, so a test that lacks the window fails with a message rather
// than a crash.
Component::EffectTimeSettingComponent& window() {
    auto* time = Component::EffectTimeSettingComponent::current();
    if (!time)
        throw std::runtime_error("no time-control window");
    return *time;
}

Component::EffectTimeSettingControl& editor() { return *window().editor; }

// effects.at(1) throws when the object has fewer than two effects. The first item with the label
// that is also a number item wins, and other items with the same label are passed over.
Effect::EffectItemNumber& numberOf(const Edit::Object& object, const wchar_t* label) {
    for (Effect::EffectItem* item : object.effects.at(1)->items)
        if (item->label == label)
            if (auto* number = dynamic_cast<Effect::EffectItemNumber*>(item))
                return *number;
    throw std::runtime_error("no such number item");
}

Xyz linkedTimeControlled() {
    Xyz found;
    found.object = SettingTest::figureWith(0, 0, 99, {});
    found.x = &numberOf(*found.object, L"X");
    found.y = &numberOf(*found.object, L"Y");
    found.z = &numberOf(*found.object, L"Z");
    // The tests expect one edit to reach all three items, so anything but a single group of
    // exactly three members is refused here.
    if (!found.x->group || found.x->group->members.size() != 3)
        throw std::runtime_error("X/Y/Z are no group");
    {
        Edit::UpdateSection section(edit());
        section.objectEvent = true;
        section.settingRebuild = true;
        section.targetObject = found.object;
        found.x->group->linked = 1;
        // With no boundaries on a fresh figure, the count passed is 0 + 2 = 2.
        found.x->changeMovement(&Effect::findMovementByName(L"直線移動(時間制御)"),
                                found.object->getBoundaryCount() + 2);
    }
    SettingTest::focus(found.object);
    return found;
}

Component::EffectItemNumberControl& numberRow(const std::shared_ptr<Edit::Object>& object,
                                              Effect::EffectItemNumber& item) {
    auto& setting = SettingTest::window();
    const int index = setting.panelIndexOf(object->effects.at(1).get());
    // A negative index means the effect has no panel in the setting window.
    if (index < 0)
        throw std::runtime_error("no panel");
    auto row = Component::EffectSettingPanel::findItemControl(*setting.panels[static_cast<size_t>(index)], item);
    auto* number = dynamic_cast<Component::EffectItemNumberControl*>(row.get());
    if (!number)
        throw std::runtime_error("no number editor");
    return *number;
}

void clickTimeIcon(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item) {
    // Clicks the icon's centre with integer halves: an icon at x 100, 17 wide, is clicked at x
    // 108.
    const Window::Rect& icon = numberRow(object, item).labelButton.iconControl.area;
    SettingTest::clickAt({icon.x + icon.w / 2, icon.y + icon.h / 2});
}

// lround takes the nearest pixel, with halves away from zero: a screenX of 42.5 lands on 43.
QPoint plotPoint(double x, double y) {
    const auto& e = editor();
    return {e.fullRect.x + static_cast<int>(std::lround(e.screenX(x))),
            e.fullRect.y + static_cast<int>(std::lround(e.screenY(y)))};
}

// A pump after each event lets the program handle it before the next one arrives.
void dragFrom(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers) {
    QWidget* surface = mainSurface();
    advanceClickClock();
    QTest::mouseMove(surface, from);
    pump();
    QTest::mousePress(surface, Qt::LeftButton, modifiers, from);
    pump();
    moveHolding(to, Qt::LeftButton, modifiers);
    pump();
    QTest::mouseRelease(surface, Qt::LeftButton, modifiers, to);
    pump();
    advanceClickClock();
}

// Searches depth-first. Each item's submenu is searched before the next item, and the first
// caption match wins. Callers treat any id not above 0 as missing.
int findItemId(Platform::MenuHandle menu, const std::wstring& caption) {
    for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
        std::wstring text;
        if (Platform::menuItemTextByPosition(menu, i, text) && text == caption)
            return Platform::menuItemId(menu, i);
        if (const Platform::MenuHandle sub = Platform::subMenu(menu, i)) {
            const int id = findItemId(sub, caption);
            if (id > 0)
                return id;
        }
    }
    return -1;
}

// The callback returns 0 when the caption is missing, so the menu closes without a choice after
// the failed expectation.
void chooseEditorMenu(QPoint at, const wchar_t* caption) {
    const std::wstring text = caption;
    contextMenu(at, [&](Platform::MenuHandle menu) {
        const int id = findItemId(menu, text);
        EXPECT_GT(id, 0) << "no item";
        return id > 0 ? id : 0;
    });
}

bool clickAndChoose(QPoint at, const wchar_t* caption) {
    const std::wstring text = caption;
    bool shown = false;
    // The callback captures locals by reference, so it is removed right after the click. A later
    // popup then cannot reach a dead frame or be answered by this caption.
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        shown = true;
        const int id = findItemId(menu, text);
        EXPECT_GT(id, 0) << "no item";
        return id > 0 ? id : 0;
    });
    SettingTest::clickAt(at);
    Platform::setPopupMenuHook(nullptr);
    pump();
    return shown;
}

} // namespace TimeTest
