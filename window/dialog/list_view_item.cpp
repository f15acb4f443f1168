/*
 * Implements a report-style list view field for code-built dialogs. Each row stores a raw pointer
 * to an Item as its list parameter, and the control asks that Item for cell text. A column may own
 * a hidden editor field that is moved over a clicked cell; the edit ends (the editor submits and
 * the item takes the value) on focus loss, scrolling, clicks, column clicks and dialog submit.
 * Reorderable lists drag rows by swapping parameters, check boxes mirror each Item's isChecked,
 * and column clicks sort through the single static callback slot. ListViewDialog builds such a
 * field from plain text columns.
 */
#include "window/dialog/list_view_item.h"

#include "core/exception.h"
#include "core/translate_service.h"
#include "core/text.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "platform/window/list_view.h"

#include <algorithm>

namespace System {

namespace {

// A function-local static, so the slot exists on first use and holds one callable at a time; set
// replaces any earlier one.
StaticCallback::Callable& slot() {
    static StaticCallback::Callable callable;
    return callable;
}

} // namespace

void StaticCallback::set(Callable callable) { slot() = std::move(callable); }

void StaticCallback::clear() { slot() = nullptr; }

int StaticCallback::callbackStatic(int64_t a, int64_t b, int64_t parameter) {
    if (!slot())
        throw makeException("System::StaticCallback<int,__int64,__int64,__int64>::callbackStatic", "no callback.");
    return slot()(a, b, parameter);
}

} // namespace System

namespace Dialog {

namespace {

constexpr const char* Place = "Dialog::DialogItemListViewBase";

std::string place(const char* operation) { return std::string(Place) + "::" + operation; }

} // namespace

DialogItemListViewBase::DialogItemListViewBase(int listHeight, bool canReorder) : reorderable(canReorder) {
    height = listHeight;
}

DialogItemListViewBase::~DialogItemListViewBase() = default;

// The column takes ownership of the editor; a null editor makes the column read-only.
void DialogItemListViewBase::addColumn(const wchar_t* columnTitle, int columnWidth, std::unique_ptr<DialogItem> editor) {
    Column column;
    column.title = columnTitle;
    column.width = columnWidth;
    column.editor = std::move(editor);
    columns.push_back(std::move(column));
}

void DialogItemListViewBase::create(Platform::WindowHandle parent, int x, int y, int w, int h) {
    control = createControl(parent, L"SysListView32", Platform::WS_BORDER | Platform::LVS_REPORT, L"", 0, x, y, w, h);
    // Check boxes are switched on before rows are inserted, so that createListViewItem can set
    // their state images.
    Platform::listViewSetCheckBoxes(control, checkBoxes);
    // The list asks for text on demand: the row parameter is cast back to an Item, and a zero
    // parameter gives empty text.
    Platform::listViewSetTextSource(control, [](Platform::LPARAM value, int column) {
        auto* row = reinterpret_cast<Item*>(value);
        return row ? row->getText(column) : std::wstring();
    });
    subclass.registerProc(control, [this](Window::Subclass&, Platform::WindowHandle list, uint32_t message,
                                          Platform::WPARAM wparam, Platform::LPARAM lparam) {
        return handleMessage(list, message, wparam, lparam);
    });
    for (Column& column : columns) {
        if (!Platform::listViewInsertColumn(control, Translate::dialogText(column.title ? column.title : L""),
                                            column.width))
            throw System::makeException(place("create").c_str(), "system error.", "ListView_InsertColumn failed.");
        // Editors are children of the list, created with zero size and hidden; startEdit later
        // sizes them to a cell.
        if (column.editor) {
            column.editor->create(control, 0, 0, 0, 0);
            Platform::showControl(column.editor->control, false);
        }
    }
    createListViewItem();
}

void DialogItemListViewBase::createListViewItem() {
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows are inserted in vector order, and only raw pointers go into the list, so the rows
        // vector keeps ownership while the control exists.
        int row = Platform::listViewInsertItem(control, static_cast<int>(i), reinterpret_cast<Platform::LPARAM>(rows[i].get()));
        if (row < 0)
            throw System::makeException(place("createListViewItem").c_str(), "system error.", "ListView_InsertItem failed.");
        if (checkBoxes)
            Platform::listViewSetStateImage(control, row, rows[i]->isChecked() ? 2 : 1);
    }
}

