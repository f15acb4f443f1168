#include "platform/window/explorer_view.h"

#include "platform/window/message_loop.h"

#include <QDateTime>
#include <QDir>
#include <QFileSystemModel>
#include <QFileSystemWatcher>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cerrno>

namespace Platform {

namespace {

// QFileSystemModel's columns: name, size, type, date modified.
const wchar_t* const ColumnKeys[4] = {ExplorerView::NameKey, ExplorerView::SizeKey, ExplorerView::TypeKey,
                                       ExplorerView::DateKey};

int columnOf(const std::wstring& key) {
    for (int i = 0; i < 4; ++i)
        if (key == ColumnKeys[i])
            return i;
    return -1;
}

QColor qcolor(const ColorF& c) { return QColor::fromRgbF(c.r, c.g, c.b, c.a); }

// A changed file is shown again after this pause, so that a file being written costs the folder a
// new listing twice a second at most.
constexpr int RefreshPause = 500;

} // namespace

struct ExplorerView::Impl {
    QPointer<QStackedWidget> stack;
    QFileSystemModel* model = nullptr;
    QTreeView* details = nullptr;
    QListView* icons = nullptr;
    int mode = 4;
    int iconSize = 48;
    Rect rect;
    std::vector<QString> back;
    std::vector<QString> forward;
    // The shown folder's files whose changes are followed, and the pause after a change.
    QFileSystemWatcher* watcher = nullptr;
    QTimer* refreshTimer = nullptr;
    // The shown folder's first listing is complete (files are then watched by their age).
    bool listed = false;
    // Shows folder (an existing folder's absolute path) and tells the owner.
    void open(ExplorerView& view, const QString& folder);
    QString shownFolder() const;
    // Watches the shown folder's files, the last modified first, up to the limit.
    void watchFiles();
    // Watches files that appeared in the shown folder while there is room.
    void watchNewFiles(const QModelIndex& parent, int first, int last);
    // Has the model read the shown folder again: the size and date of every entry become current.
    void refreshFolder();
};

QString ExplorerView::Impl::shownFolder() const {
    const QModelIndex root = details->rootIndex();
    return root.isValid() ? model->filePath(root) : QString();
}

void ExplorerView::Impl::watchFiles() {
    const QModelIndex root = details->rootIndex();
    if (!root.isValid())
        return;
    std::vector<std::pair<QDateTime, QString>> files;
    for (int row = 0; row < model->rowCount(root); ++row) {
        const QModelIndex index = model->index(row, 0, root);
        if (!model->isDir(index))
            files.emplace_back(model->lastModified(index), model->filePath(index));
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList watched = watcher->files();
    QStringList added;
    for (const auto& [modified, path] : files) {
        if (watched.size() + added.size() >= ExplorerView::WatchedFileLimit)
            break;
        if (!watched.contains(path))
            added.push_back(path);
    }
    if (!added.isEmpty())
        watcher->addPaths(added);
}

void ExplorerView::Impl::watchNewFiles(const QModelIndex& parent, int first, int last) {
    if (!listed || parent != details->rootIndex())
        return;
    QStringList watched = watcher->files();
    QStringList added;
    for (int row = first; row <= last && watched.size() + added.size() < ExplorerView::WatchedFileLimit;
         ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString path = model->filePath(index);
        if (!model->isDir(index) && !watched.contains(path))
            added.push_back(path);
    }
    if (!added.isEmpty())
        watcher->addPaths(added);
}

void ExplorerView::Impl::refreshFolder() {
    const QModelIndex root = details->rootIndex();
    if (!root.isValid())
        return;
    // The model reads a folder's entries again when it is fetched after having been its root path:
    // the folder becomes the root for a moment (the filesystem root when it is that), the root comes
    // back, and the folder is fetched.
    const QString folder = model->filePath(root);
    const QString rootPath = model->rootPath();
    model->setRootPath(folder == rootPath ? QString() : folder);
    model->setRootPath(rootPath);
    if (model->canFetchMore(root))
        model->fetchMore(root);
}

void ExplorerView::Impl::open(ExplorerView& view, const QString& folder) {
    if (view.onNavigationPending)
        view.onNavigationPending();
    refreshTimer->stop();
    listed = false;
    if (const QStringList files = watcher->files(); !files.isEmpty())
        watcher->removePaths(files);
    QModelIndex root = model->index(folder);
    details->setRootIndex(root);
    icons->setRootIndex(root);
    // The listing starts now, not at the view's first paint.
    if (model->canFetchMore(root)) {
        model->fetchMore(root);
    } else {
        listed = true;
        watchFiles();
    }
    if (view.onNavigationComplete)
        view.onNavigationComplete();
}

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
    d.model = new QFileSystemModel(d.stack);
    d.model->setRootPath(QDir::rootPath());
    d.model->setReadOnly(true);
    d.details = new QTreeView(d.stack);
    d.details->setModel(d.model);
    d.details->setRootIsDecorated(false);
    d.details->setItemsExpandable(false);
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
    d.icons->setDragEnabled(true);
    d.icons->setDragDropMode(QAbstractItemView::DragOnly);
    d.icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    d.stack->addWidget(d.details);
    d.stack->addWidget(d.icons);
    d.stack->setFrameShape(QFrame::NoFrame);
    d.stack->hide();
    // The model follows the folders' entries, not the files' contents: the shown folder's files are
    // watched here, and a change has the folder read again.
    d.watcher = new QFileSystemWatcher(d.stack);
    d.refreshTimer = new QTimer(d.stack);
    d.refreshTimer->setSingleShot(true);
    d.refreshTimer->setInterval(RefreshPause);
    Impl* impl = view->impl_;
    QObject::connect(d.watcher, &QFileSystemWatcher::fileChanged, d.stack, [impl] {
        if (!impl->refreshTimer->isActive())
            impl->refreshTimer->start();
    });
    QObject::connect(d.refreshTimer, &QTimer::timeout, d.stack, [impl] { impl->refreshFolder(); });
    QObject::connect(d.model, &QFileSystemModel::directoryLoaded, d.stack, [impl](const QString& path) {
        if (path != impl->shownFolder())
            return;
        impl->listed = true;
        impl->watchFiles();
    });
    QObject::connect(
        d.model, &QAbstractItemModel::rowsInserted, d.stack,
        [impl](const QModelIndex& parent, int first, int last) { impl->watchNewFiles(parent, first, last); });
    auto open = [view](const QModelIndex& index) {
        if (view->impl_->model->isDir(index))
            view->browseTo(view->impl_->model->filePath(index).toStdWString());
    };
    QObject::connect(d.details, &QAbstractItemView::doubleClicked, d.stack, open);
    QObject::connect(d.icons, &QAbstractItemView::doubleClicked, d.stack, open);
    return view;
}

ExplorerView::~ExplorerView() {
    if (impl_ && impl_->stack)
        delete impl_->stack.data();
    delete impl_;
}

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
    const QString target = info.absoluteFilePath();
    const QModelIndex current = impl_->details->rootIndex();
    if (current.isValid()) {
        const QString from = impl_->model->filePath(current);
        if (from != target) {
            impl_->back.push_back(from);
            impl_->forward.clear();
        }
    }
    impl_->open(*this, target);
    return true;
}

