/*
 * Shows a set of menu definitions as checkable rows: the tick is visibility, the list order is
 * display order, and an editable label column offers a combo box of labels already in use. The
 * rows come from loadDefineItems. The context menu reorders rows one at a time or by label, and
 * can tick or untick all of them. On OK, apply checks that every listed item belongs to this
 * dialog and only then writes each row's position, label and visibility back to its definition.
 */
#include "ui/dialogs/menu_define_dialog.h"

#include "core/exception.h"
#include "platform/window/list_view.h"
#include "window/dialog/dialog_item.h"

#include <algorithm>

namespace Dialog {

MenuDefineDialogBase::Row::Row(Menu::MenuDefineBase& entry)
    : name(entry.getLabel()), label(entry.label), visible(entry.hide == 0), define(&entry) {}

std::wstring MenuDefineDialogBase::Row::getText(int column) {
    if (column == 0)
        return name;
    if (column == 1)
        return label;
    return {};
}

void MenuDefineDialogBase::Row::beginEdit(int column, DialogItem& editor) {
    if (column == 1)
        static_cast<DialogItemComboBox&>(editor).value = label;
}

void MenuDefineDialogBase::Row::endEdit(int column, DialogItem& editor) {
    if (column == 1)
        label = static_cast<DialogItemComboBox&>(editor).value;
}

bool MenuDefineDialogBase::show() {
    auto field = std::make_unique<DialogItemListView<Row>>(640, true);
    field->checkBoxes = true;
    field->addColumn(L"項目(表示順)", 400);
    auto editor = std::make_unique<DialogItemNameFolderComboBox>(nullptr, L"");
    DialogItemListView<Row>* rows = field.get();
    // The labels in use, first occurrence first in the order the rows were made, edits included.
    editor->choiceProvider = [rows](std::vector<std::wstring>& choices) {
        for (const auto& row : rows->rows) {
            const std::wstring& label = static_cast<Row&>(*row).label;
            if (!label.empty() && std::find(choices.begin(), choices.end(), label) == choices.end())
                choices.push_back(label);
        }
    };
    field->addColumn(L"ラベル", 240, std::move(editor));
    loadDefineItems(*field);
    list = addItem(std::move(field));
    auto& menu = list->menu;
    menu.insertItem(L"先頭に移動", [this] { moveToTop(); });
    menu.insertItem(L"最後に移動", [this] { moveToEnd(); });
    menu.insertSeparator();
    menu.insertItem(L"同じラベルの項目を全て先頭に移動", [this] { moveLabelToTop(); });
    menu.insertItem(L"同じラベルの項目を全て最後に移動", [this] { moveLabelToEnd(); });
    menu.insertSeparator();
    menu.insertItem(L"全ての項目をラベルのグループで纏める", [this] { groupByLabel(); });
    menu.insertSeparator();
    menu.insertItem(L"全ての項目の表示を有効にする", [this] { showAll(true); });
    menu.insertItem(L"全ての項目の表示を無効にする", [this] { showAll(false); });
    if (!create(600))
        return false;
    apply();
    return true;
}

// The order is read from the control, which reflects drags and moves that the rows vector does
// not.
std::vector<MenuDefineDialogBase::Row*> MenuDefineDialogBase::shownRows() {
    std::vector<Row*> shown;
    const int count = Platform::listViewItemCount(list->control);
    for (int i = 0; i < count; ++i)
        shown.push_back(static_cast<Row*>(list->getItem(i)));
    return shown;
}

MenuDefineDialogBase::Row* MenuDefineDialogBase::currentRow() { return static_cast<Row*>(list->contextItem); }

void MenuDefineDialogBase::moveToTop() {
    if (Row* row = currentRow())
        list->moveItem(list->getItemLine(row), 0);
}

void MenuDefineDialogBase::moveToEnd() {
    if (Row* row = currentRow())
        list->moveItem(list->getItemLine(row), Platform::listViewItemCount(list->control) - 1);
}

void MenuDefineDialogBase::moveLabelToTop() {
    Row* current = currentRow();
    if (!current)
        return;
    const std::wstring label = current->label;
    int target = 0;
    // The snapshot keeps matching rows in their relative order. Example: X,Y,X,Z with label X
    // becomes X,X,Y,Z.
    for (Row* row : shownRows()) {
        if (row->label == label)
            list->moveItem(list->getItemLine(row), target++);
    }
}

void MenuDefineDialogBase::moveLabelToEnd() {
    Row* current = currentRow();
    if (!current)
        return;
    const std::wstring label = current->label;
    auto rows = shownRows();
    int target = static_cast<int>(rows.size());
    // Walking backwards fills the end slots from the last one. Example: X,Y,X,Z with label X
    // becomes Y,Z,X,X.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if ((*it)->label == label)
            list->moveItem(list->getItemLine(*it), --target);
    }
}

void MenuDefineDialogBase::groupByLabel() {
    auto rows = shownRows();
    std::vector<std::wstring> labels;
    // Labels are gathered in first-seen order, the empty label included. Example: A,B,A,C,B
    // becomes A,A,B,B,C.
    for (Row* row : rows) {
        if (std::find(labels.begin(), labels.end(), row->label) == labels.end())
            labels.push_back(row->label);
    }
    int target = 0;
    for (const std::wstring& label : labels) {
        for (Row* row : rows) {
            if (row->label == label)
                list->moveItem(list->getItemLine(row), target++);
        }
    }
}

void MenuDefineDialogBase::showAll(bool visible) {
    const int count = Platform::listViewItemCount(list->control);
    for (int i = 0; i < count; ++i) {
        // Both the row and the control's check image are set, so the two stay in step.
        list->getItem(i)->setChecked(visible);
        Platform::listViewSetStateImage(list->control, i, visible ? 2 : 1);
    }
}

void MenuDefineDialogBase::apply() {
    // The list wrote its shown order when its control went.
    for (size_t i = 0; i < list->order.size(); ++i) {
        // Every item is checked before any definition is written, so a bad item leaves all
        // definitions unchanged.
        if (!isOwnRow(*list->order[i]))
            throw System::makeException("Dialog::MenuDefineDialog::getItemViewList", "invalid item class.");
    }
    for (size_t i = 0; i < list->order.size(); ++i) {
        auto* row = static_cast<Row*>(list->order[i]);
        // Order is the 0-based position in the final list.
        row->define->order = static_cast<int>(i);
        row->define->label = row->label;
        row->define->hide = row->visible ? 0 : 1;
    }
}

} // namespace Dialog
