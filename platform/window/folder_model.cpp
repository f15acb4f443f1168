/*
 * Lists one folder as a four-column table model, while all file-system work runs on a reader
 * thread. The UI thread queues Read, Look and Types requests stamped with a generation; the reader
 * drops any request whose generation is stale. Each result is posted back through a hidden
 * window's WM_USER message, where apply merges it into the rows. Rows stay sorted by RowOrder in
 * rows_, with byName_ pointing at the same objects, and every incremental change goes through
 * remove and place so that order holds. A QFileSystemWatcher reports folder and file changes,
 * which a single-shot pause timer gathers into one request, with at most one change request in
 * flight.
 */
#include "platform/window/folder_model.h"

#include "platform/system/collation.h"
#include "platform/system/file_system.h"
#include "platform/system/thread.h"
#include "platform/window/message_loop.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QAbstractFileIconProvider>
#include <QFileSystemWatcher>
#include <QLocale>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Platform {

// One row. typeKey and the MIME fields start empty and are filled on the reader or lazily in
// typeText. Until typeKnown is set, typeKey is empty, and an empty key sorts before any non-empty
// one.
struct FolderModel::Entry {
    QString name;
    // The name's natural-order key.
    std::string nameKey;
    bool dir = false;
    int64_t size = 0;
    // Nanoseconds since the Unix epoch.
    int64_t modified = 0;
    // The natural-order key of the type's text, for the type order; made on the reader when the
    // rows are in that order.
    bool typeKnown = false;
    std::string typeKey;
    // The MIME type from the name alone; looked up when first needed.
    mutable bool mimeKnown = false;
    mutable QString mimeName;
};

// What a read of a listed folder compares with: the values of the rows shown.
struct ShownEntry {
    // A copy rather than a pointer into rows_, so the reader never touches the UI thread's rows.
    QString name;
    bool dir = false;
    int64_t size = 0;
    int64_t modified = 0;
};

// generation ties the request to the folder that was open when it was sent. sortColumn and
// sortOrder are the order in which a Read sorts its rows.
struct FolderModel::Request {
    enum Kind { Read, Look, Types };
    Kind kind = Read;
    uint64_t generation = 0;
    QString folder;
    int sortColumn = NameColumn;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    int watchLimit = 0;
    // Read of a folder on show: only what differs from these comes back.
    bool listed = false;
    std::vector<ShownEntry> shown;
    // Look: the files to look up; Types: the entries whose types are wanted.
    QStringList names;
};

// byName points into entries, which own the objects. applyWhole moves both together, and moving
// the vector of owners leaves the pointed-to objects in place.
struct FolderModel::Result {
    Request::Kind kind = Request::Read;
    uint64_t generation = 0;
    int sortColumn = NameColumn;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    // entries: every row of the folder, in the request's order (with byName), or else the rows that
    // are new or changed; removed: names gone.
    bool whole = false;
    std::vector<std::unique_ptr<Entry>> entries;
    QHash<QString, Entry*> byName;
    QStringList removed;
    // The folder's files, the last modified first, up to the watch limit.
    QStringList newest;
};

