/*
 * Helpers shared by the editor rows. They mark an update section as an item change, place a
 * control inside the row's value area, run the open-file dialog, and build popup and scene menus.
 * They also fill the shared drop-down list box. The row that last opened that list is remembered
 * in a file-level pointer, so dropDownListOpenFor can tell whose list is showing.
 */
#include "ui/setting/item_editor_support.h"

#include "edit/edit_hooks.h"
#include "edit/scene.h"
#include "edit/update_section.h"
#include "ui/setting/item_editor_texts.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_services.h"
#include "window/list_box.h"
#include "window/window_menu.h"

namespace Component {

namespace {

// The row whose drop-down list is open (compared, never followed).
const EffectItemBaseControl* listOwner = nullptr;

} // namespace

void markItemChange(Edit::UpdateSection& section, const EffectItemBaseControl& row) {
    section.objectEvent = true;
    section.timeWindow = true;
    // A row without a setting window leaves the section's target object as it was.
    if (row.settingWindow)
        section.targetObject = row.settingWindow->focusObject;
}

void placeInValueArea(EffectItemBaseControl& row, Window::WindowControl& control, int x, int w) {
    // The value area starts at the left margin (or at the row's edge for a row that shares its line
    // with others and is not the first) and ends one margin before the right edge, 2 pixels above
    // the bottom.
    const int left = row.spanFrom > 0.0f ? 0 : row.marginWidth;
    // With marginWidth 8 in a first row: x 4, w 100 gives left 12, width 100; x 4, w -4 gives left
    // 12, width -12. A negative width has the margin taken off again, which keeps the right
    // margin.
    control.setPlacement(left + x, 0, w > 0 ? w : w - row.marginWidth, -2);
}

std::wstring chooseOpenFile(const std::wstring& current, const wchar_t* filter) {
    std::wstring path = current;
    // A null filter is passed as an empty string. The dialog starts at current and writes the
    // choice back into path; false means it was cancelled.
    if (!Edit::editHooks().showOpenFileDialog(filter ? filter : L"", path))
        return {};
    return path;
}

void showPopupMenu(const std::function<void(Window::BaseMenu& menu)>& fill) {
    Window::PopupMenu menu;
    fill(menu);
    menu.show();
}

void insertSceneSubMenu(Window::BaseMenu& parent, int current, std::optional<int>& chosen) {
    Window::BaseMenu scenes(parent, L"シーン");
    const Edit::EditService& edit = *SettingAccess::editService();
    const auto offered = sceneMenuScenes(edit);
    for (const auto& scene : offered) {
        const int id = scene->id;
        // chosen is captured by reference, so the caller's optional must outlive the menu until
        // the handlers have run.
        auto entry = scenes.insertItem(sceneShownName(edit, id).c_str(), [&chosen, id] { chosen = id; });
        if (id == current)
            entry.check(true);
    }
    // With no scene to offer, the submenu itself is greyed, found by its position in parent.
    if (offered.empty()) {
        int position = parent.findSubMenuPosition(scenes);
        Platform::enableMenuItemByPosition(parent.menu, position, false);
    }
}

void showDropDownList(EffectItemBaseControl& row, Window::WindowControl& under,
                      const std::vector<std::pair<std::wstring, int>>& entries, int current,
                      const std::function<void(int key)>& choose) {
    Window::ListBox::initialize();
    for (const auto& [text, key] : entries) {
        const int chosen = key;
        // Each entry's handler captures its own key by value, so choose gets the chosen entry's
        // key rather than the last one.
        Window::ListBox::addItem(
            text, [choose, chosen] { choose(chosen); }, key == current);
    }
    // Set before show and never cleared here. dropDownListOpenFor therefore also checks that the
    // list is visible, so a row whose list has closed no longer counts.
    listOwner = &row;
    const Window::Rect& r = under.fullRect;
    Window::ListBox::show(under.window, r.x, r.y, r.w, r.h);
}

bool dropDownListOpenFor(const EffectItemBaseControl& row) {
    return listOwner == &row && Window::ListBox::visible();
}

} // namespace Component
