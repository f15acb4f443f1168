#include "core/ini_file.h"
#include "core/singleton.h"
#include "tests/support/open_watch.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/window/window_fixture.h"
#include "window/control/explorer_control.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTreeView>

#include <fstream>
#include <sys/stat.h>

namespace {

using Platform::ExplorerView;

class ExplorerTest : public ::Test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        startService();
        client = std::make_unique<::Test::TestClient>(&client, L"Explorer", "Window.explorer",
                                                      Window::WindowClient::DefaultLayout{0, 0, 1, 1, 4, true}, 0);
        Window::WindowService::current()->updateLayout();
        container = std::make_unique<Window::ControlContainer>(client.get(), 200, &client->rect, &client->rect);
    }
    void TearDown() override {
        container.reset();
        client.reset();
        WindowTest::TearDown();
    }
    std::unique_ptr<::Test::TestClient> client;
    std::unique_ptr<Window::ControlContainer> container;
};

TEST_F(ExplorerTest, FirstStartShowsTheDesktopInDetailsWithTheDefaultColumns) {
    Control::ExplorerControl explorer(*container, 0, 0, 0, 0, "Window.explorer");
    std::vector<std::wstring> navigated;
    explorer.onNavigate = [&](Control::ExplorerControl& e) { navigated.push_back(e.folderPath); };
    EXPECT_FALSE(explorer.initialized);
    container->updateChildLayout(); // shown with a size: the view is made
    ASSERT_TRUE(explorer.initialized);
    EXPECT_TRUE(explorer.browser->isShown());
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    std::wstring expected = (QFileInfo(desktop).isDir() ? desktop : QDir::homePath()).toStdWString();
    ASSERT_EQ(navigated.size(), 1u);
    EXPECT_EQ(QDir(QString::fromStdWString(navigated[0])).absolutePath().toStdWString(),
              QDir(QString::fromStdWString(expected)).absolutePath().toStdWString());
    EXPECT_EQ(explorer.browser->viewMode(), 4);
    EXPECT_EQ(explorer.browser->iconSize(), 48);
    auto columns = explorer.browser->columns();
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].key, ExplorerView::NameKey);
    EXPECT_EQ(columns[1].key, ExplorerView::SizeKey);
    EXPECT_EQ(columns[2].key, ExplorerView::DateKey);
    // Hidden, the view shrinks to nothing instead of going.
    explorer.visible = false;
    explorer.procMove();
    EXPECT_FALSE(explorer.browser->isShown());
}

// First shown in the start's last layout (the docked windows' paints held), the view is made in the
// message loop's next turn: once, however many held layouts came before, and not at all for a
// control destroyed before that turn.
TEST_F(ExplorerTest, AFirstShowInTheHeldLayoutMakesTheViewInTheNextTurnOnce) {
    const struct {
        int heldLayouts;
        bool destroyedBeforeTheTurn;
    } cases[] = {{1, false}, {3, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heldLayouts << " held layouts, destroyed " << c.destroyedBeforeTheTurn);
        auto explorer = std::make_unique<Control::ExplorerControl>(*container, 0, 0, 0, 0, "Window.explorer");
        int navigations = 0;
        explorer->onNavigate = [&](Control::ExplorerControl&) { ++navigations; };
        client->onMove = [&] { container->updateChildLayout(); };
        for (int i = 0; i < c.heldLayouts; ++i)
            Window::WindowService::current()->updateLayoutPaintingLater();
        EXPECT_FALSE(explorer->initialized) << "made inside the held layout";
        EXPECT_EQ(explorer->browser, nullptr);
        if (c.destroyedBeforeTheTurn)
            explorer.reset();
        pump();
        client->onMove = nullptr;
        if (c.destroyedBeforeTheTurn) {
            EXPECT_EQ(navigations, 0);
            continue;
        }
        ASSERT_TRUE(explorer->initialized);
        EXPECT_TRUE(explorer->browser->isShown());
        EXPECT_EQ(explorer->browser->rect().width(), explorer->visibleRect.w);
        EXPECT_EQ(navigations, 1);
        // A plain layout afterwards places the made view without making it again.
        Window::WindowService::current()->updateLayout();
        container->updateChildLayout();
        pump();
        EXPECT_EQ(navigations, 1);
    }
}

TEST_F(ExplorerTest, TheLayoutIsKeptAndAMissingFolderFallsBack) {
    ::Test::TempDir folder("korvel-explorer");
    std::string columns = std::string("ColumnNum=2\nColumnList=") + "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 14," +
                          "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 10\nColumnWidth=120,240\n";
    System::Singleton<System::IniFile>::get().loadMemory(
        ("[Window.explorer]\nFolderPath=" + folder.path().string() + "\nFolderViewMode=4\n" + columns +
         "SortColumn={B725F130-47EF-101A-A5F1-02608C9EEBAC} 12\nSortDirection=-1\n")
            .c_str());
    {
        Control::ExplorerControl explorer(*container, 0, 0, 0, 0, "Window.explorer");
        container->updateChildLayout();
        ASSERT_TRUE(explorer.initialized);
        EXPECT_EQ(explorer.folderPath, folder.path().wstring());
        auto shown = explorer.browser->columns();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].key, ExplorerView::DateKey);
        EXPECT_EQ(shown[0].width, 120);
        EXPECT_EQ(shown[1].width, 240);
        EXPECT_EQ(explorer.browser->sortColumn(), ExplorerView::SizeKey);
        EXPECT_EQ(explorer.browser->sortDirection(), -1);
    }
    // Stored at destruction; read back the same.
    auto section = System::Singleton<System::IniFile>::get().getSection("Window.explorer");
    EXPECT_EQ(section.findValue("ColumnWidth").text, "120,240");

    // Fewer widths than columns: the default columns; a folder that is gone: the Desktop.
    System::Singleton<System::IniFile>::get().clear();
    System::Singleton<System::IniFile>::get().loadMemory(
        "[Window.explorer]\nFolderPath=/no/such/folder\nColumnNum=2\nColumnWidth=100\n");
    Control::ExplorerControl again(*container, 0, 0, 0, 0, "Window.explorer");
    container->updateChildLayout();
    EXPECT_NE(again.folderPath, L"/no/such/folder");
    EXPECT_EQ(again.browser->columns().size(), 3u);
}

