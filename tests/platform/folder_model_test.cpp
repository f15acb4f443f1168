// The explorer's folder model on a temporary folder: its reads on the reader thread (waited for),
// a changed file looked up alone, a burst of changes taken once a pause (the pause made long and
// ended by hand), a change of the entries costing the rows it changes, the desktop's orders, and
// types and icons from the names with nothing of the folder opened (the kernel's open events
// counted).

#include "platform/system/collation.h"
#include "platform/window/folder_model.h"
#include "tests/support/open_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"

#include <QIcon>
#include <QLocale>
#include <QMimeDatabase>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Platform::FolderModel;
namespace fs = std::filesystem;

constexpr int LongPause = 3600 * 1000;

class FolderModelTest : public ::testing::Test {
protected:
    void SetUp() override { ::Test::ensureUiThread(); }

    QString folder() const { return QString::fromStdString(dir.path().string()); }
    QString pathOf(const std::string& name) const { return QString::fromStdString((dir / name).string()); }
    void write(const std::string& name, size_t bytes) { ::Test::writeFile(dir / name, std::string(bytes, 'x')); }
    void append(const std::string& name, size_t bytes) {
        std::ofstream(dir / name, std::ios::binary | std::ios::app) << std::string(bytes, 'y');
    }
    // Opens the folder in the model, which takes its changes only when told, and waits for the read.
    void show(FolderModel& model) {
        model.setChangePause(LongPause);
        model.onApplied = [this] { ++applied; };
        model.open(folder());
        ASSERT_TRUE(::Test::pumpUntil([&] { return model.listed(); }));
    }
    // Waits until the reader's next result has been applied.
    void waitForResult() {
        const int before = applied;
        ASSERT_TRUE(::Test::pumpUntil([&] { return applied > before; }));
    }
    static std::vector<std::string> names(const FolderModel& model) {
        std::vector<std::string> list;
        for (int row = 0; row < model.rowCount(); ++row)
            list.push_back(model.fileName(model.index(row, 0)).toStdString());
        return list;
    }
    static QString text(const FolderModel& model, const std::string& name, int column) {
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.fileName(model.index(row, 0)).toStdString() == name)
                return model.data(model.index(row, column), Qt::DisplayRole).toString();
        return QStringLiteral("(no row)");
    }

    ::Test::TempDir dir{"korvel-folder-model"};
    int applied = 0;
};

// Signals of the model a change may send, counted.
struct Signals {
    explicit Signals(FolderModel& model) {
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this] { ++inserted; });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this] { ++removed; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { ++moved; });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this] { ++changed; });
    }
    int resets = 0, layouts = 0, inserted = 0, removed = 0, moved = 0, changed = 0;
};

TEST_F(FolderModelTest, TheFolderIsReadOnceAndAChangedFileIsLookedUpAlone) {
    write("a.avi", 10);
    write("b.wav", 20);
    write(".hidden", 1);
    fs::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ::Test::OpenWatch opens(dir.path().string());
    FolderModel model(256);
    show(model);
    // Hidden entries and what is neither file nor folder are left out; folders first.
    EXPECT_EQ(names(model), (std::vector<std::string>{"sub", "a.avi", "b.wav"}));
    EXPECT_EQ(model.folderReads(), 1);
    EXPECT_EQ(opens.take(), std::vector<std::string>{""}) << "one read of the folder, no entry opened";
    EXPECT_EQ(model.watchedFiles(), (QStringList{"a.avi", "b.wav"}));

    Signals counted(model);
    append("a.avi", 1000);
    opens.take();
    model.noteFileChanged(pathOf("a.avi"));
    EXPECT_TRUE(model.changesWaiting());
    EXPECT_EQ(model.fileLookups(), 0) << "taken at the end of the pause";
    model.takeChanges();
    EXPECT_EQ(model.fileLookups(), 1);
    ASSERT_TRUE(::Test::pumpUntil([&] { return text(model, "a.avi", 1) == QLocale::system().formattedDataSize(1010); }))
        << text(model, "a.avi", 1).toStdString();
    EXPECT_EQ(model.folderReads(), 1) << "the folder is not read again";
    EXPECT_TRUE(opens.take().empty());
    EXPECT_EQ(counted.resets + counted.layouts + counted.inserted + counted.removed, 0);
    EXPECT_EQ(counted.changed, 1);

    // A watched file that goes loses its row and its watch.
    fs::remove(dir / "b.wav");
    model.noteFileChanged(pathOf("b.wav"));
    model.takeChanges();
    waitForResult();
    EXPECT_EQ(names(model), (std::vector<std::string>{"sub", "a.avi"}));
    EXPECT_EQ(model.watchedFiles(), QStringList{"a.avi"});
    EXPECT_EQ(counted.removed, 1);

    // A model that goes while its read runs ends its reader.
    {
        FolderModel gone(256);
        gone.open(folder());
    }
}