// A refusing editor makes submit false, which keeps the dialog open with the edit in progress.
bool DialogItemListViewBase::submit() { return endEditItem(); }

void DialogItemListViewBase::update() { Platform::listViewUpdate(control); }

// Returns true when no edit is running or the column has no editor. On refusal it returns false
// and leaves editRow, editColumn and the visible editor as they are, so callers such as the
// left-click handler drop their action.
bool DialogItemListViewBase::endEditItem() {
    if (editRow < 0 || editColumn < 0)
        return true;
    Column& column = columns[editColumn];
    if (!column.editor) {
        editRow = editColumn = -1;
        return true;
    }
    if (!column.editor->submit())
        return false;
    if (Item* item = getItem(editRow))
        item->endEdit(editColumn, *column.editor);
    Platform::listViewUpdate(control);
    editRow = editColumn = -1;
    Platform::showControl(column.editor->control, false);
    return true;
}

// Both indices are clamped to the last row, and the row moves by swapping neighbours one step at a
// time. From 1 to 3 on A,B,C at rows 1 to 3, the swaps give B,A,C and then B,C,A.
void DialogItemListViewBase::moveItem(int from, int to) {
    int last = Platform::listViewItemCount(control) - 1;
    from = std::min(from, last);
    to = std::min(to, last);
    if (from == to || from < 0 || to < 0)
        return;
    int step = to > from ? 1 : -1;
    for (int i = from; i != to; i += step) {
        Platform::LPARAM a = 0, b = 0;
        if (!Platform::listViewGetItem(control, i, a) || !Platform::listViewGetItem(control, i + step, b))
            throw System::makeException(place("moveItem").c_str(), "system error.", "ListView_GetItem failed.");
        if (!Platform::listViewSetItem(control, i, b) || !Platform::listViewSetItem(control, i + step, a))
            throw System::makeException(place("moveItem").c_str(), "system error.", "ListView_SetItem failed.");
        // State images belong to list rows, not to parameters, so after each swap they are set
        // again from the moved Items.
        if (checkBoxes) {
            auto* first = reinterpret_cast<Item*>(b);
            auto* second = reinterpret_cast<Item*>(a);
            Platform::listViewSetStateImage(control, i, first->isChecked() ? 2 : 1);
            Platform::listViewSetStateImage(control, i + step, second->isChecked() ? 2 : 1);
        }
    }
}

// Finds the row whose parameter equals the pointer, and throws when the item is not in the list.
int DialogItemListViewBase::getItemLine(Item* item) {
    int row = Platform::listViewFindItem(control, reinterpret_cast<Platform::LPARAM>(item));
    if (row < 0)
        throw System::makeException(place("getItemLine").c_str(), "system error.", "ListView_FindItem not found.");
    return row;
}

DialogItemListViewBase::Item* DialogItemListViewBase::getItem(int row) {
    Platform::LPARAM value = 0;
    if (!Platform::listViewGetItem(control, row, value))
        throw System::makeException(place("getItem").c_str(), "system error.", "ListView_GetItem failed.");
    return reinterpret_cast<Item*>(value);
}

// Records the displayed order of Items into order, so callers can still read it after the control
// is gone; once control is 0 this does nothing.
void DialogItemListViewBase::updateItemViewList() {
    if (!control)
        return;
    order.clear();
    int count = Platform::listViewItemCount(control);
    for (int i = 0; i < count; ++i) {
        Platform::LPARAM value = 0;
        if (!Platform::listViewGetItem(control, i, value))
            throw System::makeException(place("updateItemViewList").c_str(), "system error.", "ListView_GetItem failed.");
        order.push_back(reinterpret_cast<Item*>(value));
    }
}

