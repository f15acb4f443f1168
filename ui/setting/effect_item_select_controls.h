#pragma once
// The editor rows that pick one value out of a list: a plain choice, a choice shown as a button that
// may share its row with other buttons, a figure or file (combo file and figure choice), a font, a
// mask (an entry, an image file or a scene) and a scene.
//
// The list entries go through the setters of the base row, so a choice reaches the same item of every
// selected object with the same effect (each by its own list); files and scenes change the focused
// object only. A stored key its list lacks (only a file can give one) shows as the key's number. The
// wheel over a list button moves the open list's selection, and only while this row's list is open:
// otherwise it scrolls the setting window. UI thread only.

#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "effect/effect_item_select.h"
#include "ui/setting/effect_item_control.h"
#include "window/control/button_control.h"
#include "window/control/text_control.h"

namespace Component {

// A label column and a list button that opens the drop-down list of the item's entries.
template <class T> class EffectItemListControl : public EffectItemControl<T>, public EffectItemSelectBase<T> {
public:
    EffectItemListControl(EffectItemEditContext& context, T& item);
    // The entries in key order, as the list shows them.
    virtual std::vector<std::pair<std::wstring, int>> listEntries() const;
    virtual int currentKey() const = 0;
    void showDropDownList();

    Control::TextButtonWheelControl listButton;
};

class EffectItemSelectControl : public EffectItemListControl<Effect::EffectItemSelect> {
public:
    EffectItemSelectControl(EffectItemEditContext& context, Effect::EffectItemSelect& item);
    void updateValue() override;
    void selectEntry(int key) override;
    int currentKey() const override { return item->selected; }

    Control::TextControl label;
};

class EffectItemSelectButtonControl : public EffectItemControl<Effect::EffectItemSelectButton> {
public:
    EffectItemSelectButtonControl(EffectItemEditContext& context, Effect::EffectItemSelectButton& item);
    void updateValue() override;
    void showChoiceMenu();
    void choose(int key);

    Control::TextButtonControl button;
};

class EffectItemComboFileControl : public EffectItemListControl<Effect::EffectItemComboFile> {
public:
    EffectItemComboFileControl(EffectItemEditContext& context, Effect::EffectItemComboFile& item);
    void updateValue() override;
    void updateFile(const std::wstring& path) override;
    void selectEntry(int key) override;
    int currentKey() const override { return item->index; }

    Control::TextButtonControl label;
};

class EffectItemFontSelectControl : public EffectItemListControl<Effect::EffectItemFontSelect> {
public:
    EffectItemFontSelectControl(EffectItemEditContext& context, Effect::EffectItemFontSelect& item);
    void updateValue() override;
    void selectEntry(int key) override;
    int currentKey() const override { return item->selected; }
    void showFontPopup();

    Control::TextButtonControl label;
};

class EffectItemMaskSelectControl : public EffectItemListControl<Effect::EffectItemMaskSelect> {
public:
    EffectItemMaskSelectControl(EffectItemEditContext& context, Effect::EffectItemMaskSelect& item);
    void updateValue() override;
    void updateFile(const std::wstring& path) override;
    void selectEntry(int key) override;
    int currentKey() const override { return item->index; }
    void showMaskMenu();
    void chooseScene(int id);
    // The linked check row is shown exactly while a scene is the mask; a change of that asks the
    // section (when given) to rebuild the panels.
    void updateLinkedItem(Edit::UpdateSection* section);

    Control::TextButtonControl label;
};

class EffectItemSceneControl : public EffectItemControl<Effect::EffectItemScene> {
public:
    EffectItemSceneControl(EffectItemEditContext& context, Effect::EffectItemScene& item);
    void updateValue() override;
    void showSceneMenu();
    void chooseScene(int id);

    Control::TextButtonControl label;
    Control::TextControl name;
};

} // namespace Component
