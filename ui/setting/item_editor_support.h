#pragma once
// What the editor rows of the colour, list, check, text and file kinds share beyond the base row:
// the services they write through, the marking of a section as a change of the row's item, the
// placing of controls in the row's value area, and the popup and drop-down lists they open. UI
// thread only.

#include "ui/setting/effect_item_control.h"
#include "ui/setting/item_control_factory.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Edit {
class EditService;
class UpdateSection;
} // namespace Edit
namespace Window {
class BaseMenu;
class WindowControl;
} // namespace Window

namespace Component {

// The refresh every item change asks for (object changed, time-control window) and the focused
// object as the section's object.
void markItemChange(Edit::UpdateSection& section, const EffectItemBaseControl& row);

// Places control in the row's value area: x from the area's left edge, width w (w <= 0: up to the
// area's right edge plus w), the area's height.
void placeInValueArea(EffectItemBaseControl& row, Window::WindowControl& control, int x, int w);
// Where the value controls of a row with a label column start.
inline int valueColumn(const EffectItemBaseControl& row) {
    return row.labelWidth + row.marginWidth;
}

// The file the user chose in the open-file dialog starting at current with filter (the system form;
// null for none); empty when the dialog was closed without a choice.
std::wstring chooseOpenFile(const std::wstring& current, const wchar_t* filter);

// Shows a popup menu filled by fill at the pointer; the chosen item's handler runs after it closed.
void showPopupMenu(const std::function<void(Window::BaseMenu& menu)>& fill);

// The submenu "シーン" of the mask and media-source menus: the scenes sceneMenuScenes offers, current
// checked; greyed when there is none. A choice sets chosen (acted on once the menu has closed).
void insertSceneSubMenu(Window::BaseMenu& parent, int current, std::optional<int>& chosen);

// The drop-down list under a control: entries (text, key) in order, the current key selected; a
// choice runs choose(key). The row becomes the list's owner until the list closes.
void showDropDownList(EffectItemBaseControl& row, Window::WindowControl& under,
                      const std::vector<std::pair<std::wstring, int>>& entries, int current,
                      const std::function<void(int key)>& choose);
// Whether the drop-down list is open for row.
bool dropDownListOpenFor(const EffectItemBaseControl& row);

// The factory's maker of editor E for the items of class T.
template <class E, class T> ItemControlMaker editorMaker() {
    return [](Effect::EffectItem& item, EffectSettingPanel&,
              EffectItemEditContext& context) -> Effect::ItemControl {
        return std::make_shared<E>(context, static_cast<T&>(item));
    };
}

} // namespace Component