// Requires the column to have an editor, because col.editor is used without a check. beginEdit
// loads the cell's value, then the editor is placed over the cell's label rectangle, shown and
// focused.
void DialogItemListViewBase::startEdit(int row, int column) {
    Column& col = columns[column];
    editRow = row;
    editColumn = column;
    if (Item* item = getItem(row))
        item->beginEdit(column, *col.editor);
    col.editor->update();
    Platform::Rect cell;
    if (!Platform::listViewItemLabelRect(control, row, column, cell))
        throw System::makeException(place("setFocus").c_str(), "system error.", "ListView_GetItemIndexRect failed.");
    Platform::setControlRect(col.editor->control, cell.left, cell.top, cell.width(), cell.height());
    Platform::showControl(col.editor->control, true);
    Platform::setControlFocus(col.editor->control);
}

Platform::LRESULT DialogItemListViewBase::handleMessage(Platform::WindowHandle list, uint32_t message,
                                                        Platform::WPARAM wparam, Platform::LPARAM lparam) {
    using namespace Platform;
    // The coordinates are decoded for every message but only used by the mouse cases.
    Point point{xFromLParam(lparam), yFromLParam(lparam)};
    switch (message) {
    case WM_DESTROY:
        // The order is saved before control is cleared, because updateItemViewList reads the
        // still-existing list.
        updateItemViewList();
        control = 0;
        return defSubclassProc(list, message, wparam, lparam);
    case WM_SETFOCUS:
        // The list never keeps the keyboard focus: the dialog takes it.
        return 0;
    case WM_COMMAND: {
        // The editors' kill-focus notifications reach the list because the list is their parent; a
        // refusal here is ignored and the editor stays shown.
        int code = hiWord(wparam);
        if (code == CBN_KILLFOCUS || code == EN_KILLFOCUS)
            endEditItem();
        return defSubclassProc(list, message, wparam, lparam);
    }
    case WM_MOUSEMOVE: {
        ListViewHit hit = listViewHitTest(list, point);
        if (dragging) {
            Rect client = listViewClientRect(list);
            // Dragging past the top or bottom scrolls by the distance outside the client area, and
            // the second hit test uses the rows' new positions.
            if (point.y < client.top)
                listViewScroll(list, point.y - client.top);
            else if (point.y > client.bottom)
                listViewScroll(list, point.y - client.bottom);
            hit = listViewHitTest(list, point);
            if (hit.row >= 0 && hit.column >= 0 && draggedItem) {
                int current = getItemLine(draggedItem);
                if (current != hit.row) {
                    moveItem(current, hit.row);
                    listViewSetSelected(list, hit.row);
                }
            }
            listViewSetCursor(list, IDC_SIZENS);
            return 0;
        }
        // While not dragging, hovering selects the row and shows a hand cursor wherever a click
        // edits or starts a drag.
        if (hit.row >= 0 && hit.column >= 0) {
            bool clickable = reorderable || columns[hit.column].editor != nullptr;
            listViewSetCursor(list, clickable ? IDC_HAND : IDC_ARROW);
            if (listViewSelected(list) != hit.row)
                listViewSetSelected(list, hit.row);
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        ListViewHit hit = listViewHitTest(list, point);
        // A refused edit swallows the click, so the user stays in the invalid cell.
        if (!endEditItem())
            return 0;
        if (hit.row < 0 || hit.column < 0)
            return 0;
        if (checkBoxes && hit.onCheckBox)
            return 0; // toggled at button up
        if (columns[hit.column].editor) {
            if (hit.row != editRow || hit.column != editColumn) {
                if (!endEditItem())
                    return 0;
                startEdit(hit.row, hit.column);
            }
        } else if (reorderable) {
            // Capture keeps mouse moves coming while the pointer leaves the list; the drag ends
            // when capture is lost.
            draggedItem = getItem(hit.row);
            dragging = true;
            setCapture(list);
            listViewSetCursor(list, IDC_SIZENS);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        ListViewHit hit = listViewHitTest(list, point);
        // Without an editor or reordering, a click anywhere in the row toggles its check;
        // otherwise only a click on the box does.
        if (checkBoxes && hit.row >= 0 && hit.column >= 0 &&
            (hit.onCheckBox || (!reorderable && !columns[hit.column].editor))) {
            Item* item = getItem(hit.row);
            item->setChecked(!item->isChecked());
            listViewSetStateImage(list, hit.row, item->isChecked() ? 2 : 1);
        }
        // Releasing capture sends WM_CAPTURECHANGED, which clears dragging.
        if (captureWindow() == list)
            releaseCapture();
        return 0;
    }
    case WM_CAPTURECHANGED:
        dragging = false;
        return 0;
    case WM_RBUTTONDOWN:
        endEditItem();
        return 0;
    case WM_RBUTTONUP: {
        endEditItem();
        if (menu.commands.empty())
            return 0;
        ListViewHit hit = listViewHitTest(list, point);
        // contextItem is null when the click missed every row; beforeMenu runs after it is set, so
        // it can adapt the menu to that item.
        contextItem = hit.row >= 0 ? getItem(hit.row) : nullptr;
        if (beforeMenu)
            beforeMenu();
        menu.show();
        return 0;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
        // The space bar would toggle a check box behind the row objects' backs.
        if (wparam == VK_SPACE || wparam == L' ')
            return 0;
        return defSubclassProc(list, message, wparam, lparam);
    default:
        return defSubclassProc(list, message, wparam, lparam);
    }
}

bool DialogItemListViewBase::procNotify(const void* data) {
    auto* notification = static_cast<const Platform::ListViewNotify*>(data);
    switch (notification->code) {
    case Platform::LVN_BEGINSCROLL:
        endEditItem();
        break;
    case Platform::LVN_COLUMNCLICK:
        endEditItem();
        if (notification->column >= 0 && notification->column < static_cast<int>(columns.size()))
            sortBy(notification->column);
        break;
    case Platform::LVN_ITEMCHANGED:
        // When the list's shown check differs from the Item, the image is set back from the Item,
        // so the Item's state decides what is shown.
        if (notification->row >= 0 && checkBoxes) {
            Item* item = getItem(notification->row);
            bool shown = Platform::listViewStateImage(control, notification->row) != 1;
            if (shown != item->isChecked())
                Platform::listViewSetStateImage(control, notification->row, item->isChecked() ? 2 : 1);
        }
        break;
    default:
        break;
    }
    // Always returns false, including after the cases it acts on.
    return false;
}

void DialogItemListViewBase::sortBy(int column) {
    bool ascending = columns[column].ascending;
    // The comparator captures column and direction by value. It reduces compareNatural to -1, 0 or
    // 1 and negates that when descending.
    System::StaticCallback::set([column, ascending](int64_t a, int64_t b, int64_t) {
        auto* first = reinterpret_cast<Item*>(a);
        auto* second = reinterpret_cast<Item*>(b);
        int result = System::compareNatural(first->getText(column), second->getText(column));
        result = result < 0 ? -1 : result > 0 ? 1 : 0;
        return ascending ? result : -result;
    });
    // The destructor clears the slot even when sorting throws, so no stale comparator stays
    // behind.
    struct Clear {
        ~Clear() { System::StaticCallback::clear(); }
    } clear;
    Platform::listViewSortItems(control, [](Platform::LPARAM a, Platform::LPARAM b) {
        return System::StaticCallback::callbackStatic(a, b, 0);
    });
    // Each click on a column reverses the direction of that column's next sort.
    columns[column].ascending = !ascending;
}

// ---- the table dialog --------------------------------------------------------------------------

std::wstring ListViewDialog::ListViewItem::getText(int column) {
    // Columns beyond the row's texts, or negative ones, show as empty.
    return column >= 0 && column < static_cast<int>(texts.size()) ? texts[column] : std::wstring();
}

void ListViewDialog::addColumn(const std::wstring& columnTitle, int columnWidth) {
    columns.push_back({columnTitle, columnWidth});
    // size sums the column widths and becomes both the list's size argument and the dialog's
    // minimum width in show.
    size += columnWidth;
}

bool ListViewDialog::show() {
    auto field = std::make_unique<DialogItemListView<ListViewItem>>(size, false);
    for (const ColumnRecord& column : columns)
        field->addColumn(column.title.c_str(), column.width);
    // Rows are moved into the field and the list is then cleared, so a second show would start
    // with no rows.
    for (auto& row : rows)
        field->rows.push_back(std::make_unique<ListViewItem>(std::move(row)));
    rows.clear();
    // list is a raw pointer; the field itself is owned by items.
    list = addItem(std::move(field));
    return create(size);
}

} // namespace Dialog