// Without a stored sort column the entries come in name order (no column marked), not in the
// order the file system lists them.
TEST_F(ExplorerTest, WithoutAStoredSortTheEntriesAreInNameOrder) {
    ::Test::TempDir folder("korvel-explorer-sort");
    const std::vector<std::wstring> names{L"a1.png", L"b2.png", L"c3.png", L"d4.png", L"e5.png", L"f6.png"};
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        QFile(QString::fromStdWString(folder.path().wstring() + L"/" + *name)).open(QIODevice::WriteOnly);
    System::Singleton<System::IniFile>::get().loadMemory(
        ("[Window.explorer]\nFolderPath=" + folder.path().string() + "\nFolderViewMode=4\n").c_str());
    Control::ExplorerControl explorer(*container, 0, 0, 0, 0, "Window.explorer");
    container->updateChildLayout();
    ASSERT_TRUE(explorer.initialized);
    // The entries come in as the listing reads them and are sorted a moment later.
    EXPECT_TRUE(::Test::pumpUntil([&] { return explorer.browser->shownNames() == names; }, 5000));
    EXPECT_EQ(explorer.browser->shownNames(), names);
    EXPECT_EQ(explorer.browser->sortColumn(), L"");
}

// The explorer's list and the folder it shows: the row of a name (invalid when none) and a column's
// text.
QModelIndex rowOf(QTreeView* view, const QString& name) {
    for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

QString columnText(QTreeView* view, const QString& name, int column) {
    const QModelIndex index = rowOf(view, name);
    return index.isValid() ? index.siblingAtColumn(column).data().toString() : QString();
}

// A file written while its folder is on show has its size shown again without the folder being read
// again (the kernel's open events of the folder counted).
TEST_F(ExplorerTest, AChangedFileIsShownAgainWithoutReadingItsFolderAgain) {
    ::Test::TempDir folder("korvel-explorer-change");
    for (int i = 0; i < 20; ++i)
        ::Test::writeFile(folder / ("clip" + std::to_string(i) + ".avi"), "x");
    ::Test::writeFile(folder / "take.avi", "");
    System::Singleton<System::IniFile>::get().loadMemory(
        ("[Window.explorer]\nFolderPath=" + folder.path().string() + "\nFolderViewMode=4\n").c_str());
    Control::ExplorerControl explorer(*container, 0, 0, 0, 0, "Window.explorer");
    container->updateChildLayout();
    ASSERT_TRUE(explorer.initialized);
    auto* view = surface(container->window())->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(::Test::pumpUntil([&] { return rowOf(view, "take.avi").isValid(); })) << "listed";
    const QString empty = columnText(view, "take.avi", 1);

    std::ofstream(folder / "take.avi", std::ios::binary | std::ios::app) << std::string(100000, 'x');
    ::Test::OpenWatch opens(folder.path().string());
    const QString grown = QLocale::system().formattedDataSize(100000);
    ASSERT_NE(grown, empty);
    EXPECT_TRUE(::Test::pumpUntil([&] { return columnText(view, "take.avi", 1) == grown; }))
        << columnText(view, "take.avi", 1).toStdString();
    for (const std::string& opened : opens.take())
        EXPECT_NE(opened, "") << "the folder was read again";
}

// The list's icons and types come from the names: a file whose contents would tell another type is
// not opened for them, nor is a FIFO (whose open waits for a writer) in the folder.
TEST_F(ExplorerTest, IconsAndTypesComeFromTheNamesWithoutOpeningAFile) {
    ::Test::TempDir folder("korvel-explorer-icons");
    ::Test::writeFile(folder / "noext", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    ::Test::writeFile(folder / "clip.avi", "RIFF");
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    System::Singleton<System::IniFile>::get().loadMemory(
        ("[Window.explorer]\nFolderPath=" + folder.path().string() + "\nFolderViewMode=4\nColumnNum=3\n" +
         "ColumnList={B725F130-47EF-101A-A5F1-02608C9EEBAC} 10,{B725F130-47EF-101A-A5F1-02608C9EEBAC} 4," +
         "{B725F130-47EF-101A-A5F1-02608C9EEBAC} 12\nColumnWidth=200,150,80\n")
            .c_str());
    ::Test::OpenWatch opens(folder.path().string());
    Control::ExplorerControl explorer(*container, 0, 0, 0, 0, "Window.explorer");
    container->updateChildLayout();
    ASSERT_TRUE(explorer.initialized);
    auto* view = surface(container->window())->findChild<QTreeView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(::Test::pumpUntil([&] { return rowOf(view, "noext").isValid() && rowOf(view, "clip.avi").isValid(); }))
        << "listed";
    // Drawn, and every row's icon and type asked for.
    view->viewport()->grab();
    pump();
    for (const char* name : {"noext", "clip.avi"}) {
        SCOPED_TRACE(name);
        rowOf(view, name).data(Qt::DecorationRole);
        EXPECT_FALSE(columnText(view, name, 2).isEmpty());
    }
    EXPECT_FALSE(rowOf(view, "pipe").isValid()) << "a FIFO is no entry of the list";
    for (const std::string& opened : opens.take())
        EXPECT_EQ(opened, "") << "an entry of the folder was opened";
}

} // namespace
