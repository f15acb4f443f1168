// The media explorer windows on the running program, used as a user does: clicks on the header's
// buttons, a path typed into the box and Enter, the right-click menu, the bookmark list. The folders
// are a temporary tree; "ExplorerWindowNum" comes from a style.conf in "%AppData%".

#include "tests/ui/timeline/timeline_fixture.h"

#include "core/logger.h"
#include "core/singleton.h"
#include "media/style_config.h"
#include "media/style_set.h"
#include "platform/window/dialog_window.h"
#include "platform/window/frame_window.h"
#include "platform/window/popups.h"
#include "platform/window/window_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_thread.h"
#include "ui/panels/explorer_component.h"
#include "window/list_box.h"
#include "window/window_floating.h"
#include "window/window_service.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace TimelineTest;
using Component::ExplorerComponent;
namespace fs = std::filesystem;

// A temporary folder tree and, while it lives, a style.conf that asks for count explorer windows.
class ExplorerTree {
public:
    explicit ExplorerTree(int count)
        : files_({::Test::appDataDir() / "style.conf", ::Test::appDataDir() / "explorer.ini"}) {
        for (const char* folder : {"a.b.c", "2", "10", "sub/deeper", "gone"})
            fs::create_directories(dir_ / folder);
        ::Test::writeFile(::Test::appDataDir() / "style.conf",
                          "[Layout]\r\nExplorerWindowNum=" + std::to_string(count) + "\r\n");
    }
    std::wstring operator/(const char* name) const { return (dir_.path() / name).wstring(); }
    std::wstring root() const { return dir_.path().wstring(); }

private:
    ShownExplorers shown_;
    ::Test::TempDir dir_{"korvel-explorer-tree"};
    ::Test::RemovedFiles files_;
};

ExplorerComponent& explorerWindow(int index) {
    ExplorerComponent* window = ExplorerComponent::instance(index);
    if (!window)
        throw std::runtime_error("no explorer window " + std::to_string(index));
    return *window;
}

QWidget* explorerSurface(const ExplorerComponent& window) { return Platform::windowWidget(window.clientWindow()); }

QPoint explorerCentre(const Window::Rect& r) { return QPoint(r.x + r.w / 2, r.y + r.h / 2); }

void explorerClick(QWidget* surface, QPoint at) {
    advanceClickClock();
    QTest::mouseMove(surface, at);
    QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, at);
    pump();
    advanceClickClock();
}