namespace {

// Taken from the QAbstractFileIconProvider translation context, so it follows the translations
// installed for that context.
QString folderTypeText() {
    return QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
}

// The desktop's file-list orders (name, size, type, date; ties in name order).
bool ascending(const FolderModel::Entry& a, const FolderModel::Entry& b, int column) {
    // Name and size put folders before files; type and date do not, and in the type order folders
    // rank by the folder text. Each column ends in the name key and then the raw name, so two
    // entries compare equal only when they have the same name; rowOf's binary search relies on
    // this. For size, a 10-byte file sorts before a 2000-byte one, and two 0-byte files fall back
    // to their names.
    switch (column) {
    case FolderModel::SizeColumn:
        if (a.dir != b.dir)
            return a.dir;
        if (a.size != b.size)
            return a.size < b.size;
        break;
    case FolderModel::TypeColumn:
        if (a.typeKey != b.typeKey)
            return a.typeKey < b.typeKey;
        break;
    case FolderModel::DateColumn:
        if (a.modified != b.modified)
            return a.modified < b.modified;
        break;
    default:
        if (a.dir != b.dir)
            return a.dir;
        break;
    }
    if (a.nameKey != b.nameKey)
        return a.nameKey < b.nameKey;
    return a.name < b.name;
}

// Descending is the exact reverse of ascending (folders last).
struct RowOrder {
    int column;
    Qt::SortOrder order;
    // Swapping the arguments reverses ties too. Descending by size therefore lists files largest
    // first, then folders in reverse name order.
    bool operator()(const FolderModel::Entry& a, const FolderModel::Entry& b) const {
        return order == Qt::AscendingOrder ? ascending(a, b, column) : ascending(b, a, column);
    }
    bool operator()(const std::unique_ptr<FolderModel::Entry>& a, const std::unique_ptr<FolderModel::Entry>& b) const {
        return (*this)(*a, *b);
    }
};

QString joinPath(const QString& folder, const QString& name) {
    // A root folder "/" already ends in a slash: joining "a" gives "/a", not "//a".
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

// ---- the reader thread ---------------------------------------------------------------------------

struct FolderModel::Reader {
    // mutex guards queue, results and finished. stopping and generation are atomics so that
    // dropped() can be asked without the lock during a read.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    std::deque<Request> queue;
    bool finished = false;
    std::atomic<bool> stopping{false};
    // The generation of the folder on show: work for another is dropped, a read of one stops early.
    std::atomic<uint64_t> generation{0};
    // Counts Read requests started, as reported by folderReads().
    std::atomic<int> folderReads{0};
    // Results for the UI thread (under mutex), announced by a message to window; the model takes
    // them in its procedure. Results are no longer kept once the model goes.
    std::deque<std::shared_ptr<Result>> results;
    WindowHandle window = 0;
    std::thread thread;
    QMimeDatabase mimeDatabase;

    // Takes its own shared_ptr, so the Reader outlives the model when finish detaches the thread.
    static void run(std::shared_ptr<Reader> self);
    bool dropped(const Request& request) const {
        return stopping.load() || generation.load() != request.generation;
    }
    std::unique_ptr<Result> work(Request& request);
    std::unique_ptr<Result> read(Request& request);
    std::unique_ptr<Result> look(Request& request);
    std::unique_ptr<Result> types(Request& request);
    std::unique_ptr<Entry> entryOf(const DirectoryEntry& item);
    void fillType(Entry& entry);
    // Ends the thread: at once when it waits, after the current file-system call when it works;
    // one that does not come back within a moment is left to end by itself.
    void finish();
};

void FolderModel::Reader::run(std::shared_ptr<Reader> self) {
    setCurrentThreadName("FolderReader");
    for (;;) {
        Request request;
        {
            std::unique_lock lock(self->mutex);
            self->wake.wait(lock, [&] { return self->stopping.load() || !self->queue.empty(); });
            if (self->stopping.load())
                break;
            request = std::move(self->queue.front());
            self->queue.pop_front();
        }
        // Checked again after waking, since open may have moved to another folder while this
        // request waited.
        if (self->dropped(request))
            continue;
        std::shared_ptr<Result> result = self->work(request);
        if (!result)
            continue;
        {
            std::lock_guard lock(self->mutex);
            // Checked under the mutex that send takes to change the generation. Once send has
            // returned, no result of an older folder can enter results.
            if (self->dropped(request))
                continue;
            self->results.push_back(std::move(result));
        }
        // One message per result. takeResults drains every waiting result at once, so later
        // messages may find nothing.
        postMessage(self->window, WM_USER, 0, 0);
    }
    std::lock_guard lock(self->mutex);
    self->finished = true;
    self->ended.notify_all();
}

// Clearing queue and results under the mutex means no further work starts and nothing waits for a
// model that is going away. The two-second wait ends early once run sets finished. After a timeout
// the thread is detached; because it holds its own pointer to the Reader, it ends when its current
// call returns.
void FolderModel::Reader::finish() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        queue.clear();
        results.clear();
    }
    wake.notify_all();
    bool done = false;
    {
        std::unique_lock lock(mutex);
        done = ended.wait_for(lock, std::chrono::seconds(2), [&] { return finished; });
    }
    if (!thread.joinable())
        return;
    if (done)
        thread.join();
    else
        thread.detach();
}

// Stamps the result with the request's generation and order, which apply and applyWhole compare
// with the model's current values.
std::unique_ptr<FolderModel::Result> FolderModel::Reader::work(Request& request) {
    std::unique_ptr<Result> result;
    switch (request.kind) {
    case Request::Read: result = read(request); break;
    case Request::Look: result = look(request); break;
    case Request::Types: result = types(request); break;
    }
    if (result) {
        result->kind = request.kind;
        result->generation = request.generation;
        result->sortColumn = request.sortColumn;
        result->sortOrder = request.sortOrder;
    }
    return result;
}

