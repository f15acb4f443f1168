/*
 * Dialog report lists are built as a QTableView (ListWidget) over a flat table model (ListModel)
 * that holds each row's value and state image plus the column titles. Cell texts are not stored:
 * the model asks the owner's text source each time the view paints a cell. Each public function
 * resolves the handle through listOf and returns a neutral value (false, -1, 0 or empty) when it
 * is not a list view. Row changes go through the model's begin/end calls or its dataChanged signal
 * so the view repaints. Header clicks, scroll-bar presses and state-image changes become WM_NOTIFY
 * messages to the parent.
 */
#include "platform/window/list_view.h"

#include "platform/window/dialog_internal.h"
#include "platform/window/input.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <numeric>

namespace Platform {

namespace {

using namespace DialogInternal;

// A flat table: any valid parent index has no rows or columns, so the view never treats a cell as
// a tree node.
class ListModel : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : static_cast<int>(rows.size()); }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(titles.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(rows.size()))
            return {};
        if (role == Qt::DisplayRole)
            return source ? QString::fromStdWString(source(rows[index.row()].value, index.column())) : QString();
        if (role == Qt::CheckStateRole && checkBoxes && index.column() == 0) {
            // Only image 2 shows a tick; 1 (unchecked) and 0 (none) both show an empty box when
            // check boxes are on.
            int image = rows[index.row()].stateImage;
            return image == 2 ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // A section past the titles gets no header text instead of reading out of range.
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < static_cast<int>(titles.size()))
            return QString::fromStdWString(titles[section]);
        return {};
    }
    // The list never toggles a check box itself.
    Qt::ItemFlags flags(const QModelIndex&) const override { return Qt::ItemIsEnabled | Qt::ItemIsSelectable; }

    // value is the owner's lparam that keys the text source; stateImage is 0, 1 or 2 as
    // listViewSetStateImage stores it.
    struct Row {
        LPARAM value;
        int stateImage;
    };
    std::vector<Row> rows;
    std::vector<std::wstring> titles;
    ListViewTextSource source;
    bool checkBoxes = false;

    // Marks every cell changed so the view asks the text source again; with no rows or no columns
    // there is no valid corner index, so nothing is emitted.
    void refresh() {
        if (!rows.empty() && !titles.empty())
            Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(rows.size()) - 1, static_cast<int>(titles.size()) - 1));
    }
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endResetModel;
    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::layoutAboutToBeChanged;
    using QAbstractTableModel::layoutChanged;
};

class ListWidget : public QTableView {
public:
    ListWidget(WindowHandle handle, QWidget* parent) : QTableView(parent), handle(handle) {
        setModel(&model);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setShowGrid(true);
        setWordWrap(false);
        verticalHeader()->hide();
        // Row height is the font's line height plus 6 pixels of padding.
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        // The last column grows to fill the remaining width, so its width can end up larger than
        // the one it was given.
        horizontalHeader()->setStretchLastSection(true);
        horizontalHeader()->setSectionsClickable(true);
        horizontalHeader()->setHighlightSections(false);
        // Lets the viewport receive pointer moves with no button held.
        viewport()->setMouseTracking(true);
        QObject::connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
            notify(LVN_COLUMNCLICK, -1, column);
        });
        QObject::connect(verticalScrollBar(), &QScrollBar::sliderPressed, this,
                         [this] { notify(LVN_BEGINSCROLL, -1, -1); });
    }
    // Nothing is sent for an unknown control or one being destroyed; data lives on the stack, so
    // the parent may read the lparam only during the delivery.
    void notify(int code, int row, int column) {
        ControlEntry* entry = controlOf(handle);
        if (!entry || entry->destroying)
            return;
        ListViewNotify data{handle, entry->id, code, row, column};
        deliverMessage(entry->parent, WM_NOTIFY, static_cast<WPARAM>(entry->id), reinterpret_cast<LPARAM>(&data));
    }

    WindowHandle handle;
    ListModel model;
};