// A click on the path box, all of its text selected and replaced by text, then Enter.
void explorerTypePath(ExplorerComponent& window, const std::wstring& text) {
    QWidget* surface = explorerSurface(window);
    explorerClick(surface, explorerCentre(window.pathBox.fullRect));
    QTest::keyClick(surface, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(surface, QString::fromStdWString(text));
    pump();
    EXPECT_EQ(window.pathBox.text, text);
    QTest::keyClick(surface, Qt::Key_Return);
    pump();
}

// A right click at a point of the window's surface; whether a popup menu came (answered by hook).
bool explorerRightClick(QWidget* surface, QPoint at, const Platform::PopupMenuHook& hook) {
    advanceClickClock();
    bool shown = false;
    Platform::setPopupMenuHook([&](Platform::MenuHandle menu) {
        shown = true;
        return hook(menu);
    });
    QTest::mouseMove(surface, at);
    QTest::mousePress(surface, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(surface, Qt::RightButton, Qt::NoModifier, at);
    pump();
    Platform::setPopupMenuHook(nullptr);
    advanceClickClock();
    pump();
    return shown;
}

// A right click on the window's back button (the header, outside the folder view): its menu is
// answered by choosing caption under the submenus of path; look sees the menu first. While the
// path box of an explorer has the keyboard focus the first right click only takes it away, as in
// any edit box.
void chooseInExplorerMenu(ExplorerComponent& window, const wchar_t* caption,
                          std::initializer_list<const wchar_t*> path = {},
                          const std::function<void(Platform::MenuHandle)>& look = nullptr) {
    QWidget* surface = explorerSurface(window);
    const QPoint at = explorerCentre(window.backButton.fullRect);
    bool boxFocused = false;
    for (const auto& other : ExplorerComponent::instances())
        boxFocused |= other && other->pathBox.focused;
    if (boxFocused) {
        EXPECT_FALSE(explorerRightClick(surface, at, [](Platform::MenuHandle) { return 0; }));
        for (const auto& other : ExplorerComponent::instances())
            EXPECT_FALSE(other && other->pathBox.focused);
    }
    const bool shown = explorerRightClick(surface, at, [&](Platform::MenuHandle menu) {
        if (look)
            look(menu);
        return std::max(0, itemId(subMenuAt(menu, path), caption));
    });
    EXPECT_TRUE(shown) << "no menu";
}

// "ブックマークに追加" from the menu, the name dialog answered with name (checking what it offered).
void addBookmarkByMenu(ExplorerComponent& window, const std::wstring& offered, const std::wstring& name) {
    int dialogs = 0;
    Platform::setDialogHook([&](Platform::WindowHandle dialog) {
        ++dialogs;
        QWidget* widget = Platform::windowWidget(dialog);
        EXPECT_EQ(widget->windowTitle().toStdWString(), L"ブックマークの追加");
        auto* field = widget->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text().toStdWString(), offered);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdWString(name));
        Platform::sendDialogKey(dialog, Platform::VK_RETURN);
    });
    chooseInExplorerMenu(window, L"ブックマークに追加", {}, [](Platform::MenuHandle menu) {
        EXPECT_TRUE(Platform::isMenuItemEnabled(menu, itemId(menu, L"ブックマークに追加")));
        EXPECT_FALSE(Platform::isMenuItemEnabled(menu, itemId(menu, L"ブックマークから削除")));
    });
    Platform::setDialogHook(nullptr);
    EXPECT_EQ(dialogs, 1);
}

bool explorerLogged(const std::string& text) {
    for (const auto& line : System::Singleton<System::Logger>::get().copyView())
        if (line.text.find(text) != std::string::npos)
            return true;
    return false;
}

std::vector<std::wstring> bookmarkNames() {
    std::vector<std::wstring> names;
    for (const auto& bookmark : ExplorerComponent::bookmarks().items)
        names.push_back(bookmark.name);
    return names;
}

// The colour of a style key (its first colour).
QColor styleColour(const char* key) {
    const auto colours = Resource::parseColorList(Media::StyleConfig::readText("Color", key));
    return QColor::fromRgbF(colours.at(0).r, colours.at(0).g, colours.at(0).b);
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of the image's rectangle near the colour.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(QColor(image.pixel(x, y)), colour, tolerance);
    return count;
}

// The row of the entry name in the folder view: its index in the first column (invalid when none).
QModelIndex entryOf(QTreeView* view, const QString& name) {
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row) {
        const QModelIndex index = view->model()->index(row, 0, root);
        if (index.data().toString() == name)
            return index;
    }
    return {};
}

QString sizeText(QTreeView* view, const QString& name) {
    const QModelIndex index = entryOf(view, name);
    return index.isValid() ? index.siblingAtColumn(1).data().toString() : QString();
}