// Entries the listing marks special, unnamed ones, and every name starting with a dot (hidden
// files, "." and "..") yield null and never become rows. Names are decoded with Qt's local
// file-name encoding, and each gets its natural-order key here, off the UI thread.
std::unique_ptr<FolderModel::Entry> FolderModel::Reader::entryOf(const DirectoryEntry& item) {
    if (item.isSpecial || item.name.empty() || item.name.front() == '.')
        return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->name = QFile::decodeName(QByteArray::fromStdString(item.name));
    entry->nameKey = naturalSortKey(entry->name.toStdWString());
    entry->dir = item.isDirectory;
    entry->size = static_cast<int64_t>(item.size);
    entry->modified = item.modified;
    return entry;
}

// Folders take the folder text. Files take the MIME comment for their extension, or the MIME name
// when that comment is empty; only the name is matched, never the content.
void FolderModel::Reader::fillType(Entry& entry) {
    QString text = folderTypeText();
    if (!entry.dir) {
        const QMimeType type = mimeDatabase.mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension);
        entry.mimeName = type.name();
        entry.mimeKnown = true;
        text = type.comment().isEmpty() ? type.name() : type.comment();
    }
    entry.typeKey = naturalSortKey(text.toStdWString());
    entry.typeKnown = true;
}

std::unique_ptr<FolderModel::Result> FolderModel::Reader::read(Request& request) {
    ++folderReads;
    const std::vector<DirectoryEntry> items =
        listDirectory(QFile::encodeName(request.folder).toStdString(), [&] { return dropped(request); });
    if (dropped(request))
        return nullptr;
    auto result = std::make_unique<Result>();
    std::vector<std::unique_ptr<Entry>> entries;
    entries.reserve(items.size());
    for (const DirectoryEntry& item : items) {
        // Checked only when the number of kept entries is a multiple of 1024, which keeps the
        // atomic reads off most iterations.
        if (entries.size() % 1024 == 0 && dropped(request))
            return nullptr;
        if (auto entry = entryOf(item))
            entries.push_back(std::move(entry));
    }

    // The files to watch: the last modified first.
    std::vector<const Entry*> files;
    for (const auto& entry : entries)
        if (!entry->dir)
            files.push_back(entry.get());
    // A negative limit watches nothing. With 1000 files and a limit of 256, partial_sort orders
    // just the 256 newest (ties by name) and leaves the rest unsorted.
    const size_t watched = std::min(files.size(), static_cast<size_t>(std::max(0, request.watchLimit)));
    std::partial_sort(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(watched), files.end(),
                      [](const Entry* a, const Entry* b) {
                          return a->modified != b->modified ? a->modified > b->modified : a->name < b->name;
                      });
    for (size_t i = 0; i < watched; ++i)
        result->newest.push_back(files[i]->name);

    const bool typeOrder = request.sortColumn == TypeColumn;
    // Diff against the rows shown. Names not shown, or shown with another folder flag, size or
    // time, are moved out of entries into differing. Each name found is erased from the hash, so
    // whatever remains there is gone from disk.
    if (request.listed) {
        // Only what differs from the rows shown.
        QHash<QString, const ShownEntry*> shown;
        shown.reserve(static_cast<qsizetype>(request.shown.size()));
        for (const ShownEntry& entry : request.shown)
            shown.insert(entry.name, &entry);
        std::vector<std::unique_ptr<Entry>> differing;
        for (auto& entry : entries) {
            const auto found = shown.constFind(entry->name);
            if (found == shown.constEnd()) {
                differing.push_back(std::move(entry));
                continue;
            }
            const ShownEntry& old = **found;
            if (old.dir != entry->dir || old.size != entry->size || old.modified != entry->modified)
                differing.push_back(std::move(entry));
            shown.erase(found);
        }
        for (const ShownEntry* gone : shown)
            result->removed.push_back(gone->name);
        // Within ResetLimit changed and removed names together, only those names come back; in
        // type order each new or changed entry gets its type first so place can find its row.
        if (differing.size() + static_cast<size_t>(result->removed.size()) <= static_cast<size_t>(ResetLimit)) {
            // In the type order a new row needs its type to find its place.
            if (typeOrder)
                for (auto& entry : differing)
                    fillType(*entry);
            result->entries = std::move(differing);
            return result;
        }
        // Too much changed: every row again.
        result->removed.clear();
        // The loop above moved some entries out and left nulls behind, so every entry is made
        // again from items.
        entries.clear();
        for (const DirectoryEntry& item : items)
            if (auto entry = entryOf(item))
                entries.push_back(std::move(entry));
    }
    // A whole read in type order fills every type before sorting; other orders leave types to
    // askForTypes.
    if (typeOrder)
        for (auto& entry : entries) {
            if (dropped(request))
                return nullptr;
            fillType(*entry);
        }
    // Sorted in the request's order; applyWhole resorts if the model's order has changed
    // meanwhile.
    std::sort(entries.begin(), entries.end(), RowOrder{request.sortColumn, request.sortOrder});
    result->whole = true;
    result->byName.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& entry : entries)
        result->byName.insert(entry->name, entry.get());
    result->entries = std::move(entries);
    return result;
}

