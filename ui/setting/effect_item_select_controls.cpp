/*
 * Builds the choice rows of the setting panel. The EffectItemListControl template gives the
 * choice, figure-or-file, font and mask rows a drop-down list; there is also a choice-button row
 * with a popup menu and a scene row. Each row shows its item through updateValue. Each pick opens
 * its own update section, writes through a shared setter or writeItems, then refreshes the row's
 * text. Popup menus only record the pick in a local; the write runs after showPopupMenu returns.
 * The mask row keeps its companion check item's showControl in step with whether a scene is
 * chosen.
 */
#include "ui/setting/effect_item_select_controls.h"

#include "core/singleton.h"
#include "core/translate_service.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "edit/undo_service.h"
#include "edit/update_section.h"
#include "effects/object/input_common.h"
#include "media/direct2d_service.h"
#include "ui/menu/define_menu.h"
#include "ui/setting/item_editor_support.h"
#include "ui/setting/item_editor_texts.h"
#include "ui/setting/setting_component.h"
#include "ui/setting/setting_services.h"
#include "window/list_box.h"
#include "window/tool_tips.h"
#include "window/window_menu.h"

#include <optional>

namespace Component {

// ---- the drop-down list rows

template <class T>
EffectItemListControl<T>::EffectItemListControl(EffectItemEditContext& context, T& listItem)
    : EffectItemControl<T>(context, listItem), listButton(this->children, 0, 0, 0, 0) {
    // The list button takes the value column; the derived rows place their labels in the first
    // labelWidth of the row.
    placeInValueArea(*this, listButton, valueColumn(*this), 0);
    this->listControl = &listButton;
    this->selectItem = &listItem;
    listButton.clickHandler = [this](Control::ButtonControl&) { showDropDownList(); };
    // A notch toward the user moves the open list one row down, away from the user one row up.
    listButton.wheelFilter = [this](Control::TextButtonWheelControl&) { return dropDownListOpenFor(*this); };
    listButton.wheelHandler = [](Control::TextButtonWheelControl&, int delta) {
        Window::ListBox::moveSelection(delta < 0 ? 1 : -1);
    };
}

template <class T> std::vector<std::pair<std::wstring, int>> EffectItemListControl<T>::listEntries() const {
    // Entries follow the list's own order; an item with no list gives an empty vector.
    std::vector<std::pair<std::wstring, int>> entries;
    if (const Effect::SelectSharedList* list = this->item->list)
        for (const auto& [key, text] : list->entries)
            entries.emplace_back(choiceText(list, key), key);
    return entries;
}

template <class T> void EffectItemListControl<T>::showDropDownList() {
    Component::showDropDownList(*this, listButton, listEntries(), currentKey(),
                                [this](int key) { this->selectEntry(key); });
}

// Explicit instantiations: the template's bodies live in this file, so these four item types are
// the ones it is built for.
template class EffectItemListControl<Effect::EffectItemSelect>;
template class EffectItemListControl<Effect::EffectItemComboFile>;
template class EffectItemListControl<Effect::EffectItemFontSelect>;
template class EffectItemListControl<Effect::EffectItemMaskSelect>;

// ---- choice

EffectItemSelectControl::EffectItemSelectControl(EffectItemEditContext& context,
                                                 Effect::EffectItemSelect& select)
    : EffectItemListControl(context, select),
      label(children, 0, 0, 0, 0, Translate::effectText(select.label), 0) {
    placeInValueArea(*this, label, 0, labelWidth);
    updateValue();
}

void EffectItemSelectControl::updateValue() {
    listButton.text = choiceText(item->list, item->selected);
    listButton.procPaint();
}

void EffectItemSelectControl::selectEntry(int key) {
    Edit::UpdateSection section(*SettingAccess::editService());
    setSelectValue(section, key);
    // The row text is refreshed at once from the item just written.
    updateValue();
}

// ---- choice button

EffectItemSelectButtonControl::EffectItemSelectButtonControl(EffectItemEditContext& context,
                                                             Effect::EffectItemSelectButton& select)
    : EffectItemControl(context, select), button(children, 0, 0, 0, 0, 0) {
    spanFrom = select.rowStart;
    spanTo = select.rowEnd;
    placeInValueArea(*this, button, 0, 0);
    button.clickHandler = [this](Control::ButtonControl&) { showChoiceMenu(); };
    updateValue();
}

void EffectItemSelectButtonControl::updateValue() {
    button.text = choiceText(item->list, item->selected);
    button.procPaint();
}

void EffectItemSelectButtonControl::showChoiceMenu() {
    // chosen stays empty when the menu closes with no pick, and then nothing is written.
    std::optional<int> chosen;
    showPopupMenu([&](Window::BaseMenu& menu) {
        if (!item->list)
            return;
        for (const auto& [key, text] : item->list->entries) {
            const int entryKey = key;
            // The key is copied so the menu lambda does not refer to the loop's binding.
            auto entry = menu.insertItem(choiceText(item->list, key).c_str(),
                                         [&chosen, entryKey] { chosen = entryKey; });
            if (key == item->selected)
                entry.check(true);
        }
    });
    // The write runs after the menu is gone, outside the menu's callback.
    if (chosen)
        choose(*chosen);
}

void EffectItemSelectButtonControl::choose(int key) {
    Edit::UpdateSection section(*SettingAccess::editService());
    setSelectButtonValue(section, key);
    updateValue();
}

// ---- figure or file

EffectItemComboFileControl::EffectItemComboFileControl(EffectItemEditContext& context,
                                                       Effect::EffectItemComboFile& combo)
    : EffectItemListControl(context, combo), label(children, 0, 0, 0, 0, 0) {
    label.text = Translate::effectText(combo.label);
    label.toolTipText = Translate::effectText(L"ファイルから選択");
    placeInValueArea(*this, label, 0, labelWidth);
    label.clickHandler = [this](Control::ButtonControl&) {
        // An empty path writes nothing.
        std::wstring path = chooseOpenFile(item->path, item->filter);
        if (!path.empty())
            updateFile(path);
    };
    updateValue();
}

void EffectItemComboFileControl::updateValue() {
    // A negative index means a file is set rather than a list entry, so the file's name is shown.
    listButton.text = item->index >= 0 ? choiceText(item->list, item->index) : Effect::fileNameOf(item->path);
    listButton.procPaint();
}

void EffectItemComboFileControl::updateFile(const std::wstring& path) {
    Edit::UpdateSection section(*SettingAccess::editService());
    // Only propagate is turned off; the other write options keep their defaults.
    WriteOptions focusOnly;
    focusOnly.propagate = false;
    writeItems<Effect::EffectItemComboFile>(
        section,
        [&](Effect::EffectItemComboFile& target) {
            if (!path.empty())
                target.setFilePath(path.c_str());
        },
        focusOnly);
    updateValue();
}

void EffectItemComboFileControl::selectEntry(int key) {
    Edit::UpdateSection section(*SettingAccess::editService());
    setComboFileValue(section, key);
    updateValue();
}

// ---- font

EffectItemFontSelectControl::EffectItemFontSelectControl(EffectItemEditContext& context,
                                                         Effect::EffectItemFontSelect& font)
    : EffectItemListControl(context, font), label(children, 0, 0, 0, 0, 0) {
    label.text = Translate::effectText(font.label);
    placeInValueArea(*this, label, 0, labelWidth);
    label.clickHandler = [this](Control::ButtonControl&) { showFontPopup(); };
    updateValue();
}

void EffectItemFontSelectControl::updateValue() {
    listButton.text = choiceText(item->list, item->selected);
    listButton.procPaint();
}

void EffectItemFontSelectControl::selectEntry(int key) {
    Edit::UpdateSection section(*SettingAccess::editService());
    setFontValue(section, key);
    updateValue();
}

void EffectItemFontSelectControl::showFontPopup() {
    // The current family by its list name; a missing index names no family (nothing checked).
    std::wstring current;
    if (item->list) {
        auto found = item->list->entries.find(item->selected);
        if (found != item->list->entries.end())
            current = found->second;
    }
    std::optional<int> chosen;
    showPopupMenu([&](Window::BaseMenu& menu) {
        Menu::insertFontMenu(
            menu,
            [&](Media::FontDefine& define) {
                // The default font index covers an empty name or no list; find may replace it with
                // the key of the named family.
                int32_t key = Effect::EffectItemFontSelect::getDefaultFontIndex();
                if (!define.name().empty() && item->list)
                    item->list->find(define.name(), key);
                // chosen is set inside the menu callback but used only after showPopupMenu
                // returns.
                chosen = key;
            },
            current);
    });
    if (chosen)
        selectEntry(*chosen);
}

// ---- mask

EffectItemMaskSelectControl::EffectItemMaskSelectControl(EffectItemEditContext& context,
                                                         Effect::EffectItemMaskSelect& mask)
    : EffectItemListControl(context, mask), label(children, 0, 0, 0, 0, 0) {
    label.text = Translate::effectText(mask.label);
    label.toolTipText = Translate::effectText(L"ファイル・シーンから選択");
    placeInValueArea(*this, label, 0, labelWidth);
    label.clickHandler = [this](Control::ButtonControl&) { showMaskMenu(); };
    // The panel is still building its rows: they follow the flag as it is now.
    updateLinkedItem(nullptr);
    updateValue();
}

void EffectItemMaskSelectControl::updateValue() {
    listButton.text = maskDisplayName(*SettingAccess::editService(), *item);
    listButton.procPaint();
}

void EffectItemMaskSelectControl::updateLinkedItem(Edit::UpdateSection* section) {
    auto* linked = dynamic_cast<Effect::EffectItemCheck*>(item->companion);
    if (!linked)
        return;
    // The check is shown only while a scene is picked: a scene of 0 or more gives 1, a negative
    // one gives 0.
    const uint8_t shown = item->scene >= 0 ? 1 : 0;
    // With no change, no rebuild flags are set, so choosing again does not rebuild the panel.
    if (linked->showControl == shown)
        return;
    linked->showControl = shown;
    // Only the constructor passes no section; there the flag alone is set.
    if (section) {
        section->settingRebuild = true;
        section->colorWindow = true;
        section->textWindow = true;
    }
}

void EffectItemMaskSelectControl::selectEntry(int key) {
    Edit::UpdateSection section(*SettingAccess::editService());
    setMaskValue(section, key);
    // This runs after setMaskValue, so the flag follows the scene the write left.
    updateLinkedItem(&section);
    updateValue();
}

void EffectItemMaskSelectControl::updateFile(const std::wstring& path) {
    Edit::UpdateSection section(*SettingAccess::editService());
    WriteOptions focusOnly;
    focusOnly.propagate = false;
    // Besides propagate, notify is off too; updateLinkedItem then sets its own flags on the same
    // section.
    focusOnly.notify = false;
    writeItems<Effect::EffectItemMaskSelect>(
        section,
        [&](Effect::EffectItemMaskSelect& target) {
            if (!path.empty())
                target.setFilePath(path.c_str());
        },
        focusOnly);
    updateLinkedItem(&section);
    updateValue();
}

void EffectItemMaskSelectControl::chooseScene(int id) {
    Edit::UpdateSection section(*SettingAccess::editService());
    WriteOptions focusOnly;
    focusOnly.propagate = false;
    focusOnly.notify = false;
    writeItems<Effect::EffectItemMaskSelect>(
        section, [id](Effect::EffectItemMaskSelect& target) { target.setScene(id); }, focusOnly);
    updateLinkedItem(&section);
    updateValue();
}

void EffectItemMaskSelectControl::showMaskMenu() {
    bool chooseFileNow = false;
    std::optional<int> scene;
    showPopupMenu([&](Window::BaseMenu& menu) {
        // Each entry only records what was picked; the file dialog and the write run after the
        // menu closes.
        menu.insertItem(L"ファイルから選択", [&chooseFileNow] { chooseFileNow = true; });
        menu.insertSeparator();
        insertSceneSubMenu(menu, item->scene, scene);
    });
    if (chooseFileNow) {
        // The dialog here uses the image input filter, whereas the figure-or-file row uses the
        // item's own filter.
        std::wstring path = chooseOpenFile(item->path, Effect::inputFileFilter(Effect::InputFilter::Image));
        if (!path.empty())
            updateFile(path);
    } else if (scene) {
        chooseScene(*scene);
    }
}

// ---- scene

EffectItemSceneControl::EffectItemSceneControl(EffectItemEditContext& context, Effect::EffectItemScene& scene)
    : EffectItemControl(context, scene), label(children, 0, 0, 0, 0, 0), name(children, 0, 0, 0, 0, L"", 0) {
    label.text = Translate::effectText(scene.label);
    placeInValueArea(*this, label, 0, labelWidth);
    placeInValueArea(*this, name, valueColumn(*this), 0);
    label.clickHandler = [this](Control::ButtonControl&) { showSceneMenu(); };
    updateValue();
}

void EffectItemSceneControl::updateValue() {
    name.text = sceneItemText(*SettingAccess::editService(), item->value);
    name.procPaint();
}

void EffectItemSceneControl::showSceneMenu() {
    const auto offered = sceneMenuScenes(*SettingAccess::editService());
    // With no scenes to offer, a tip at the cursor, given 3000, takes the menu's place.
    if (offered.empty()) {
        Window::ToolTips::showAtCursor(L"シーンを追加すると表示されます", 3000);
        return;
    }
    std::optional<int> chosen;
    showPopupMenu([&](Window::BaseMenu& menu) {
        for (const auto& scene : offered) {
            const int id = scene->id;
            auto entry = menu.insertItem(sceneShownName(*SettingAccess::editService(), id).c_str(),
                                         [&chosen, id] { chosen = id; });
            if (id == item->value)
                entry.check(true);
        }
    });
    if (chosen)
        chooseScene(*chosen);
}

void EffectItemSceneControl::chooseScene(int id) {
    Edit::UpdateSection section(*SettingAccess::editService());
    WriteOptions focusOnly;
    focusOnly.propagate = false;
    // Only propagate is turned off; the other write options keep their defaults.
    writeItems<Effect::EffectItemScene>(
        section, [id](Effect::EffectItemScene& target) { target.value = id; }, focusOnly);
    updateValue();
}

} // namespace Component
