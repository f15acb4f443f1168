#pragma once
// The table field of the dialogs: a report list whose rows are objects supplied by the dialog,
// with texts given on demand by the rows, optional check boxes kept in step with the rows (only a
// click on the check box, at button up, toggles one), rows reordered by dragging (the list scrolls
// while a row is dragged past its edges), in-place cell editors that are ordinary dialog fields,
// column sorting by the user's locale (numbers by value, case, width and kana type ignored; a second
// click sorts the other way) and a context menu. When the control goes, order lists the rows as they
// were last shown. Dialog::ListViewDialog is the read-only table dialog built on it. UI thread only.

#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/window_menu.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace System {

// One program-wide slot behind a plain callback: the comparison of a sort while it runs. Calling it
// while the slot is empty throws "no callback." at
// "System::StaticCallback<int,__int64,__int64,__int64>::callbackStatic".
class StaticCallback {
public:
    using Callable = std::function<int(int64_t, int64_t, int64_t)>;
    static void set(Callable callable);
    static void clear();
    static int callbackStatic(int64_t a, int64_t b, int64_t parameter);
};

} // namespace System

namespace Dialog {

class DialogItemListViewBase : public DialogItem {
public:
    // A row of the table.
    class Item {
    public:
        virtual ~Item() = default;
        virtual std::wstring getText(int column) = 0;
        virtual void beginEdit(int column, DialogItem& editor) = 0;
        virtual void endEdit(int column, DialogItem& editor) = 0;
        virtual void setChecked(bool) {}
        virtual bool isChecked() { return false; }
    };

    struct Column {
        const wchar_t* title = nullptr;
        int width = 0;
        std::unique_ptr<DialogItem> editor;
        bool ascending = true;
    };

    DialogItemListViewBase(int height, bool reorderable);
    ~DialogItemListViewBase() override;

    void create(Platform::WindowHandle parent, int x, int y, int width, int height) override;
    // Ends a cell edit first; its result.
    bool submit() override;
    // Redraws every row.
    void update() override;
    bool procNotify(const void* notification) override;

    void addColumn(const wchar_t* title, int columnWidth, std::unique_ptr<DialogItem> editor = nullptr);
    void createListViewItem();
    // Ends the edit of a cell: false (the edit stays) when its editor refuses the value.
    bool endEditItem();
    void moveItem(int from, int to);
    int getItemLine(Item* item);
    Item* getItem(int row);
    void updateItemViewList();

    int editRow = -1;
    int editColumn = -1;
    std::function<void()> beforeMenu;
    Window::PopupMenu menu;
    bool checkBoxes = false;
    bool reorderable;
    bool dragging = false;
    Item* draggedItem = nullptr;
    Item* contextItem = nullptr;
    std::vector<Column> columns;
    std::vector<std::unique_ptr<Item>> rows;
    std::vector<Item*> order;

private:
    Platform::LRESULT handleMessage(Platform::WindowHandle list, uint32_t message, Platform::WPARAM wparam,
                                    Platform::LPARAM lparam);
    void startEdit(int row, int column);
    void sortBy(int column);
};

// The field typed for one row class.
template <class Row>
class DialogItemListView : public DialogItemListViewBase {
public:
    using DialogItemListViewBase::DialogItemListViewBase;
    Row* row(size_t index) { return static_cast<Row*>(rows[index].get()); }
    Row* ordered(size_t index) { return static_cast<Row*>(order[index]); }
};

// The read-only table dialog.
class ListViewDialog : public DialogTemplate {
public:
    class ListViewItem : public DialogItemListViewBase::Item {
    public:
        explicit ListViewItem(std::vector<std::wstring> texts) : texts(std::move(texts)) {}
        std::wstring getText(int column) override;
        void beginEdit(int, DialogItem&) override {}
        void endEdit(int, DialogItem&) override {}
        std::vector<std::wstring> texts;
    };
    struct ColumnRecord {
        std::wstring title;
        int width = 0;
    };

    void addColumn(const std::wstring& columnTitle, int columnWidth);
    // Shows the table; true when closed with OK.
    bool show();

    std::vector<ColumnRecord> columns;
    std::vector<std::vector<std::wstring>> rows;
    int size = 0;
    DialogItemListView<ListViewItem>* list = nullptr;
};

} // namespace Dialog