// A file that can no longer be read, or that entryOf filters out, is reported as removed.
std::unique_ptr<FolderModel::Result> FolderModel::Reader::look(Request& request) {
    auto result = std::make_unique<Result>();
    for (const QString& name : request.names) {
        if (dropped(request))
            return nullptr;
        DirectoryEntry item;
        std::unique_ptr<Entry> entry;
        if (readDirectoryEntry(QFile::encodeName(joinPath(request.folder, name)).toStdString(), item))
            entry = entryOf(item);
        if (entry)
            result->entries.push_back(std::move(entry));
        else
            result->removed.push_back(name);
    }
    return result;
}

std::unique_ptr<FolderModel::Result> FolderModel::Reader::types(Request& request) {
    auto result = std::make_unique<Result>();
    for (const QString& name : request.names) {
        if (dropped(request))
            return nullptr;
        // Fresh entries carry only name, folder flag, type and MIME; applyTypes copies those
        // fields into the matching rows.
        auto entry = std::make_unique<Entry>();
        entry->name = name;
        // Only the name tells the type; the folder flag comes with the request's name ("/" ends a folder).
        entry->dir = name.endsWith(u'/');
        if (entry->dir)
            entry->name.chop(1);
        fillType(*entry);
        result->entries.push_back(std::move(entry));
    }
    return result;
}

// ---- the model -----------------------------------------------------------------------------------

FolderModel::FolderModel(int watchLimit, QObject* parent) : QAbstractTableModel(parent), watchLimit_(watchLimit) {
    // The pause timer is single-shot with ChangePause as its interval. The watcher's signals only
    // note changes; the timer's timeout turns them into a request.
    watcher_ = new QFileSystemWatcher(this);
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    pause_->setInterval(ChangePause);
    QObject::connect(watcher_, &QFileSystemWatcher::fileChanged, this,
                     [this](const QString& path) { noteFileChanged(path); });
    QObject::connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
                     [this](const QString& path) { noteFolderChanged(path); });
    QObject::connect(pause_, &QTimer::timeout, this, [this] { takeChanges(); });
    // The reader's results come through the UI thread's message queue.
    window_ = createWindow([this](WindowHandle, uint32_t message, WPARAM, LPARAM) -> LRESULT {
        // WM_USER is the reader's announcement that results are waiting.
        if (message == WM_USER)
            takeResults();
        return 0;
    });
}

// The reader is stopped, and its waiting results discarded, before the window that announces them
// is destroyed.
FolderModel::~FolderModel() {
    if (reader_)
        reader_->finish();
    destroyWindow(window_);
}

// Swaps the queue out under the mutex and applies the results outside it. The reader can keep
// queuing meanwhile, and apply may call send, which takes the same mutex.
void FolderModel::takeResults() {
    if (!reader_)
        return;
    std::deque<std::shared_ptr<Result>> results;
    {
        std::lock_guard lock(reader_->mutex);
        results.swap(reader_->results);
    }
    for (const auto& result : results)
        apply(*result);
}