// Returns null for an unknown handle or a control of another class, which every public function
// below checks first.
ListWidget* listOf(WindowHandle list) {
    ControlEntry* entry = controlOf(list);
    return entry && entry->cls == ControlClass::ListView ? static_cast<ListWidget*>(entry->widget.data()) : nullptr;
}

} // namespace

namespace DialogInternal {

QWidget* createListViewWidget(WindowHandle handle, QWidget* parent) { return new ListWidget(handle, parent); }

// Non-view widgets are their own viewport.
QWidget* listViewViewport(QWidget* list) {
    auto* view = qobject_cast<QAbstractItemView*>(list);
    return view ? view->viewport() : list;
}

} // namespace DialogInternal

void listViewSetCheckBoxes(WindowHandle list, bool on) {
    if (ListWidget* w = listOf(list)) {
        w->model.checkBoxes = on;
        // Only the display changes: existing rows keep their state image, and rows inserted later
        // start at 1 when check boxes are on.
        w->model.refresh();
    }
}

void listViewSetTextSource(WindowHandle list, ListViewTextSource source) {
    if (ListWidget* w = listOf(list))
        w->model.source = std::move(source);
}

bool listViewInsertColumn(WindowHandle list, const std::wstring& title, int width) {
    ListWidget* w = listOf(list);
    if (!w)
        return false;
    int column = static_cast<int>(w->model.titles.size());
    w->model.beginInsertColumns(QModelIndex(), column, column);
    w->model.titles.push_back(title);
    w->model.endInsertColumns();
    // A negative width is clamped to 0.
    w->horizontalHeader()->resizeSection(column, std::max(width, 0));
    return true;
}

int listViewColumnCount(WindowHandle list) {
    ListWidget* w = listOf(list);
    return w ? static_cast<int>(w->model.titles.size()) : 0;
}

int listViewInsertItem(WindowHandle list, int index, LPARAM value) {
    ListWidget* w = listOf(list);
    if (!w)
        return -1;
    int count = static_cast<int>(w->model.rows.size());
    // An index below 0 or past the end appends: with 3 rows, index 7 or -1 gives row 3.
    int row = index < 0 || index > count ? count : index;
    w->model.beginInsertRows(QModelIndex(), row, row);
    // New rows start unchecked (1) when check boxes are on, otherwise with no state image (0).
    w->model.rows.insert(w->model.rows.begin() + row, {value, w->model.checkBoxes ? 1 : 0});
    w->model.endInsertRows();
    return row;
}

bool listViewDeleteAllItems(WindowHandle list) {
    ListWidget* w = listOf(list);
    if (!w)
        return false;
    // A model reset drops all rows at once and clears the view's selection.
    w->model.beginResetModel();
    w->model.rows.clear();
    w->model.endResetModel();
    return true;
}

int listViewItemCount(WindowHandle list) {
    ListWidget* w = listOf(list);
    return w ? static_cast<int>(w->model.rows.size()) : 0;
}

bool listViewGetItem(WindowHandle list, int row, LPARAM& value) {
    ListWidget* w = listOf(list);
    if (!w || row < 0 || row >= static_cast<int>(w->model.rows.size()))
        return false;
    value = w->model.rows[row].value;
    return true;
}

bool listViewSetItem(WindowHandle list, int row, LPARAM value) {
    ListWidget* w = listOf(list);
    if (!w || row < 0 || row >= static_cast<int>(w->model.rows.size()))
        return false;
    w->model.rows[row].value = value;
    // The row's texts depend on its value, so the whole table is refreshed.
    w->model.refresh();
    return true;
}

int listViewFindItem(WindowHandle list, LPARAM value) {
    ListWidget* w = listOf(list);
    if (!w)
        return -1;
    // Linear search; with duplicate values the first row wins.
    for (size_t i = 0; i < w->model.rows.size(); ++i)
        if (w->model.rows[i].value == value)
            return static_cast<int>(i);
    return -1;
}

void listViewSetStateImage(WindowHandle list, int row, int image) {
    ListWidget* w = listOf(list);
    if (!w || row < 0 || row >= static_cast<int>(w->model.rows.size()))
        return;
    // Setting the same image again sends no notification.
    if (w->model.rows[row].stateImage == image)
        return;
    w->model.rows[row].stateImage = image;
    w->model.refresh();
    // The parent is notified after the model holds the new image, so it reads the new state back.
    w->notify(LVN_ITEMCHANGED, row, 0);
}

