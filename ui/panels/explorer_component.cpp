/*
 * Implements the media explorer windows and the static bookmark helpers they share. Each
 * ExplorerComponent is built with an index, which fixes its title, its settings section and its
 * default placement. The header buttons drive the embedded ExplorerControl. Both its onNavigate
 * callback and the shared explorerEvent lead to updatePathText, which refreshes the path box and
 * the group tabs. Bookmark edits go through the single static list and fire explorerEvent, so
 * every window updates. ExplorerWindowList loads the bookmarks before creating the windows and
 * saves them after releasing them, and does neither when the configured count is 0.
 */
#include "ui/panels/explorer_component.h"

#include "core/file_name.h"
#include "core/log.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "core/tables.h"
#include "core/translate_service.h"
#include "core/ui_metrics.h"
#include "media/icon_shapes.h"
#include "media/style_set.h"
#include "platform/window/explorer_view.h"
#include "platform/window/window_messages.h"
#include "ui/menu/etc_menu.h"
#include "window/dialog/dialog_item.h"
#include "window/dialog/dialog_template.h"
#include "window/dialog/message_box.h"
#include "window/list_box.h"
#include "window/tool_tips.h"
#include "window/window_group_tab.h"
#include "window/window_menu.h"
#include "window/window_service.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>
#include <regex>
#include <system_error>