// The reader thread is started by the first request, not by the constructor. Queued requests of
// any other generation are removed before this one is added, so an old folder's work never runs
// after a switch.
void FolderModel::send(Request request) {
    request.watchLimit = watchLimit_;
    if (!reader_) {
        reader_ = std::make_shared<Reader>();
        reader_->window = window_;
        reader_->generation = generation_;
        reader_->thread = std::thread(&Reader::run, reader_);
    }
    {
        std::lock_guard lock(reader_->mutex);
        reader_->generation = generation_;
        std::erase_if(reader_->queue, [&](const Request& queued) { return queued.generation != generation_; });
        reader_->queue.push_back(std::move(request));
    }
    reader_->wake.notify_one();
}

// Bumping generation_ makes the reader drop in-flight work for the old folder and makes apply
// ignore its results. All change state, watched paths and rows are cleared; listed_ stays false
// until the first read arrives.
void FolderModel::open(const QString& folder) {
    ++generation_;
    pause_->stop();
    changedFiles_.clear();
    folderChanged_ = false;
    typesOnTheirWay_ = false;
    if (const QStringList files = watcher_->files(); !files.isEmpty())
        watcher_->removePaths(files);
    if (const QStringList folders = watcher_->directories(); !folders.isEmpty())
        watcher_->removePaths(folders);
    watched_.clear();
    beginResetModel();
    rows_.clear();
    byName_.clear();
    folder_ = folder;
    listed_ = false;
    endResetModel();
    // Watched before the read: what changes while it runs is read again.
    watcher_->addPath(folder);
    // Changes wait for the first read.
    changeOnItsWay_ = true;
    Request request;
    request.kind = Request::Read;
    request.generation = generation_;
    request.folder = folder;
    request.sortColumn = sortColumn_;
    request.sortOrder = sortOrder_;
    send(std::move(request));
}

// Null for an invalid index or a row beyond rows_; data, flags and the path getters turn that into
// empty answers.
const FolderModel::Entry* FolderModel::entryAt(const QModelIndex& index) const {
    if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= rows_.size())
        return nullptr;
    return rows_[static_cast<size_t>(index.row())].get();
}

bool FolderModel::isDir(const QModelIndex& index) const {
    const Entry* entry = entryAt(index);
    return entry && entry->dir;
}

QString FolderModel::fileName(const QModelIndex& index) const {
    const Entry* entry = entryAt(index);
    return entry ? entry->name : QString();
}

QString FolderModel::filePath(const QModelIndex& index) const {
    const Entry* entry = entryAt(index);
    return entry ? joinPath(folder_, entry->name) : QString();
}

// 0 until a request has started the reader.
int FolderModel::folderReads() const { return reader_ ? reader_->folderReads.load() : 0; }

// Sorted, so the set's hash order never shows.
QStringList FolderModel::watchedFiles() const {
    QStringList names(watched_.begin(), watched_.end());
    names.sort();
    return names;
}

// ---- changes ---------------------------------------------------------------------------------------

void FolderModel::noteFileChanged(const QString& path) {
    // Only direct children of the shown folder count. With folder "/a", "/a/b.txt" notes b.txt,
    // while "/a/c/d" and "/ab/x" are ignored.
    const QString prefix = folder_.endsWith(u'/') ? folder_ : folder_ + u'/';
    if (folder_.isEmpty() || !path.startsWith(prefix))
        return;
    const QString name = path.mid(prefix.size());
    if (name.isEmpty() || name.contains(u'/'))
        return;
    changedFiles_.insert(name);
    schedule();
}

void FolderModel::noteFolderChanged(const QString& path) {
    // Only the shown folder itself counts, compared by exact path.
    if (folder_.isEmpty() || path != folder_)
        return;
    folderChanged_ = true;
    schedule();
}

void FolderModel::schedule() {
    // A running timer is not restarted, so a burst of changes waits one pause from its first
    // change. While a read or look is in flight nothing starts; apply schedules again when its
    // result lands.
    if (!changeOnItsWay_ && !pause_->isActive())
        pause_->start();
}

// True while gathered changes wait for the pause to end.
bool FolderModel::changesWaiting() const { return pause_->isActive(); }

void FolderModel::setChangePause(int milliseconds) { pause_->setInterval(milliseconds); }