int listViewStateImage(WindowHandle list, int row) {
    ListWidget* w = listOf(list);
    if (!w || row < 0 || row >= static_cast<int>(w->model.rows.size()))
        return 0;
    return w->model.rows[row].stateImage;
}

void listViewUpdate(WindowHandle list) {
    if (ListWidget* w = listOf(list)) {
        w->model.refresh();
        w->viewport()->update();
    }
}

void listViewSetSelected(WindowHandle list, int row) {
    ListWidget* w = listOf(list);
    if (!w)
        return;
    // A negative row clears the selection.
    if (row < 0)
        w->clearSelection();
    else
        w->selectRow(row);
}

int listViewSelected(WindowHandle list) {
    ListWidget* w = listOf(list);
    if (!w)
        return -1;
    // Single selection leaves at most one selected row.
    QModelIndexList rows = w->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

ListViewHit listViewHitTest(WindowHandle list, Point point) {
    ListViewHit hit;
    ListWidget* w = listOf(list);
    if (!w)
        return hit;
    QModelIndex index = w->indexAt(QPoint(point.x, point.y));
    if (!index.isValid())
        return hit;
    hit.row = index.row();
    hit.column = index.column();
    if (w->model.checkBoxes && index.column() == 0) {
        QRect cell = w->visualRect(index);
        // Check-box zone width: indicator width plus two focus-frame margins plus 4; an indicator
        // of 13 with margins of 2 gives 21 pixels from the cell's left edge.
        int box = w->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 2 * w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 4;
        hit.onCheckBox = point.x >= cell.left() && point.x < cell.left() + box;
    }
    return hit;
}

bool listViewScroll(WindowHandle list, int dy) {
    ListWidget* w = listOf(list);
    if (!w)
        return false;
    QScrollBar* bar = w->verticalScrollBar();
    int before = bar->value();
    // The scroll bar clamps the value to its range, so at the top or bottom the value stays the
    // same and the result is false.
    bar->setValue(before + dy);
    return bar->value() != before;
}

bool listViewItemLabelRect(WindowHandle list, int row, int column, Rect& rect) {
    ListWidget* w = listOf(list);
    if (!w || row < 0 || row >= static_cast<int>(w->model.rows.size()) || column < 0 ||
        column >= static_cast<int>(w->model.titles.size()))
        return false;
    QRect r = w->visualRect(w->model.index(row, column));
    if (w->model.checkBoxes && column == 0) {
        // The label starts after the indicator width plus 6 pixels; an indicator of 13 moves the
        // left edge by 19.
        int box = w->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
        r.setLeft(r.left() + box);
    }
    // Converts Qt's width and height into exclusive right and bottom edges.
    rect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return true;
}

void listViewSortItems(WindowHandle list, const std::function<int(LPARAM, LPARAM)>& compare) {
    ListWidget* w = listOf(list);
    if (!w)
        return;
    // The layout signals around the in-place sort make the view remap its rows.
    Q_EMIT w->model.layoutAboutToBeChanged();
    std::stable_sort(w->model.rows.begin(), w->model.rows.end(),
                     [&](const ListModel::Row& a, const ListModel::Row& b) { return compare(a.value, b.value) < 0; });
    Q_EMIT w->model.layoutChanged();
}

void listViewSetCursor(WindowHandle list, int systemCursorId) {
    ListWidget* w = listOf(list);
    // An unknown id gives no cursor, and the viewport's cursor is left unchanged.
    CursorHandle cursor = loadSystemCursor(systemCursorId);
    if (w && cursor)
        w->viewport()->setCursor(*cursorOf(cursor));
}

Rect listViewClientRect(WindowHandle list) {
    ListWidget* w = listOf(list);
    if (!w)
        return {};
    // The viewport's size, which leaves out the header and scroll bars.
    return {0, 0, w->viewport()->width(), w->viewport()->height()};
}

} // namespace Platform