// The folder view draws in the style's colours (its rows as the program's lists, not the desktop's
// light list); the bookmark dialog's field selects in the style's colours too. A file written while
// its folder is on show shows its size as it grows.
TEST(ExplorerWindow, TheViewAndTheFieldsDrawInTheStyleAndAGrowingFileShowsItsSize) {
    ExplorerTree tree(1);
    const fs::path growing = fs::path(tree / "sub") / "take.avi";
    ::Test::writeFile(growing, "");
    runInProgram([&] {
        auto& w = explorerWindow(0);
        explorerTypePath(w, tree / "sub");
        auto* view = explorerSurface(w)->findChild<QTreeView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return entryOf(view, "take.avi").isValid(); }, 10000)) << "listed";
        const QString empty = sizeText(view, "take.avi");

        // The list: its empty part in the background colour, the row's name in the text colour.
        view->clearSelection();
        view->setCurrentIndex({});
        pump();
        const QImage list = view->viewport()->grab().toImage();
        const QRect nameRect = view->visualRect(entryOf(view, "take.avi"));
        ASSERT_FALSE(nameRect.isEmpty());
        const QColor background = styleColour("Background"), text = styleColour("Text");
        EXPECT_EQ(QColor(list.pixel(list.width() - 2, list.height() - 2)).name().toStdString(),
                  background.name().toStdString())
            << "below the rows";
        EXPECT_GT(pixelsNear(list, nameRect, text, 40), 0) << "the name in the text colour";
        EXPECT_EQ(pixelsNear(list, nameRect, Qt::white, 12), 0) << "no light list";

        // The field of the bookmark name dialog: its selected text on the style's selection colour.
        int probed = 0;
        Platform::setDialogHook([&](Platform::WindowHandle dialog) {
            auto* field = Platform::windowWidget(dialog)->findChild<QLineEdit*>();
            ASSERT_NE(field, nullptr);
            field->setFocus();
            field->setText(QStringLiteral("素材 sub"));
            field->selectAll();
            const QImage image = field->grab().toImage();
            const QRect inner = field->rect().adjusted(3, 3, -3, -3);
            EXPECT_GT(pixelsNear(image, inner, styleColour("TextSelect"), 6), 20) << "the selection colour";
            EXPECT_GT(pixelsNear(image, inner, text, 40), 0) << "the selected text colour";
            ++probed;
            Platform::sendDialogKey(dialog, Platform::VK_ESCAPE);
        });
        chooseInExplorerMenu(w, L"ブックマークに追加");
        Platform::setDialogHook(nullptr);
        EXPECT_EQ(probed, 1);

        // The file grows: the list follows without any change to the folder's entries.
        {
            std::ofstream file(growing, std::ios::binary | std::ios::app);
            file << std::string(100000, 'x');
        }
        const QString grown = QLocale::system().formattedDataSize(100000);
        ASSERT_NE(grown, empty);
        // Waits on the event loop, bounded: the change is followed within a pause.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sizeText(view, "take.avi") == grown; }, 10000))
            << sizeText(view, "take.avi").toStdString() << " instead of " << grown.toStdString();
    });
}

TEST(ExplorerWindow, BackForwardAndParentFollowTheFoldersVisited) {
    ExplorerTree tree(1);
    runInProgram([&] {
        ASSERT_EQ(ExplorerComponent::instances().size(), 1u);
        auto& w = explorerWindow(0);
        EXPECT_FALSE(w.isHidden());
        EXPECT_EQ(w.sectionName, "Window.explorer:1");
        EXPECT_EQ(std::wstring(w.title), L"メディアエクスプローラー:1");
        ASSERT_TRUE(w.explorer.initialized) << "the view is made once the window is shown with a size";
        const std::wstring start = w.currentPath();
        ASSERT_FALSE(start.empty());
        EXPECT_EQ(w.pathBox.text, start);

        explorerTypePath(w, tree / "sub");
        EXPECT_EQ(w.currentPath(), tree / "sub");
        explorerTypePath(w, tree / "sub/deeper");
        EXPECT_EQ(w.currentPath(), tree / "sub/deeper");
        EXPECT_EQ(w.pathBox.text, tree / "sub/deeper");
        EXPECT_EQ(w.getTabTitle(), L"deeper");
        EXPECT_EQ(w.getTitle(), tree / "sub/deeper");

        QWidget* surface = explorerSurface(w);
        const struct {
            const Window::WindowControl* button;
            std::wstring expected;
        } steps[] = {
            {&w.backButton, tree / "sub"},   {&w.backButton, start},  {&w.backButton, start}, // nothing further back
            {&w.forwardButton, tree / "sub"}, {&w.forwardButton, tree / "sub/deeper"},
            {&w.parentButton, tree / "sub"}, {&w.parentButton, tree.root()},
            {&w.forwardButton, tree.root()}, // a new navigation dropped the forward list
            {&w.backButton, tree / "sub"},
        };
        int n = 0;
        for (const auto& step : steps) {
            explorerClick(surface, explorerCentre(step.button->fullRect));
            EXPECT_EQ(w.currentPath(), step.expected) << "step " << n;
            EXPECT_EQ(w.pathBox.text, step.expected) << "step " << n;
            ++n;
        }
        // A path that is no folder ends at the Desktop, as the first start did.
        explorerTypePath(w, tree / "none");
        EXPECT_EQ(w.currentPath(), start);
        // The menu's folder shortcuts lead to the program's data folders.
        chooseInExplorerMenu(w, L"アプリケーションデータフォルダ", {L"アプリケーションデータ"});
        EXPECT_TRUE(fs::equivalent(fs::path(w.currentPath()), ::Test::appDataDir())) << fs::path(w.currentPath());
    });
}