void FolderModel::takeChanges() {
    // Stopped first because this is also called directly. A folder change takes precedence over
    // file changes, since the listed read compares the size and time of every row. Only one such
    // request runs at a time: changeOnItsWay_ stays set until apply receives the answer.
    pause_->stop();
    if (changeOnItsWay_ || (!folderChanged_ && changedFiles_.isEmpty()))
        return;
    Request request;
    request.generation = generation_;
    request.folder = folder_;
    request.sortColumn = sortColumn_;
    request.sortOrder = sortOrder_;
    if (folderChanged_) {
        // The read brings the changed files too.
        request.kind = Request::Read;
        request.listed = true;
        request.shown.reserve(rows_.size());
        for (const auto& row : rows_)
            request.shown.push_back({row->name, row->dir, row->size, row->modified});
    } else {
        request.kind = Request::Look;
        request.names = QStringList(changedFiles_.begin(), changedFiles_.end());
        // Counts the look requests sent.
        ++fileLookups_;
    }
    folderChanged_ = false;
    changedFiles_.clear();
    changeOnItsWay_ = true;
    send(std::move(request));
}

// At most one Types request at a time. It asks for every row still lacking a type, with folders
// marked by a trailing slash.
void FolderModel::askForTypes() {
    if (typesOnTheirWay_ || folder_.isEmpty())
        return;
    Request request;
    request.kind = Request::Types;
    request.generation = generation_;
    request.folder = folder_;
    for (const auto& row : rows_)
        if (!row->typeKnown)
            request.names.push_back(row->dir ? row->name + u'/' : row->name);
    if (request.names.isEmpty())
        return;
    typesOnTheirWay_ = true;
    send(std::move(request));
}

bool FolderModel::lacksTypes() const {
    return std::any_of(rows_.begin(), rows_.end(), [](const auto& row) { return !row->typeKnown; });
}

// ---- results ---------------------------------------------------------------------------------------

void FolderModel::apply(Result& result) {
    // Results of an earlier folder are ignored.
    if (result.generation != generation_)
        return;
    switch (result.kind) {
    case Request::Read:
        changeOnItsWay_ = false;
        if (result.whole)
            applyWhole(result);
        else
            applyChanges(result);
        listed_ = true;
        // Each read's newest files are watched in addition to those already watched, up to the
        // limit.
        watch(result.newest);
        break;
    case Request::Look:
        changeOnItsWay_ = false;
        applyChanges(result);
        break;
    case Request::Types:
        typesOnTheirWay_ = false;
        applyTypes(result);
        break;
    }
    // Rows without a type while in type order, such as those a Look brings, start a types request.
    if (sortColumn_ == TypeColumn && lacksTypes())
        askForTypes();
    // Changes noted while this request was in flight are scheduled now; schedule still waits if
    // another change request is out.
    if (folderChanged_ || !changedFiles_.isEmpty())
        schedule();
    if (onApplied)
        onApplied();
}

// rows_ and byName_ are replaced together. Watched names missing from the new rows are unwatched;
// the set is copied first because unwatch removes from watched_.
void FolderModel::applyWhole(Result& result) {
    beginResetModel();
    rows_ = std::move(result.entries);
    byName_ = std::move(result.byName);
    endResetModel();
    for (const QString& name : QStringList(watched_.begin(), watched_.end()))
        if (!byName_.contains(name))
            unwatch(name);
    // The read sorted by the order that was current when it was sent; a sort change since then
    // needs another pass.
    if (result.sortColumn != sortColumn_ || result.sortOrder != sortOrder_)
        resort();
}

// Removals go first. Then each new or changed entry is placed in order one by one, emitting
// single-row signals instead of a reset.
void FolderModel::applyChanges(Result& result) {
    for (const QString& name : result.removed)
        remove(name);
    for (auto& entry : result.entries)
        place(std::move(entry));
}

void FolderModel::applyTypes(Result& result) {
    // Matches by name and folder flag. A type for a name that has vanished, or has since changed
    // between file and folder, is dropped.
    for (const auto& typed : result.entries) {
        Entry* entry = byName_.value(typed->name);
        if (!entry || entry->dir != typed->dir)
            continue;
        entry->typeKey = typed->typeKey;
        entry->typeKnown = true;
        entry->mimeName = typed->mimeName;
        entry->mimeKnown = typed->mimeKnown;
    }
    if (sortColumn_ == TypeColumn)
        resort();
}

// The binary search works because the order is total. The found row must be the same object, not
// merely an equal one.
int FolderModel::rowOf(const Entry& entry) const {
    const RowOrder order{sortColumn_, sortOrder_};
    const auto found = std::lower_bound(rows_.begin(), rows_.end(), entry,
                                        [&](const std::unique_ptr<Entry>& row, const Entry& e) { return order(*row, e); });
    if (found != rows_.end() && found->get() == &entry)
        return static_cast<int>(found - rows_.begin());
    // Out of order (cannot happen while every change goes through place): look at each.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].get() == &entry)
            return static_cast<int>(i);
    return -1;
}