namespace Component {

namespace {

using ExplorerBrushes = Resource::StyleBrushList;

constexpr const wchar_t* ExplorerTitle = L"メディアエクスプローラー";
constexpr const wchar_t* ExplorerRefusedFolder = L"このフォルダはブックマークに追加できません";
// The upper bound that windowCount clamps the configured count to.
constexpr int ExplorerWindowLimit = 32;

// Titles are kept for the program's life: a window client holds its title's pointer, and the window
// service files clients by title.
const wchar_t* explorerTitleOf(int index) {
    // A deque grows at its end without moving earlier strings, so pointers handed out before stay
    // valid. Titles are filled up to the index: asking for index 2 first creates ":1", ":2" and
    // ":3", each one above its index.
    static std::deque<std::wstring> titles;
    while (titles.size() <= static_cast<size_t>(index))
        titles.push_back(std::wstring(ExplorerTitle) + L":" + std::to_wstring(titles.size() + 1));
    return titles[static_cast<size_t>(index)].c_str();
}

// Index 0 gives "Window.explorer:1".
std::string explorerSectionOf(int index) { return "Window.explorer:" + std::to_string(index + 1); }

Window::WindowClient::DefaultLayout explorerLayoutOf(int index) {
    const System::Table::WindowPlacement& p = System::Table::explorerPlacementOf(index);
    return {p.left, p.top, p.right, p.bottom, p.area, p.shown != 0};
}

// The path box takes no control characters.
const std::wregex& explorerPathCharacters() {
    // The pattern is static because the path box keeps its address in inputPattern.
    static const std::wregex pattern(L"[^\\x00-\\x1f]");
    return pattern;
}

} // namespace

// ---- the shared bookmarks

ExplorerBookmarkList& ExplorerComponent::bookmarks() {
    // This function-local static is built on first use and shared by every window and by the
    // static helpers.
    static ExplorerBookmarkList list;
    return list;
}

// The path is expanded on every call and not cached.
std::wstring ExplorerComponent::bookmarkFilePath() { return System::FileName::expanded(L"%AppData%/explorer.ini"); }

void ExplorerComponent::loadBookmarks() { bookmarks().load(bookmarkFilePath()); }

bool ExplorerComponent::saveBookmarks() { return bookmarks().save(bookmarkFilePath()); }

std::optional<std::wstring> ExplorerComponent::findBookmarkName(const std::wstring& path) {
    return bookmarks().findName(path);
}

void ExplorerComponent::removeBookmarks(const std::function<bool(const Bookmark&)>& predicate) {
    bookmarks().removeIf(predicate);
    // explorerEvent fires even when the predicate matched nothing, so the windows refresh
    // regardless.
    if (auto* events = Event::EventService::current())
        events->fireEvent(events->explorerEvent);
}

// ---- the window

ExplorerComponent::ExplorerComponent(int index)
    : MultiInstanceComponent(index),
      WindowClientRenderTarget(explorerTitleOf(index), explorerSectionOf(index).c_str(), explorerLayoutOf(index), 1),
      EventInstance(Event::EventService::current()), headerHeight(Setting::ExplorerHeaderHeight),
      children(this, 200, &rect, &rect),
      backButton(children, 0, 0, headerHeight, headerHeight, &Media::IconShapes::left, false),
      forwardButton(children, headerHeight, 0, headerHeight, headerHeight, &Media::IconShapes::right, false),
      parentButton(children, 2 * headerHeight, 0, headerHeight, headerHeight, &Media::IconShapes::up, false),
      pathBox(children),
      bookmarkButton(children, -headerHeight, 0, headerHeight, headerHeight, &Media::IconShapes::down, false),
      explorer(children, 0, headerHeight, 0, 0, sectionName.c_str()) {
    takesContextMenu = true;
    // The box starts at 3·headerHeight, after the three move buttons placed at 0, headerHeight and
    // 2·headerHeight; with headerHeight 24 it starts at 72.
    pathBox.setPlacement(3 * headerHeight, 0, -headerHeight, headerHeight);
    pathBox.centreY = true;
    pathBox.backgroundBrush = pathBox.brush(ExplorerBrushes::Grouping);
    pathBox.inputPattern = &explorerPathCharacters();
    pathBox.keyFilter = [this](int vk) {
        // Only Return is consumed (returns true) and browses; every other key returns false.
        if (vk != Platform::VK_RETURN)
            return false;
        browseToPathText();
        return true;
    };
    const struct {
        Control::IconButtonControl* button;
        const wchar_t* tip;
        unsigned flags;
    } moves[] = {{&backButton, L"前に戻る", Platform::ExplorerView::NavigateBack},
                 {&forwardButton, L"次に移動", Platform::ExplorerView::NavigateForward},
                 {&parentButton, L"親のフォルダに移動", Platform::ExplorerView::NavigateParent}};
    for (const auto& move : moves) {
        move.button->toolTipText = move.tip;
        // The flags are copied into a local so each lambda captures its own value rather than
        // anything from the temporary array, which ends with the constructor.
        const unsigned flags = move.flags;
        move.button->clickHandler = [this, flags](Control::ButtonControl&) { explorer.browseRelative(flags); };
    }
    bookmarkButton.toolTipText = L"ブックマークを表示";
    bookmarkButton.clickHandler = [this](Control::ButtonControl&) { showBookmarkList(); };
    explorer.onNavigate = [this](Control::ExplorerControl&) { updatePathText(); };
    // Without an event service the window refreshes only through its own onNavigate.
    if (auto* events = eventService())
        addListener(events->explorerEvent, [this] { updatePathText(); });
}

// The bookmark list's entries find their window by index, so an entry chosen after this window was
// made again reaches the new one.
ExplorerComponent::~ExplorerComponent() { explorer.onNavigate = nullptr; }

std::wstring ExplorerComponent::getTitle() {
    const std::wstring& path = currentPath();
    // Folder "C:/a/b" bookmarked as "work" gives "work". Unbookmarked it gives "C:/a/b", and with
    // no folder the translated title; a null title is treated as empty.
    if (auto name = findBookmarkName(path))
        return *name;
    if (!path.empty())
        return path;
    return Translate::menuText(title ? title : L"");
}

std::wstring ExplorerComponent::getTabTitle() {
    const std::wstring& path = currentPath();
    if (auto name = findBookmarkName(path))
        return *name;
    if (!path.empty()) {
        // Only '/' is searched: "C:/media/clips" gives "clips". A path ending in '/' has an empty
        // last part, so it shows whole.
        const size_t slash = path.find_last_of(L'/');
        const std::wstring last = slash == std::wstring::npos ? path : path.substr(slash + 1);
        return last.empty() ? path : last;
    }
    return Translate::menuText(title ? title : L"");
}

void ExplorerComponent::updatePathText() {
    const std::wstring& path = currentPath();
    auto name = findBookmarkName(path);
    // The box shows the bookmark name rather than the path; browseToPathText maps that name back
    // to its folder.
    pathBox.text = name ? *name : path;
    pathBox.updateTextLayout();
    pathBox.updateScroll();
    // In the start's last layout the view is made and navigates before anything is painted.
    if (paintWaits())
        return;
    // A hidden window skips painting its box but still repaints the group tabs, since its title
    // can show in a visible member's strip.
    if (!isHidden())
        pathBox.procPaint();
    repaintGroupTabs();
}

void ExplorerComponent::repaintGroupTabs() {
    // A grouped window's title shows in the strip of whichever member of its group is visible.
    if (!isGrouped() || !service)
        return;
    // Only clients in this window's dock area that are grouped, visible and own a tab are
    // repainted.
    for (Window::WindowClient* client : service->dockedClients)
        if (client->isGrouped() && client->area == area && !client->isHidden() && client->groupTab)
            client->groupTab->paint();
}

bool ExplorerComponent::browseTo(const std::wstring& path) { return explorer.browseTo(path); }

void ExplorerComponent::browseToPathText() {
    // The box shows a bookmarked folder by its name, which is no path: the name leads to its folder.
    if (auto path = bookmarks().findPath(pathBox.text)) {
        browseTo(*path);
        return;
    }
    browseTo(pathBox.text);
}

void ExplorerComponent::addBookmark(const std::wstring& folder) {
    const std::wstring expanded = System::FileName::expanded(folder);
    const std::wstring proposed = proposeBookmarkName(expanded);
    std::error_code error;
    // The error_code overload keeps is_directory from throwing; an error counts as "not a
    // directory" and is refused.
    if (expanded.empty() || !std::filesystem::is_directory(std::filesystem::path(expanded), error)) {
        Dialog::showErrorText(ExplorerRefusedFolder);
        return;
    }
    Dialog::InputStringDialog dialog(L"ブックマークの追加");
    Dialog::DialogItemNameText* name = dialog.addNameText(proposed, true);
    // create returning false ends the add with nothing stored.
    if (!dialog.create(0))
        return;
    // add replaces any bookmark that has the same name.
    bookmarks().add(name->value, folder);
    if (auto* events = Event::EventService::current())
        events->fireEvent(events->explorerEvent);
}

void ExplorerComponent::showBookmarkList() {
    ExplorerBookmarkList& list = bookmarks();
    if (list.items.empty()) {
        Window::ToolTips::showAtCursor(L"ブックマークを追加すると表示されます", 3000);
        return;
    }
    // This sorts the shared list itself, so the new order holds for every window and for the file
    // order on the next save.
    list.sortByName();
    Window::ListBox::initialize();
    const std::wstring& current = currentPath();
    // The list preselects the last item marked current.
    for (const ExplorerBookmark& bookmark : list.items) {
        // Each entry captures the index and a copy of the path, not this and not the list entry. A
        // choice made after the list changed or the window was recreated still works, and does
        // nothing when no window has that index.
        const int index = instanceIndex;
        const std::wstring path = bookmark.path;
        Window::ListBox::addItem(
            bookmark.name,
            [index, path] {
                if (ExplorerComponent* window = instance(index))
                    window->browseTo(path);
            },
            bookmark.path == current);
    }
    const Window::Rect& box = pathBox.fullRect;
    const Window::Rect& button = bookmarkButton.fullRect;
    const int right = button.x + button.w;
    // The list box spans from the path box's left edge to the bookmark button's right edge, but is
    // never narrower than the button. For example, box x 72 and button x 200 with width 24 give
    // width 152.
    Window::ListBox::show(pathBox.window, box.x, box.y, std::max(right - box.x, button.w), box.h);
}

void ExplorerComponent::procContextMenu(int, int) {
    // The path is copied because the menu callbacks run later, when currentPath may have changed.
    const std::wstring path = currentPath();
    const bool marked = findBookmarkName(path).has_value();
    Window::PopupMenu menu;
    // Add is enabled only for a folder that has no bookmark, and remove only for one that has a
    // bookmark.
    menu.insertItem(L"ブックマークに追加", [this, path] { addBookmark(path); }).enable(!marked);
    menu.insertItem(L"ブックマークから削除", [path] {
            removeBookmarks([&path](const Bookmark& bookmark) { return bookmark.path == path; });
        }).enable(marked);
    menu.insertSeparator();
    {
        Window::BaseMenu folders(menu, L"アプリケーションデータ");
        const int index = instanceIndex;
        for (const Menu::FolderItem& item : Menu::FolderItems) {
            // A trailing "/" is appended before expansion.
            const std::wstring folder = std::wstring(item.folder) + L"/";
            folders.insertItem(item.caption, [index, folder] {
                if (ExplorerComponent* window = instance(index))
                    window->browseTo(System::FileName::expanded(folder));
            });
        }
    }
    menu.insertSeparator();
    appendWindowMenu(menu);
    menu.show();
}

void ExplorerComponent::setVisible(bool visibleNow) {
    WindowClient::setVisible(visibleNow);
    // A hidden window's box was not repainted, so showing the window refreshes it.
    if (visibleNow)
        updatePathText();
}

// The window is remade through the instance list by its index, so the new one takes this slot.
void ExplorerComponent::recreateClient() { recreateInstance(instanceIndex); }

void ExplorerComponent::procMove() { children.updateChildLayout(); }

void ExplorerComponent::procPaint() {
    if (isHidden() || rect.w <= 0 || rect.h <= 0)
        return;
    Media::RenderTarget::DrawScope scope(*this, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, true);
    // The header fill is limited to min(headerHeight, rect.h), so a very short window is not
    // overpainted. The folder view is not painted here.
    fillRectangle(0, 0, static_cast<float>(rect.w), static_cast<float>(std::min(headerHeight, rect.h)),
                  brush(ExplorerBrushes::Background));
    backButton.procPaint();
    forwardButton.procPaint();
    parentButton.procPaint();
    pathBox.procPaint();
    bookmarkButton.procPaint();
}

// ---- the windows of the program

int ExplorerWindowList::windowCount() {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    // With no settings service there is one window.
    if (!settings)
        return 1;
    int count = 1;
    try {
        // A failed lookup is logged and leaves count at 1.
        count = settings->styleLayout.findValue("ExplorerWindowNum").toInt(1);
    } catch (const std::exception& e) {
        System::Log::warn("Component::ExplorerComponent", "ExplorerWindowNum: %s", e.what());
    }
    // Values are clamped: 50 becomes 32, and -3 becomes 0.
    return std::clamp(count, 0, ExplorerWindowLimit);
}

ExplorerWindowList::ExplorerWindowList() : count_(windowCount()) {
    // With 0 windows the bookmarks are neither loaded nor saved, so the file stays untouched.
    if (count_ > 0)
        ExplorerComponent::loadBookmarks();
    ExplorerComponent::createInstances(count_);
}

ExplorerWindowList::~ExplorerWindowList() {
    // The windows are released before the list is saved.
    ExplorerComponent::releaseInstances();
    if (count_ > 0)
        ExplorerComponent::saveBookmarks();
}

} // namespace Component
