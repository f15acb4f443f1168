/*
 * Helpers that drive the text window the way a user does. textObject makes a text object with the
 * create command, then sets its end and text inside one update section and pumps, so the window
 * and timeline see the finished object. editByKey selects that object with a timeline click and
 * sends Ctrl+E; key sends keys to the main surface. window and textItem throw instead of returning
 * null, so a missing window or text item fails the test at the lookup. findItem and firstItem walk
 * a popup menu depth-first, descending into submenus before the items that follow them.
 */
#include "tests/ui/panels/text/text_fixture.h"

#include "edit/edit_command.h"
#include "edit/object.h"
#include "edit/update_section.h"
#include "effect/effect_item.h"
#include "platform/window/menu.h"
#include "ui/panels/text_effect_item.h"
#include "ui/panels/text_setting_component.h"

#include <QTest>

#include <stdexcept>

namespace TextWindowTest {

using namespace TimelineTest;

Component::EffectTextSettingComponent& window() {
    auto* text = Component::EffectTextSettingComponent::current();
    if (!text)
        throw std::runtime_error("no text window");
    return *text;
}

Effect::EffectItemText& textItem(const std::shared_ptr<Edit::Object>& object) {
    const auto target = Component::findTextEffectItem(object);
    // The lookup result is tested for truth before its item pointer is dereferenced.
    if (!target)
        throw std::runtime_error("no text object");
    return *target.item;
}

std::shared_ptr<Edit::Object> textObject(int layer, int start, int end, const std::wstring& text) {
    auto object = Edit::EditCommand::createObject(edit(), L"テキスト", layer, start);
    if (!object)
        throw std::runtime_error("no object made");
    {
        Edit::UpdateSection section(edit());
        section.layerRefresh = true;
        section.objectEvent = true;
        section.textWindow = true;
        section.targetObject = object;
        object->end = end;
        textItem(object).text = text;
    }
    pump();
    return object;
}

void editByKey(const std::shared_ptr<Edit::Object>& object, int frame, int layer) {
    // The zoom is fixed before the click so that areaPoint turns the frame into a point at a known
    // scale.
    setZoom(10000);
    SettingTest::clickAt(areaPoint(frame, layer));
    // If the click focused some other object, Ctrl+E would edit the wrong target, so the helper
    // stops here.
    if (scene().focusObject != object)
        throw std::runtime_error("the click did not reach the object");
    key(Qt::Key_E, Qt::ControlModifier);
}

void key(Qt::Key code, Qt::KeyboardModifiers modifiers, int times) {
    for (int i = 0; i < times; ++i)
        QTest::keyClick(mainSurface(), code, modifiers);
    // One pump after all the presses, not one per press.
    pump();
}

size_t undoSteps() {
    const auto* history = undo().getHistory();
    // A scene with no history counts as zero steps.
    return history ? history->steps.size() : 0;
}

QPoint fieldPoint() {
    const auto& field = window().edit.fullRect;
    return QPoint(field.x + field.w / 2, field.y + field.h / 2);
}

int findItem(Platform::MenuHandle menu, const std::wstring& caption) {
    for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
        // A submenu entry is never matched itself; a miss inside it moves on to the next sibling.
        if (Platform::MenuHandle sub = Platform::subMenu(menu, i)) {
            // Zero means "not found", so a real identifier of 0 cannot be returned.
            if (int id = findItem(sub, caption))
                return id;
            continue;
        }
        std::wstring text;
        if (Platform::menuItemTextByPosition(menu, i, text) && text == caption)
            return Platform::menuItemId(menu, i);
    }
    return 0;
}

int firstItem(Platform::MenuHandle menu, std::wstring* caption) {
    for (int i = 0, n = Platform::menuItemCount(menu); i < n; ++i) {
        if (Platform::MenuHandle sub = Platform::subMenu(menu, i)) {
            if (int id = firstItem(sub, caption))
                return id;
            continue;
        }
        const int id = Platform::menuItemId(menu, i);
        // Entries whose identifier is not positive are passed over.
        if (id <= 0)
            continue;
        // The caption is read only when asked for, and a failed read leaves it as it was.
        if (caption)
            Platform::menuItemTextByPosition(menu, i, *caption);
        return id;
    }
    return 0;
}

} // namespace TextWindowTest