void FolderModel::remove(const QString& name) {
    Entry* entry = byName_.value(name);
    // Unwatches first, so a name gone from disk leaves the watcher even if it has no row.
    unwatch(name);
    if (!entry)
        return;
    const int row = rowOf(*entry);
    byName_.remove(name);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

// A new name is inserted at its lower bound and, for files, watched while the limit allows. A
// known name keeps its row object: type and MIME carry over when the folder flag is unchanged, the
// row moves if its new values sort elsewhere, and the object then takes the new values.
void FolderModel::place(std::unique_ptr<Entry> entry) {
    const RowOrder order{sortColumn_, sortOrder_};
    const auto lowerBound = [&](const Entry& e) {
        return static_cast<int>(std::lower_bound(rows_.begin(), rows_.end(), e,
                                                 [&](const std::unique_ptr<Entry>& row, const Entry& x) {
                                                     return order(*row, x);
                                                 }) -
                                rows_.begin());
    };
    Entry* existing = byName_.value(entry->name);
    if (!existing) {
        const int row = lowerBound(*entry);
        Entry* added = entry.get();
        beginInsertRows({}, row, row);
        rows_.insert(rows_.begin() + row, std::move(entry));
        byName_.insert(added->name, added);
        endInsertRows();
        if (!added->dir)
            watch({added->name});
        return;
    }
    if (!entry->typeKnown && existing->typeKnown && existing->dir == entry->dir) {
        entry->typeKnown = true;
        entry->typeKey = existing->typeKey;
    }
    if (!entry->mimeKnown && existing->mimeKnown && existing->dir == entry->dir) {
        entry->mimeKnown = true;
        entry->mimeName = existing->mimeName;
    }
    const int from = rowOf(*existing);
    if (from < 0)
        return;
    // The place among the other rows (the old one still counted before it).
    int to = lowerBound(*entry);
    // With rows A B C D, B at 1 now sorting after C gives a lower bound of 3 and to 2. Qt's
    // destination is 3, an index before the move, and the rotate yields A C B D. Moving D to the
    // front uses to 0 and destination 0.
    if (to > from)
        --to;
    if (to != from) {
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        const auto first = rows_.begin();
        if (to > from)
            std::rotate(first + from, first + from + 1, first + to + 1);
        else
            std::rotate(first + to, first + from, first + from + 1);
        endMoveRows();
    }
    // The row keeps its object: the name index stays right.
    *existing = std::move(*entry);
    // Covers every column, since size, date and type may all differ.
    Q_EMIT dataChanged(index(to, 0), index(to, ColumnCount - 1));
}

// Persistent indexes are carried across by entry pointer: each is read before the sort and mapped
// to its entry's new row afterwards, between the two layout signals. Indexes on no row become
// invalid.
void FolderModel::resort() {
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<const Entry*> held;
    held.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        held.push_back(entryAt(index));
    std::sort(rows_.begin(), rows_.end(), RowOrder{sortColumn_, sortOrder_});
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = held[static_cast<size_t>(i)] ? rowOf(*held[static_cast<size_t>(i)]) : -1;
        after.push_back(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// An out-of-range column falls back to name, and an unchanged order does nothing. Switching to
// type order first asks the reader for missing types, then sorts by what is known; applyTypes
// sorts again when the types arrive.
void FolderModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        column = NameColumn;
    if (column == sortColumn_ && order == sortOrder_)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    if (column == TypeColumn && lacksTypes())
        askForTypes();
    resort();
}

// ---- watching --------------------------------------------------------------------------------------

void FolderModel::watch(const QStringList& names) {
    // The limit counts names already watched plus those about to be added; names already watched
    // are skipped. Paths the watcher refuses are not recorded, and each name is taken back from
    // its path after the last slash.
    QStringList paths;
    for (const QString& name : names) {
        if (watched_.size() + paths.size() >= watchLimit_)
            break;
        if (!watched_.contains(name))
            paths.push_back(joinPath(folder_, name));
    }
    if (paths.isEmpty())
        return;
    const QStringList failedList = watcher_->addPaths(paths);
    const QSet<QString> failed(failedList.begin(), failedList.end());
    for (const QString& path : paths)
        if (!failed.contains(path))
            watched_.insert(path.mid(path.lastIndexOf(u'/') + 1));
}

void FolderModel::unwatch(const QString& name) {
    // Only names that are actually watched reach the watcher.
    if (watched_.remove(name))
        watcher_->removePath(joinPath(folder_, name));
}

// ---- what the views ask ------------------------------------------------------------------------------

int FolderModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int FolderModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// Const for the views, yet it fills the entry's mutable MIME cache on first use. The text is the
// MIME comment, or the MIME name when the comment is empty, matching fillType for files.
QString FolderModel::typeText(const Entry& entry) const {
    if (entry.dir)
        return folderTypeText();
    if (!entry.mimeKnown) {
        entry.mimeName = QMimeDatabase().mimeTypeForFile(entry.name, QMimeDatabase::MatchExtension).name();
        entry.mimeKnown = true;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForName(entry.mimeName);
    return type.comment().isEmpty() ? entry.mimeName : type.comment();
}

// Icons are cached per MIME name, with folders under an empty key, so a folder of thousands of
// images looks up one icon. Theme lookups fall back from the type's icon to its generic icon, then
// to the provider's plain file or folder icon.
QIcon FolderModel::iconOf(const Entry& entry) const {
    if (!entry.dir && !entry.mimeKnown)
        typeText(entry);
    const QString key = entry.dir ? QString() : entry.mimeName;
    auto found = icons_.constFind(key);
    if (found != icons_.constEnd())
        return *found;
    // The icon theme's icon of the type, as the desktop's file lists show (none without a theme).
    const QAbstractFileIconProvider provider;
    QIcon icon;
    if (entry.dir) {
        icon = QIcon::fromTheme(QStringLiteral("folder"), provider.icon(QAbstractFileIconProvider::Folder));
    } else {
        const QMimeType type = QMimeDatabase().mimeTypeForName(entry.mimeName);
        icon = QIcon::fromTheme(type.iconName(),
                                QIcon::fromTheme(type.genericIconName(), provider.icon(QAbstractFileIconProvider::File)));
    }
    icons_.insert(key, icon);
    return icon;
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
    const Entry* entry = entryAt(index);
    if (!entry)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case NameColumn: return entry->name;
        // Folders show no size.
        case SizeColumn: return entry->dir ? QString() : QLocale::system().formattedDataSize(entry->size);
        case TypeColumn: return typeText(*entry);
        case DateColumn:
            // modified is in nanoseconds; dividing by 1,000,000 gives milliseconds, so
            // 5,123,456,789 ns becomes 5,123 ms since the epoch.
            return QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(entry->modified / 1000000),
                                              QLocale::ShortFormat);
        default: return {};
        }
    case Qt::DecorationRole:
        if (index.column() == NameColumn)
            return iconOf(*entry);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return QVariant::fromValue(int(Qt::AlignTrailing | Qt::AlignVCenter));
        return {};
    default: return {};
    }
}

