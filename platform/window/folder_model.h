#pragma once
// The entries of one folder as the explorer view lists them: name, size, type and date modified,
// with the texts, icons and orders of the desktop's file lists (folders first under the name and
// size orders, names in natural order, descending the reverse of ascending). Hidden entries (a name
// starting with ".") and entries that are neither files nor folders (FIFOs, sockets, devices) are
// left out.
//
// The folder is read, and changed files are looked up, on a reader thread of the model's own; the
// UI thread only applies the results, touching the rows that differ (a read of the whole folder that
// changes more than ResetLimit rows replaces them all at once). A file's type and icon come from its
// name alone: no entry of the folder is ever opened, so a file whose read never returns (a device
// file, a file on a hung network mount) holds nothing up.
//
// The model follows its folder: it watches the folder's entries and up to watchLimit of its files
// (the last modified first, then the ones that appear). Changes are taken after a pause, one read or
// look-up on its way at a time: changed files are looked up alone; a change of the folder's entries
// has the folder read again. So a folder whose files change all the time costs a look-up of those
// files per pause, whatever its size.
//
// UI thread only (the thread attached as the UI thread; results arrive through its message queue).
// The reader thread starts with the first read and ends with the model (one blocked in the file
// system for longer than a moment is left to end by itself).

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QFileSystemWatcher;
class QTimer;

namespace Platform {

class FolderModel : public QAbstractTableModel {
public:
    enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn, ColumnCount };
    // A read of the whole folder that changes more rows than this replaces them all (a model reset).
    static constexpr int ResetLimit = 2000;
    // The pause between a change and its look-up, in milliseconds.
    static constexpr int ChangePause = 500;

    explicit FolderModel(int watchLimit, QObject* parent = nullptr);
    ~FolderModel() override;
    FolderModel(const FolderModel&) = delete;
    FolderModel& operator=(const FolderModel&) = delete;

    // Shows folder (the absolute path of a folder): no rows until its read arrives from the reader.
    void open(const QString& folder);
    QString folder() const { return folder_; }
    // Whether the shown folder's first read has arrived.
    bool listed() const { return listed_; }
    bool isDir(const QModelIndex& index) const;
    QString fileName(const QModelIndex& index) const;
    QString filePath(const QModelIndex& index) const;

    // What the watcher reports (a path of the shown folder, or the folder itself); taken at the end of
    // the pause.
    void noteFileChanged(const QString& path);
    void noteFolderChanged(const QString& path);
    // The end of the pause: the folder read again when its entries changed, else the changed files
    // looked up. Nothing while a read or look-up is on its way: the next pause starts with its result.
    void takeChanges();
    // Whether changes wait for the end of the pause.
    bool changesWaiting() const;
    // The pause (tests make it long and end it with takeChanges).
    void setChangePause(int milliseconds);

    // Reads of a whole folder the reader has made; look-ups of changed files sent to it.
    int folderReads() const;
    int fileLookups() const { return fileLookups_; }
    // The files watched now, by name.
    QStringList watchedFiles() const;
    // Called after each result of the reader has been applied.
    std::function<void()> onApplied;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    void sort(int column, Qt::SortOrder order) override;

    struct Entry;
    struct Request;
    struct Result;
    struct Reader;

private:
    void send(Request request);
    void takeResults();
    void apply(Result& result);
    void applyWhole(Result& result);
    void applyChanges(Result& result);
    void applyTypes(Result& result);
    void askForTypes();
    void remove(const QString& name);
    void place(std::unique_ptr<Entry> entry);
    int rowOf(const Entry& entry) const;
    void resort();
    bool lacksTypes() const;
    void watch(const QStringList& names);
    void unwatch(const QString& name);
    void schedule();
    const Entry* entryAt(const QModelIndex& index) const;
    QString typeText(const Entry& entry) const;
    QIcon iconOf(const Entry& entry) const;

    const int watchLimit_;
    QString folder_;
    bool listed_ = false;
    uint64_t generation_ = 0;
    int sortColumn_ = NameColumn;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::vector<std::unique_ptr<Entry>> rows_;
    QHash<QString, Entry*> byName_;

    QFileSystemWatcher* watcher_ = nullptr;
    QSet<QString> watched_;
    QTimer* pause_ = nullptr;
    QSet<QString> changedFiles_;
    bool folderChanged_ = false;
    bool changeOnItsWay_ = false;
    bool typesOnTheirWay_ = false;
    int fileLookups_ = 0;

    // Icons by MIME type name ("" for folders), made on first use.
    mutable QHash<QString, QIcon> icons_;
    std::shared_ptr<Reader> reader_;
    // The message window the reader announces its results to.
    uintptr_t window_ = 0;
};

} // namespace Platform