// However many changes come in a pause, one look-up (or one read) takes them; none is sent while
// another is on its way, and the pause after its result takes what came meanwhile.
TEST_F(FolderModelTest, ABurstOfChangesIsTakenOncePerPause) {
    for (int i = 0; i < 50; ++i)
        write("f" + std::to_string(i) + ".wav", 1);
    FolderModel model(256);
    show(model);
    for (int i = 0; i < 1000; ++i)
        model.noteFileChanged(pathOf("f" + std::to_string(i % 50) + ".wav"));
    EXPECT_TRUE(model.changesWaiting());
    EXPECT_EQ(model.fileLookups(), 0);
    model.takeChanges();
    EXPECT_EQ(model.fileLookups(), 1);
    EXPECT_FALSE(model.changesWaiting());
    for (int i = 0; i < 1000; ++i)
        model.noteFileChanged(pathOf("f" + std::to_string(i % 50) + ".wav"));
    EXPECT_FALSE(model.changesWaiting()) << "the pause starts with the result";
    model.takeChanges();
    EXPECT_EQ(model.fileLookups(), 1) << "one on its way at a time";
    waitForResult();
    EXPECT_TRUE(model.changesWaiting());
    model.takeChanges();
    EXPECT_EQ(model.fileLookups(), 2);
    waitForResult();
    EXPECT_FALSE(model.changesWaiting());
    model.takeChanges();
    EXPECT_EQ(model.fileLookups(), 2) << "nothing left to take";

    // Changes of the folder's entries among them: one read, which brings the files too.
    for (int i = 0; i < 1000; ++i) {
        model.noteFileChanged(pathOf("f" + std::to_string(i % 50) + ".wav"));
        model.noteFolderChanged(folder());
    }
    model.takeChanges();
    waitForResult();
    EXPECT_EQ(model.folderReads(), 2);
    EXPECT_EQ(model.fileLookups(), 2);
    EXPECT_FALSE(model.changesWaiting());
    // Changes of other folders are not the model's.
    model.noteFileChanged(QString::fromStdString((dir.path().parent_path() / "elsewhere.wav").string()));
    model.noteFolderChanged(QString::fromStdString(dir.path().parent_path().string()));
    EXPECT_FALSE(model.changesWaiting());
}

TEST_F(FolderModelTest, AChangeOfTheEntriesTouchesOnlyTheRowsThatDiffer) {
    write("keep.avi", 5);
    write("grow.avi", 5);
    write("gone.avi", 5);
    FolderModel model(256);
    show(model);
    Signals counted(model);
    fs::remove(dir / "gone.avi");
    write("new.avi", 7);
    append("grow.avi", 95);
    model.noteFolderChanged(folder());
    model.takeChanges();
    waitForResult();
    EXPECT_EQ(names(model), (std::vector<std::string>{"grow.avi", "keep.avi", "new.avi"}));
    EXPECT_EQ(text(model, "grow.avi", 1), QLocale::system().formattedDataSize(100));
    EXPECT_EQ(counted.resets, 0);
    EXPECT_EQ(counted.inserted, 1);
    EXPECT_EQ(counted.removed, 1);
    EXPECT_EQ(counted.changed, 1);
    EXPECT_EQ(model.folderReads(), 2);
    EXPECT_TRUE(model.watchedFiles().contains("new.avi"));
    EXPECT_FALSE(model.watchedFiles().contains("gone.avi"));

    // More than the limit changed: all rows at once.
    for (int i = 0; i <= FolderModel::ResetLimit; ++i)
        write("many" + std::to_string(i) + ".wav", 1);
    model.noteFolderChanged(folder());
    model.takeChanges();
    waitForResult();
    EXPECT_EQ(model.rowCount(), FolderModel::ResetLimit + 4);
    EXPECT_EQ(counted.resets, 1);
    EXPECT_EQ(counted.inserted, 1);
}