TEST(ExplorerWindow, TwoWindowsShareBookmarksAndANameInTheBoxLeadsToItsFolder) {
    ExplorerTree tree(2);
    runInProgram([&] {
        ASSERT_EQ(ExplorerComponent::instances().size(), 2u);
        auto& w0 = explorerWindow(0);
        auto& w1 = explorerWindow(1);
        EXPECT_FALSE(w0.isHidden());
        EXPECT_TRUE(w1.isHidden()) << "number 2 is hidden by default";
        EXPECT_EQ(w1.sectionName, "Window.explorer:2");
        EXPECT_TRUE(bookmarkNames().empty());

        // a.b.c offers a.b; the bookmark is taken under the name typed.
        explorerTypePath(w0, tree / "a.b.c");
        addBookmarkByMenu(w0, L"a.b", L"clips");
        ASSERT_EQ(bookmarkNames(), std::vector<std::wstring>{L"clips"});
        EXPECT_EQ(ExplorerComponent::bookmarks().items[0].path, tree / "a.b.c");
        EXPECT_EQ(w0.pathBox.text, L"clips");
        EXPECT_EQ(w0.getTitle(), L"clips");
        EXPECT_EQ(w0.getTabTitle(), L"clips");

        // Enter on the name the box shows stays in that folder.
        QWidget* surface = explorerSurface(w0);
        explorerClick(surface, explorerCentre(w0.pathBox.fullRect));
        QTest::keyClick(surface, Qt::Key_Return);
        pump();
        EXPECT_EQ(w0.currentPath(), tree / "a.b.c");
        // The name typed elsewhere leads there too.
        explorerTypePath(w0, tree / "sub");
        explorerTypePath(w0, L"clips");
        EXPECT_EQ(w0.currentPath(), tree / "a.b.c");

        // The second window, shown, names the same folder by the same bookmark.
        Window::WindowService::current()->showClient(&w1);
        pump();
        ASSERT_FALSE(w1.isHidden());
        ASSERT_TRUE(w1.explorer.initialized);
        explorerTypePath(w1, tree / "a.b.c");
        EXPECT_EQ(w1.pathBox.text, L"clips");
        // Removed in the first window, the second one's box falls back to the path.
        chooseInExplorerMenu(w0, L"ブックマークから削除", {}, [](Platform::MenuHandle menu) {
            EXPECT_FALSE(Platform::isMenuItemEnabled(menu, itemId(menu, L"ブックマークに追加")));
            EXPECT_TRUE(Platform::isMenuItemEnabled(menu, itemId(menu, L"ブックマークから削除")));
        });
        EXPECT_TRUE(bookmarkNames().empty());
        EXPECT_EQ(w1.pathBox.text, tree / "a.b.c");
        EXPECT_EQ(w0.pathBox.text, tree / "a.b.c");

        // Added in the second window, the list is the first one's too: "2" sorts before "10".
        explorerTypePath(w1, tree / "10");
        addBookmarkByMenu(w1, L"10", L"10");
        explorerTypePath(w0, tree / "2");
        addBookmarkByMenu(w0, L"2", L"2");
        EXPECT_EQ(bookmarkNames(), (std::vector<std::wstring>{L"10", L"2"}));
        explorerClick(surface, explorerCentre(w0.bookmarkButton.fullRect));
        ASSERT_TRUE(Window::ListBox::visible());
        EXPECT_EQ(bookmarkNames(), (std::vector<std::wstring>{L"2", L"10"}));
        EXPECT_EQ(Window::ListBox::initialSelection(), 0) << "the current folder's bookmark";
        Platform::ListPopup::instance().click(1, false);
        pump();
        EXPECT_FALSE(Window::ListBox::visible());
        EXPECT_EQ(w0.currentPath(), tree / "10");
        EXPECT_EQ(w1.currentPath(), tree / "10") << "the other window stays";

        // A folder gone since it was opened is refused.
        explorerTypePath(w0, tree / "gone");
        fs::remove(fs::path(tree / "gone"));
        int dialogs = 0;
        Platform::setDialogHook([&](Platform::WindowHandle) { ++dialogs; });
        chooseInExplorerMenu(w0, L"ブックマークに追加");
        Platform::setDialogHook(nullptr);
        EXPECT_EQ(dialogs, 0);
        EXPECT_TRUE(explorerLogged("このフォルダはブックマークに追加できません"));
        EXPECT_EQ(bookmarkNames().size(), 2u);
    });
    // Written at the end in the order the list was last sorted.
    const std::string text = ::Test::readFile(::Test::appDataDir() / "explorer.ini");
    const auto saved = Component::ExplorerBookmarkFile::parse(text.data(), text.size());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].name, L"2");
    EXPECT_EQ(saved[1].name, L"10");
    EXPECT_EQ(saved[1].path, tree / "10");
}

