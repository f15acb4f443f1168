#pragma once
// The time-control window as a user meets it: a figure whose X/Y/Z take a time-controlled movement,
// the window bound through the number editor's time-control icon, input sent to the main window.

#include "tests/ui/setting/setting_fixture.h"
#include "tests/ui/setting/setting_input.h"

#include "effect/effect_item_number.h"
#include "ui/panels/time_curve_control.h"
#include "ui/panels/time_setting_component.h"

#include <QPoint>

#include <memory>
#include <string>
#include <vector>

namespace Component {
class EffectItemNumberControl;
}

namespace TimeTest {

Component::EffectTimeSettingComponent& window();
Component::EffectTimeSettingControl& editor();

// The number item of the figure's drawing effect (its second effect) with that label.
Effect::EffectItemNumber& numberOf(const Edit::Object& object, const wchar_t* label);

struct Xyz {
    std::shared_ptr<Edit::Object> object;
    Effect::EffectItemNumber* x = nullptr;
    Effect::EffectItemNumber* y = nullptr;
    Effect::EffectItemNumber* z = nullptr;
};
// A focused figure on layer 0 (frames 0 .. 99) whose X/Y/Z are a linked group moving by
// "直線移動(時間制御)", set in one section (not an undo step).
Xyz linkedTimeControlled();
// The number editor of the item's row in the object setting window.
Component::EffectItemNumberControl& numberRow(const std::shared_ptr<Edit::Object>& object,
                                              Effect::EffectItemNumber& item);
// A click on the time-control icon of the item's row in the object setting window.
void clickTimeIcon(const std::shared_ptr<Edit::Object>& object, Effect::EffectItemNumber& item);

// Main window point of curve coordinates (x, y) in the editor, rounded to the nearest pixel.
QPoint plotPoint(double x, double y);
// A left press at from, a move holding the button to to, and the release there.
void dragFrom(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The editor's context menu at a main window point, choosing the item with that caption.
void chooseEditorMenu(QPoint at, const wchar_t* caption);
// The item with that caption anywhere in the menu or its submenus; -1 when none.
int findItemId(Platform::MenuHandle menu, const std::wstring& caption);
// The popup menu a left click at a point opens, choosing caption in it; false when none opened.
bool clickAndChoose(QPoint at, const wchar_t* caption);

} // namespace TimeTest
