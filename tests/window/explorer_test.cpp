#include "core/ini_file.h"
#include "core/singleton.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "tests/window/window_fixture.h"
#include "window/control/explorer_control.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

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

} // namespace