// Name, size, type and date orders, ascending and descending (the exact reverse); a row whose value
// changes moves to its place in the order shown.
TEST_F(FolderModelTest, RowsComeInTheDesktopsOrdersAndAChangedRowMovesToItsPlace) {
    const auto at = [](int seconds) {
        return fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(seconds);
    };
    write("a10.avi", 5);
    write("a2.wav", 50);
    write("B.png", 5);
    fs::create_directory(dir / "sub");
    fs::last_write_time(dir / "sub", at(0));
    fs::last_write_time(dir / "a2.wav", at(1));
    fs::last_write_time(dir / "a10.avi", at(2));
    fs::last_write_time(dir / "B.png", at(3));
    FolderModel model(256);
    show(model);
    using Names = std::vector<std::string>;
    const struct {
        int column;
        Names ascending;
    } orders[] = {
        {FolderModel::NameColumn, {"sub", "a2.wav", "a10.avi", "B.png"}},
        {FolderModel::SizeColumn, {"sub", "a10.avi", "B.png", "a2.wav"}},
        {FolderModel::DateColumn, {"sub", "a2.wav", "a10.avi", "B.png"}},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.column);
        model.sort(order.column, Qt::AscendingOrder);
        EXPECT_EQ(names(model), order.ascending);
        model.sort(order.column, Qt::DescendingOrder);
        EXPECT_EQ(names(model), Names(order.ascending.rbegin(), order.ascending.rend()));
    }
    // The type order needs the types, which come from the reader: the rows follow them.
    model.sort(FolderModel::TypeColumn, Qt::AscendingOrder);
    const auto typeOrdered = [&] {
        for (int row = 1; row < model.rowCount(); ++row) {
            const int sign = Platform::compareNatural(model.data(model.index(row - 1, 2), Qt::DisplayRole).toString().toStdWString(),
                                                      model.data(model.index(row, 2), Qt::DisplayRole).toString().toStdWString());
            if (sign > 0)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(::Test::pumpUntil(typeOrdered)) << testing::PrintToString(names(model));

    model.sort(FolderModel::SizeColumn, Qt::AscendingOrder);
    Signals counted(model);
    append("a10.avi", 95);
    model.noteFileChanged(pathOf("a10.avi"));
    model.takeChanges();
    waitForResult();
    EXPECT_EQ(names(model), (Names{"sub", "B.png", "a2.wav", "a10.avi"}));
    EXPECT_EQ(counted.moved, 1);
    EXPECT_EQ(counted.resets + counted.layouts, 0);
}

// The type and the icon of every entry come from its name: no entry is opened, not even a file
// whose contents would tell another type, and a FIFO (whose open would wait for a writer) is left
// out without being opened.
TEST_F(FolderModelTest, TypesAndIconsComeFromTheNamesWithoutOpeningAnEntry) {
    ::Test::writeFile(dir / "noext", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    write("clip.avi", 10);
    fs::create_directory(dir / "sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ::Test::OpenWatch opens(dir.path().string());
    FolderModel model(256);
    show(model);
    EXPECT_EQ(names(model), (std::vector<std::string>{"sub", "clip.avi", "noext"}));
    QMimeDatabase mime;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex name = model.index(row, 0);
        SCOPED_TRACE(model.fileName(name).toStdString());
        const QIcon icon = model.data(name, Qt::DecorationRole).value<QIcon>();
        const QString type = model.data(model.index(row, 2), Qt::DisplayRole).toString();
        if (model.isDir(name))
            continue;
        const QMimeType byName = mime.mimeTypeForFile(model.fileName(name), QMimeDatabase::MatchExtension);
        EXPECT_EQ(type, byName.comment().isEmpty() ? byName.name() : byName.comment());
        EXPECT_EQ(icon.name(), QIcon::fromTheme(byName.iconName(), QIcon::fromTheme(byName.genericIconName())).name());
    }
    // Also in the type order, whose types the reader finds.
    model.sort(FolderModel::TypeColumn, Qt::AscendingOrder);
    ASSERT_TRUE(::Test::pumpUntil([&] { return applied >= 2; }));
    EXPECT_EQ(opens.take(), std::vector<std::string>{""}) << "the folder's read alone";
}

} // namespace