bool ExplorerView::browseRelative(unsigned flags) {
    const QModelIndex current = impl_->details->rootIndex();
    const QString from = current.isValid() ? impl_->model->filePath(current) : QString();
    if (flags == NavigateParent) {
        QDir parent(from);
        if (from.isEmpty() || !parent.cdUp())
            return false;
        return browseTo(parent.absolutePath().toStdWString());
    }
    if (flags != NavigateBack && flags != NavigateForward)
        return false;
    std::vector<QString>& source = flags == NavigateBack ? impl_->back : impl_->forward;
    std::vector<QString>& other = flags == NavigateBack ? impl_->forward : impl_->back;
    // A folder removed since it was left is passed over.
    while (!source.empty()) {
        const QString folder = source.back();
        source.pop_back();
        if (!QFileInfo(folder).isDir())
            continue;
        if (!from.isEmpty())
            other.push_back(from);
        impl_->open(*this, folder);
        return true;
    }
    return false;
}

bool ExplorerView::browseToDesktop() {
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    return browseTo(desktop.toStdWString());
}

std::wstring ExplorerView::currentPath() const {
    QModelIndex root = impl_->details->rootIndex();
    return root.isValid() ? impl_->model->filePath(root).toStdWString() : std::wstring();
}

int ExplorerView::viewMode() const { return impl_->mode; }

int ExplorerView::iconSize() const { return impl_->iconSize; }

void ExplorerView::setViewMode(int mode, int size) {
    impl_->mode = mode;
    impl_->iconSize = size > 0 ? size : 48;
    impl_->icons->setIconSize(QSize(impl_->iconSize, impl_->iconSize));
    impl_->icons->setViewMode(mode == 3 ? QListView::ListMode : QListView::IconMode);
    impl_->stack->setCurrentWidget(mode == 4 ? static_cast<QWidget*>(impl_->details) : impl_->icons);
}

std::wstring ExplorerView::sortColumn() const {
    QHeaderView* header = impl_->details->header();
    int column = header->sortIndicatorSection();
    return column >= 0 && column < 4 && header->isSortIndicatorShown() ? ColumnKeys[column] : std::wstring();
}

int ExplorerView::sortDirection() const {
    return impl_->details->header()->sortIndicatorOrder() == Qt::AscendingOrder ? 1 : -1;
}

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

std::vector<std::wstring> ExplorerView::shownNames() const {
    std::vector<std::wstring> names;
    const QModelIndex root = impl_->details->rootIndex();
    if (!root.isValid())
        return names;
    for (int row = 0; row < impl_->model->rowCount(root); ++row)
        names.push_back(impl_->model->fileName(impl_->model->index(row, 0, root)).toStdWString());
    return names;
}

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
