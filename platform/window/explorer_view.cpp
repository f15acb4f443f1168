/*
 * Builds the folder browser as a QStackedWidget inside the frame window's widget. The stack holds
 * a details QTreeView and an icon QListView that share one FolderModel, so switching modes keeps
 * the listing and its order. Navigation goes through Impl::open, which brackets the model's open
 * with the owner's callbacks, while browseTo and browseRelative keep the back and forward lists.
 * Sorting and columns are read from and written to the details view's header, whose sort calls
 * reorder the model itself. Geometry comes in device pixels and is scaled to the widget's logical
 * pixels.
 */
#include "platform/window/explorer_view.h"

#include "platform/window/folder_model.h"
#include "platform/window/message_loop.h"

#include <QDir>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTreeView>

#include <cerrno>

namespace Platform {

namespace {

// The folder model's columns: name, size, type, date modified.
const wchar_t* const ColumnKeys[4] = {ExplorerView::NameKey, ExplorerView::SizeKey, ExplorerView::TypeKey,
                                       ExplorerView::DateKey};

// Maps a property key to its model column by exact match. Any other text, including an empty key,
// gives -1, which setSort and setColumns treat as unknown.
int columnOf(const std::wstring& key) {
    for (int i = 0; i < 4; ++i)
        if (key == ColumnKeys[i])
            return i;
    return -1;
}

QColor qcolor(const ColorF& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

} // namespace

// mode 4 is the details view, the stack's first page, matching the stack's start. back and forward
// hold absolute folder paths, with the most recent at the end.
struct ExplorerView::Impl {
    QPointer<QStackedWidget> stack;
    // The shown folder's entries; it follows their changes itself.
    FolderModel* model = nullptr;
    QTreeView* details = nullptr;
    QListView* icons = nullptr;
    int mode = 4;
    int iconSize = 48;
    Rect rect;
    std::vector<QString> back;
    std::vector<QString> forward;
    // Shows folder (an existing folder's absolute path) and tells the owner.
    void open(ExplorerView& view, const QString& folder);
};

// onNavigationComplete fires right after the model's open has cleared the rows and queued the
// read. At that point the new folder's entries are still loading, so callers cannot rely on them
// yet.
void ExplorerView::Impl::open(ExplorerView& view, const QString& folder) {
    if (view.onNavigationPending)
        view.onNavigationPending();
    // The listing starts now, on the model's reader thread.
    model->open(folder);
    if (view.onNavigationComplete)
        view.onNavigationComplete();
}

// Fails with errno EINVAL when the handle has no widget. The stack starts hidden and appears only
// once setRect gives it a non-empty rectangle. The model, both views and their connections are
// children of the stack, so deleting it takes them all.
ExplorerView* ExplorerView::create(WindowHandle parent) {
    QWidget* surface = windowWidget(parent);
    if (!surface) {
        errno = EINVAL;
        return nullptr;
    }
    auto* view = new ExplorerView;
    view->impl_ = new Impl;
    Impl& d = *view->impl_;
    d.stack = new QStackedWidget(surface);
    d.model = new FolderModel(WatchedFileLimit, d.stack);
    d.details = new QTreeView(d.stack);
    d.details->setModel(d.model);
    d.details->setRootIsDecorated(false);
    d.details->setItemsExpandable(false);
    // Every row is one line: the view need not measure each of a large folder's rows.
    d.details->setUniformRowHeights(true);
    d.details->setSortingEnabled(true);
    d.details->setDragEnabled(true);
    d.details->setDragDropMode(QAbstractItemView::DragOnly);
    d.details->setSelectionMode(QAbstractItemView::ExtendedSelection);
    d.details->header()->setSectionsMovable(true);
    d.details->header()->setStretchLastSection(false);
    d.icons = new QListView(d.stack);
    d.icons->setModel(d.model);
    d.icons->setViewMode(QListView::IconMode);
    d.icons->setResizeMode(QListView::Adjust);
    d.icons->setUniformItemSizes(true);
    d.icons->setDragEnabled(true);
    d.icons->setDragDropMode(QAbstractItemView::DragOnly);
    d.icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    d.stack->addWidget(d.details);
    d.stack->addWidget(d.icons);
    d.stack->setFrameShape(QFrame::NoFrame);
    d.stack->hide();
    // Only folders are opened. A double click on a file does nothing here; dragging is the way
    // files leave the view.
    auto open = [view](const QModelIndex& index) {
        if (view->impl_->model->isDir(index))
            view->browseTo(view->impl_->model->filePath(index).toStdWString());
    };
    // The stack is the connection's context object, so both double-click connections end when it
    // is deleted.
    QObject::connect(d.details, &QAbstractItemView::doubleClicked, d.stack, open);
    QObject::connect(d.icons, &QAbstractItemView::doubleClicked, d.stack, open);
    return view;
}

// stack is a QPointer. If the parent window's widget has already deleted it, the pointer is null
// and the stack is not deleted twice.
ExplorerView::~ExplorerView() {
    if (impl_ && impl_->stack)
        delete impl_->stack.data();
    delete impl_;
}

// The rectangle is stored even when it is empty or no stack exists, so rect() returns what was
// asked. Device pixels are divided by the parent's devicePixelRatio: at 1.5, a rectangle at (300,
// 150) sized 600 × 450 becomes (200, 100) sized 400 × 300.
void ExplorerView::setRect(const Rect& r) {
    impl_->rect = r;
    if (!impl_->stack)
        return;
    if (r.width() <= 0 || r.height() <= 0) {
        impl_->stack->hide();
        return;
    }
    qreal scale = impl_->stack->parentWidget() ? impl_->stack->parentWidget()->devicePixelRatioF() : 1.0;
    impl_->stack->setGeometry(static_cast<int>(r.left / scale), static_cast<int>(r.top / scale),
                              static_cast<int>(r.width() / scale), static_cast<int>(r.height() / scale));
    impl_->stack->show();
}

Rect ExplorerView::rect() const { return impl_->rect; }

bool ExplorerView::isShown() const { return impl_->stack && impl_->stack->isVisible(); }

bool ExplorerView::browseTo(const std::wstring& path) {
    QString folder = QString::fromStdWString(path);
    QFileInfo info(folder);
    if (path.empty() || !info.isDir())
        return false;
    // Relative paths resolve against the process's current directory; storing the absolute form
    // keeps history entries independent of it.
    const QString target = info.absoluteFilePath();
    // The first navigation, with no folder yet, records nothing. Reopening the same folder reloads
    // it without touching either list.
    if (const QString from = impl_->model->folder(); !from.isEmpty()) {
        if (from != target) {
            impl_->back.push_back(from);
            impl_->forward.clear();
        }
    }
    impl_->open(*this, target);
    return true;
}

bool ExplorerView::browseRelative(unsigned flags) {
    const QString from = impl_->model->folder();
    // flags must be exactly one of the three values; any combination returns false.
    if (flags == NavigateParent) {
        QDir parent(from);
        // At the file system root cdUp fails, so the parent navigation returns false there.
        if (from.isEmpty() || !parent.cdUp())
            return false;
        // Going to the parent goes through browseTo. It is therefore recorded in the back list and
        // empties the forward list like any other navigation.
        return browseTo(parent.absolutePath().toStdWString());
    }
    if (flags != NavigateBack && flags != NavigateForward)
        return false;
    std::vector<QString>& source = flags == NavigateBack ? impl_->back : impl_->forward;
    std::vector<QString>& other = flags == NavigateBack ? impl_->forward : impl_->back;
    // A folder removed since it was left is passed over.
    while (!source.empty()) {
        const QString folder = source.back();
        // A passed-over folder is popped and lost for good, so a later step in the other direction
        // cannot come back to it.
        source.pop_back();
        if (!QFileInfo(folder).isDir())
            continue;
        // Before any folder was shown, from is empty and nothing is pushed onto the opposite list.
        if (!from.isEmpty())
            other.push_back(from);
        impl_->open(*this, folder);
        return true;
    }
    return false;
}

bool ExplorerView::browseToDesktop() {
    // A Desktop location that is not an existing folder falls back to the home folder; browseTo
    // then refuses only when even that is no folder.
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    return browseTo(desktop.toStdWString());
}

std::wstring ExplorerView::currentPath() const { return impl_->model->folder().toStdWString(); }

int ExplorerView::viewMode() const { return impl_->mode; }

int ExplorerView::iconSize() const { return impl_->iconSize; }

// Mode 4 shows the details tree; mode 3 shows the list view in list mode, and every other mode
// shows the icon grid. An icon size of 0 or less becomes 48. The icon view's size is set even in
// details mode, so it applies once the mode changes.
void ExplorerView::setViewMode(int mode, int size) {
    impl_->mode = mode;
    impl_->iconSize = size > 0 ? size : 48;
    impl_->icons->setIconSize(QSize(impl_->iconSize, impl_->iconSize));
    impl_->icons->setViewMode(mode == 3 ? QListView::ListMode : QListView::IconMode);
    impl_->stack->setCurrentWidget(mode == 4 ? static_cast<QWidget*>(impl_->details) : impl_->icons);
}

// Reports no column when the sort indicator is hidden, which setSort does for unknown keys, even
// though the rows stay in name order.
std::wstring ExplorerView::sortColumn() const {
    QHeaderView* header = impl_->details->header();
    int column = header->sortIndicatorSection();
    return column >= 0 && column < 4 && header->isSortIndicatorShown() ? ColumnKeys[column] : std::wstring();
}

// Gives 1 or -1 even when no sort column is shown.
int ExplorerView::sortDirection() const {
    return impl_->details->header()->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : -1;
}

// Any negative direction sorts descending; zero and positive directions sort ascending.
void ExplorerView::setSort(const std::wstring& key, int direction) {
    int column = columnOf(key);
    QHeaderView* header = impl_->details->header();
    if (column < 0) {
        // Unsorted, the entries would come in the order the file system lists them.
        impl_->details->sortByColumn(0, Qt::AscendingOrder);
        header->setSortIndicatorShown(false);
        return;
    }
    header->setSortIndicatorShown(true);
    impl_->details->sortByColumn(column, direction < 0 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Reads the model's rows in row order. The header's sort has already reordered the model, so this
// order matches both views.
std::vector<std::wstring> ExplorerView::shownNames() const {
    std::vector<std::wstring> names;
    for (int row = 0; row < impl_->model->rowCount(); ++row)
        names.push_back(impl_->model->fileName(impl_->model->index(row, 0)).toStdWString());
    return names;
}

// Walks visual positions so the result follows the user's column moves; hidden sections are left
// out.
std::vector<ExplorerView::Column> ExplorerView::columns() const {
    std::vector<Column> result;
    QHeaderView* header = impl_->details->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        int logical = header->logicalIndex(visual);
        if (logical < 0 || logical >= 4 || header->isSectionHidden(logical))
            continue;
        result.push_back({ColumnKeys[logical], header->sectionSize(logical)});
    }
    return result;
}

// Every section is hidden first, so columns absent from the list end hidden. Each known key is
// shown and moved to the next visual slot: for [Date, Name], Date goes to position 0 and Name to
// 1, with Size and Type staying hidden after them. Unknown keys are skipped without taking a slot.
void ExplorerView::setColumns(const std::vector<Column>& list) {
    QHeaderView* header = impl_->details->header();
    for (int logical = 0; logical < header->count(); ++logical)
        header->setSectionHidden(logical, true);
    int visual = 0;
    for (const Column& column : list) {
        int logical = columnOf(column.key);
        if (logical < 0)
            continue;
        header->setSectionHidden(logical, false);
        header->moveSection(header->visualIndex(logical), visual++);
        if (column.width > 0)
            header->resizeSection(logical, column.width);
    }
}

bool ExplorerView::knownKey(const std::wstring& key) { return columnOf(key) >= 0; }

// Every colour role the lists and headers draw with is set from the six colours. The background
// fills the window and base roles, and the border colour fills every bevel shade.
void ExplorerView::setColors(const Colors& c) {
    QPalette palette = impl_->stack->palette();
    // The same in every group: the rest of the window keeps its look while a dialog is up, and so
    // does the view.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase})
            palette.setColor(group, role, qcolor(c.background));
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
            palette.setColor(group, role, qcolor(c.text));
        palette.setColor(group, QPalette::PlaceholderText, qcolor(c.text));
        palette.setColor(group, QPalette::Button, qcolor(c.header));
        palette.setColor(group, QPalette::Highlight, qcolor(c.selection));
        palette.setColor(group, QPalette::HighlightedText, qcolor(c.selectedText));
        for (QPalette::ColorRole role :
             {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark, QPalette::Shadow})
            palette.setColor(group, role, qcolor(c.border));
    }
    impl_->stack->setPalette(palette);
}

} // namespace Platform
