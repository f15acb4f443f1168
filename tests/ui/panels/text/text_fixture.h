#pragma once
// The text window as a user meets it, on the timeline's program fixture: a text object made by the
// edit command, chosen on the timeline, edited with keys sent to the main window.

#include "tests/ui/setting/setting_input.h"
#include "tests/ui/timeline/timeline_fixture.h"

#include <QPoint>

#include <memory>
#include <string>

namespace Component {
class EffectTextSettingComponent;
}
namespace Effect {
class EffectItemText;
}

namespace TextWindowTest {

Component::EffectTextSettingComponent& window();
// A text object on layer from start to end holding text (made by the create command, its end and
// text set in one section).
std::shared_ptr<Edit::Object> textObject(int layer, int start, int end, const std::wstring& text);
// The object's text item.
Effect::EffectItemText& textItem(const std::shared_ptr<Edit::Object>& object);
// A click on the object's bar, then Ctrl+E (the Edit menu's "テキストを編集").
void editByKey(const std::shared_ptr<Edit::Object>& object, int frame, int layer);
// A key with modifiers sent to the main window.
void key(Qt::Key code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int times = 1);
// The steps of the current scene's undo history.
size_t undoSteps();
// A main window point in the middle of the edit field.
QPoint fieldPoint();
// The item with an identifier whose caption is caption, searched through the submenus; 0 when none.
int findItem(Platform::MenuHandle menu, const std::wstring& caption);
// The first item with an identifier (not a submenu), searched through the submenus; 0 when none.
int firstItem(Platform::MenuHandle menu, std::wstring* caption = nullptr);

} // namespace TextWindowTest
