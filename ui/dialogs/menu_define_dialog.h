#pragma once
// The menu-order editor: one kind's menu entries in menu order, where the user drags rows, edits
// the submenu label in place and ticks the rows to show. The right-click menu moves the row under
// the cursor to the top or the end, all rows of its label likewise, groups all rows by label, and
// shows or hides them all. OK renumbers the listed entries 0, 1, 2 ... in the shown order and writes
// labels and hidden flags into them (they reach the settings file at shutdown); Cancel changes
// nothing, since the rows hold working copies.
//
// UI thread only; modal. The entries outlive the dialog.

#include "media/menu_define_base.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/list_view_item.h"

#include <string>
#include <vector>

namespace Dialog {

class MenuDefineDialogBase : public DialogTemplate {
public:
    // One row: working copies of the entry's label and visibility.
    class Row : public DialogItemListViewBase::Item {
    public:
        Row(Menu::MenuDefineBase& entry);
        std::wstring getText(int column) override;
        void beginEdit(int column, DialogItem& editor) override;
        void endEdit(int column, DialogItem& editor) override;
        void setChecked(bool checked) override { visible = checked; }
        bool isChecked() override { return visible; }

        std::wstring name;
        std::wstring label;
        bool visible;
        Menu::MenuDefineBase* define;
    };

    explicit MenuDefineDialogBase(const wchar_t* dialogTitle) { title = dialogTitle; }

    // Runs the editor; true on OK.
    bool show();

    // The commands of the right-click menu, on the row it was opened over (none: the moves do nothing).
    void moveToTop();
    void moveToEnd();
    void moveLabelToTop();
    void moveLabelToEnd();
    void groupByLabel();
    void showAll(bool visible);

    DialogItemListView<Row>* list = nullptr;

protected:
    // Adds the kind's rows in menu order.
    virtual void loadDefineItems(DialogItemListView<Row>& rows) = 0;
    // The rows read back in shown order; each must be of the dialog's row class.
    virtual bool isOwnRow(DialogItemListViewBase::Item& row) = 0;

private:
    std::vector<Row*> shownRows();
    Row* currentRow();
    void apply();
};

// The editor over entries of type T.
template <class T>
class MenuDefineDialog : public MenuDefineDialogBase {
public:
    class MenuDefineItem : public Row {
    public:
        explicit MenuDefineItem(T& entry) : Row(entry) {}
    };
    using MenuDefineDialogBase::MenuDefineDialogBase;

protected:
    // One row per entry, in the given order.
    static void addRows(DialogItemListView<Row>& rows, const std::vector<T*>& entries) {
        for (T* entry : entries)
            rows.rows.push_back(std::make_unique<MenuDefineItem>(*entry));
    }
    bool isOwnRow(DialogItemListViewBase::Item& row) override { return dynamic_cast<MenuDefineItem*>(&row); }
};

} // namespace Dialog