TEST(ExplorerWindow, FloatsAndDocksKeepingItsFolderAndTheBookmarks) {
    ExplorerTree tree(1);
    ::Test::writeFile(::Test::appDataDir() / "explorer.ini",
                      "[bookmark.0]\r\nname=clips\r\npath=" + fs::path(tree / "a.b.c").string() + "\r\n");
    runInProgram([&] {
        auto* before = &explorerWindow(0);
        explorerTypePath(*before, L"clips");
        ASSERT_EQ(before->currentPath(), tree / "a.b.c");
        chooseInExplorerMenu(*before, L"ウィンドウを分離", {L"ウィンドウ配置"});
        auto& floating = explorerWindow(0);
        ASSERT_TRUE(floating.isFloating());
        ASSERT_TRUE(floating.floatingWindow);
        EXPECT_TRUE(Platform::isWindowVisible(floating.floatingWindow->hwnd));
        EXPECT_FALSE(floating.isHidden());
        ASSERT_TRUE(floating.explorer.initialized);
        EXPECT_EQ(floating.currentPath(), tree / "a.b.c");
        EXPECT_EQ(floating.pathBox.text, L"clips");
        EXPECT_EQ(bookmarkNames(), std::vector<std::wstring>{L"clips"});
        // Its buttons work in the floating window.
        explorerClick(explorerSurface(floating), explorerCentre(floating.parentButton.fullRect));
        EXPECT_EQ(floating.currentPath(), tree.root());
        explorerClick(explorerSurface(floating), explorerCentre(floating.backButton.fullRect));
        EXPECT_EQ(floating.currentPath(), tree / "a.b.c");

        chooseInExplorerMenu(floating, L"ウィンドウを統合", {L"ウィンドウ配置"});
        auto& docked = explorerWindow(0);
        EXPECT_FALSE(docked.isFloating());
        EXPECT_FALSE(docked.floatingWindow);
        EXPECT_FALSE(docked.isHidden());
        ASSERT_TRUE(docked.explorer.initialized);
        EXPECT_EQ(docked.currentPath(), tree / "a.b.c");
        EXPECT_EQ(docked.pathBox.text, L"clips");
        EXPECT_GT(docked.rect.w, 0);
        EXPECT_EQ(bookmarkNames(), std::vector<std::wstring>{L"clips"});
        explorerTypePath(docked, tree / "sub");
        EXPECT_EQ(docked.currentPath(), tree / "sub");
    });
}

} // namespace
