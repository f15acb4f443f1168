#pragma once
// The dialog that makes an effect preset: its name, its folder, whether it holds the filter effects
// after the effect, and the items it holds (a tick per item; the rows of the following effects show
// only while they are included). The ticks edit a copy of the caller's targets, written back with
// the other fields on OK; Cancel leaves everything as it was. UI thread only; modal.

#include "effect/effect_preset_target.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/list_view_item.h"

#include <string>
#include <vector>

namespace Dialog {

class DialogItemListBox;

class EffectPresetDialog : public DialogTemplate {
public:
    // A row: one item of one target of the working copy.
    class EffectPresetItem : public DialogItemListViewBase::Item {
    public:
        EffectPresetItem(Effect::EffectPresetTarget& target, Effect::EffectPresetTarget::Item& item)
            : target(&target), item(&item) {}
        std::wstring getText(int column) override;
        void beginEdit(int, DialogItem&) override {}
        void endEdit(int, DialogItem&) override {}
        void setChecked(bool checked) override { item->included = checked; }
        bool isChecked() override { return item->included; }

        Effect::EffectPresetTarget* target;
        Effect::EffectPresetTarget::Item* item;
    };

    // True on OK, with name, folder, includeFollowing and targets written back.
    bool show(const std::wstring& dialogTitle, std::wstring& name, std::wstring& folder, bool& includeFollowing,
              Effect::EffectPresetTargetList& targets, const std::vector<std::wstring>& folders);

    bool procMessage(Platform::WindowHandle window, uint32_t message, Platform::WPARAM wparam,
                     Platform::LPARAM lparam) override;

    DialogItemListView<EffectPresetItem>* list = nullptr;
    DialogItemListBox* range = nullptr;

private:
    // The rows for the range: every target's items, or the effect's own only.
    void makeRows(bool following);

    Effect::EffectPresetTargetList working_;
    std::wstring title_;
};

// Installs Effect::presetDialog.
void installEffectPresetDialog();

} // namespace Dialog