QVariant FolderModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Other orientations and roles go to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The texts and translations of Qt's own file lists.
    switch (section) {
    case NameColumn: return QCoreApplication::translate("QFileSystemModel", "Name");
    case SizeColumn: return QCoreApplication::translate("QFileSystemModel", "Size");
    case TypeColumn: return QCoreApplication::translate("QFileSystemModel", "Type", "All other platforms");
    case DateColumn: return QCoreApplication::translate("QFileSystemModel", "Date Modified");
    default: return {};
    }
}

Qt::ItemFlags FolderModel::flags(const QModelIndex& index) const {
    if (!entryAt(index))
        return Qt::NoItemFlags;
    // Items are selectable and draggable but neither editable nor droppable.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList FolderModel::mimeTypes() const { return {QStringLiteral("text/uri-list")}; }

// A selected row brings one index per column. Only the name column adds its URL, so each file
// appears once.
QMimeData* FolderModel::mimeData(const QModelIndexList& indexes) const {
    QList<QUrl> urls;
    for (const QModelIndex& index : indexes)
        if (index.column() == NameColumn && entryAt(index))
            urls.push_back(QUrl::fromLocalFile(filePath(index)));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropActions FolderModel::supportedDragActions() const {
    // The actions offered to a drop target, which picks the one that applies.
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

} // namespace Platform
