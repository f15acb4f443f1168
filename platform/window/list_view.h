#pragma once
// The report list of dialogs (a control of class ControlClass::ListView, made by createControl):
// columns with titles and widths, rows that each carry a value (lparam) and show texts supplied on
// demand by the owner, optional check boxes shown from the rows' state images (1 unchecked,
// 2 checked), full-row selection, grid lines. The list never toggles a check box itself: the
// owner does, from the pointer messages its subclass receives. Clicking a column header sends
// WM_NOTIFY (ListViewNotify, LVN_COLUMNCLICK) to the parent's procedure; scrolling sends
// LVN_BEGINSCROLL. UI thread only.

#include "platform/window/dialog_window.h"

#include <functional>
#include <string>

namespace Platform {

inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_COLUMNCLICK = -108;
inline constexpr int LVN_BEGINSCROLL = -180;

// lparam of WM_NOTIFY from a list.
struct ListViewNotify {
    WindowHandle from = 0;
    int id = 0;
    int code = 0;
    int row = -1;
    int column = -1;
};

// The text of a row's cell: (row value, column) → text.
using ListViewTextSource = std::function<std::wstring(LPARAM value, int column)>;

struct ListViewHit {
    int row = -1;
    int column = -1;
    bool onCheckBox = false;
};

void listViewSetCheckBoxes(WindowHandle list, bool on);
void listViewSetTextSource(WindowHandle list, ListViewTextSource source);
// Appends a column; false when the list is not one.
bool listViewInsertColumn(WindowHandle list, const std::wstring& title, int width);
int listViewColumnCount(WindowHandle list);
// Inserts a row at index (past the end appends); returns its index or -1.
int listViewInsertItem(WindowHandle list, int index, LPARAM value);
int listViewItemCount(WindowHandle list);
// Removes every row (ListView_DeleteAllItems); false when the list is not one.
bool listViewDeleteAllItems(WindowHandle list);
// The row's value; false for a row that does not exist.
bool listViewGetItem(WindowHandle list, int row, LPARAM& value);
bool listViewSetItem(WindowHandle list, int row, LPARAM value);
// The row with that value, -1 when none.
int listViewFindItem(WindowHandle list, LPARAM value);
// State image: 1 unchecked, 2 checked, 0 none.
void listViewSetStateImage(WindowHandle list, int row, int image);
int listViewStateImage(WindowHandle list, int row);
// Redraws every row (texts asked again).
void listViewUpdate(WindowHandle list);
void listViewSetSelected(WindowHandle list, int row);
int listViewSelected(WindowHandle list);
// A point in the list's client coordinates.
ListViewHit listViewHitTest(WindowHandle list, Point point);
// Scrolls by pixels; false when it did not move.
bool listViewScroll(WindowHandle list, int dy);
// The cell's text area in the list's client coordinates; false for a cell that does not exist.
bool listViewItemLabelRect(WindowHandle list, int row, int column, Rect& rect);
// Orders the rows by compare(value a, value b) (< 0: a first); stable.
void listViewSortItems(WindowHandle list, const std::function<int(LPARAM, LPARAM)>& compare);
// The cursor shown over the list (a system cursor id).
void listViewSetCursor(WindowHandle list, int systemCursorId);
// The list's client size (its viewport).
Rect listViewClientRect(WindowHandle list);

} // namespace Platform
