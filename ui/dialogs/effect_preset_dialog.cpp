/*
 * Lets the user name an effect preset, pick its label and choose which items it holds, working on
 * a copy of the caller's targets. Each row points into that copy, so ticking a row writes its
 * item's included flag directly, and OK moves the copy back together with the name, label and
 * range. Cancel throws the copy away. Changing the range combo rebuilds the rows from the copy, so
 * earlier ticks survive the switch.
 */
#include "ui/dialogs/effect_preset_dialog.h"

#include "core/translate_service.h"
#include "effect/effect_preset.h"
#include "platform/window/list_view.h"
#include "window/dialog/dialog_item.h"

namespace Dialog {

std::wstring EffectPresetDialog::EffectPresetItem::getText(int column) {
    // Column 0 shows the item, column 1 the effect it belongs to, so rows of following effects can
    // be told apart.
    if (column == 0)
        return Translate::effectText(item->label);
    if (column == 1)
        return Translate::effectText(target->effectName);
    return {};
}

// Rows hold pointers into working_.targets, which must not be reallocated while rows exist.
// Example: target A (self) with 2 items and B with 3 gives 2 rows when following is false and 5
// when true.
void EffectPresetDialog::makeRows(bool following) {
    list->rows.clear();
    for (auto& target : working_.targets) {
        if (!following && !target.self)
            continue;
        for (auto& item : target.items)
            list->rows.push_back(std::make_unique<EffectPresetItem>(target, item));
    }
}

bool EffectPresetDialog::show(const std::wstring& dialogTitle, std::wstring& name, std::wstring& folder,
                              bool& includeFollowing, Effect::EffectPresetTargetList& targets,
                              const std::vector<std::wstring>& folders) {
    // title_ owns the text so the pointer in title stays valid for the dialog's lifetime.
    title_ = dialogTitle;
    title = title_.c_str();
    working_ = targets;
    auto* nameField = addItem(std::make_unique<DialogItemNameText>(L"プリセット名", name, true));
    auto* folderField = addItem(std::make_unique<DialogItemNameComboBox>(L"ラベル", folder));
    folderField->choices = folders;
    // Index 1 of the range list means the following effects are included, matching the order of
    // the two entries added next.
    range = addItem(std::make_unique<DialogItemListBox>(L"対象範囲", includeFollowing ? 1 : 0));
    range->addItem(L"自身の項目のみ");
    range->addItem(L"自身以降のフィルタ効果を含める");
    auto field = std::make_unique<DialogItemListView<EffectPresetItem>>(480, false);
    field->checkBoxes = true;
    field->addColumn(L"対象項目", 400);
    field->addColumn(L"", 200);
    list = addItem(std::move(field));
    makeRows(includeFollowing);
    note = L"対象項目から外すとプリセット適用時に元の値が維持されます";
    if (!create(640))
        return false;
    name = nameField->value;
    folder = folderField->value;
    includeFollowing = range->selected == 1;
    // The working copy, with its ticks, replaces the caller's targets only on OK.
    targets = std::move(working_);
    return true;
}

bool EffectPresetDialog::procMessage(Platform::WindowHandle, uint32_t message, Platform::WPARAM wparam,
                                     Platform::LPARAM lparam) {
    // Only a selection change in the range combo is handled; every other message is passed over.
    if (message != Platform::WM_COMMAND || !range || !list || !range->control ||
        static_cast<Platform::WindowHandle>(lparam) != range->control ||
        Platform::hiWord(wparam) != Platform::CBN_SELCHANGE)
        return false;
    // The ticks live in the working targets, so the rows are simply made again.
    Platform::listViewDeleteAllItems(list->control);
    // The new range is read from the control itself, and the rows are rebuilt to match it.
    makeRows(Platform::comboGetCurSel(range->control) == 1);
    list->createListViewItem();
    return false;
}

void installEffectPresetDialog() {
    Effect::presetDialog() = [](const std::wstring& dialogTitle, std::wstring& name, std::wstring& folder,
                                bool& includeFollowing, Effect::EffectPresetTargetList& targets,
                                const std::vector<std::wstring>& folders) {
        EffectPresetDialog dialog;
        return dialog.show(dialogTitle, name, folder, includeFollowing, targets, folders);
    };
}

} // namespace Dialog
