#pragma once
// The media explorer windows: a folder view (Control::ExplorerControl) under a header with back,
// forward and parent buttons, a path box and a button opening the bookmark list. There are
// "ExplorerWindowNum" of them (style.conf, section "Layout"; 1 when missing), each made with its
// index N: title "メディアエクスプローラー:<N+1>", settings section "Window.explorer:<N+1>" (its
// placement and the folder view's keys), number 1 shown by default, the others hidden.
//
// Every window shows the one bookmark list (ExplorerBookmarkList, file "%AppData%/explorer.ini"),
// read when the windows are made and written when they are released; adding or removing a bookmark
// fires the event service's explorerEvent, on which every window refreshes its path box and tab
// title. Switching a window between docked and floating makes it again in its place
// (recreateClient); its folder and view settings go through its section, the bookmarks stay in the
// shared list.
//
// The windows live in the list of MultiInstanceComponent, made and released in index order by the
// ExplorerWindowList service of the entry function. UI thread only.

#include "core/event_service.h"
#include "ui/panels/explorer_bookmarks.h"
#include "ui/panels/multi_instance_component.h"
#include "window/control/button_control.h"
#include "window/control/edit_control.h"
#include "window/control/explorer_control.h"
#include "window/window_client.h"

#include <functional>
#include <optional>
#include <string>

namespace Window {
class PopupMenu;
}

namespace Component {

class ExplorerComponent : public MultiInstanceComponent<ExplorerComponent>,
                          public Window::WindowClientRenderTarget,
                          public Event::EventInstance {
public:
    using Bookmark = ExplorerBookmark;

    explicit ExplorerComponent(int index);
    ~ExplorerComponent() override;

    // The list every explorer window shows.
    static ExplorerBookmarkList& bookmarks();
    // "%AppData%/explorer.ini", expanded.
    static std::wstring bookmarkFilePath();
    static void loadBookmarks();
    // False when the file could not be written (logged; the old file stays).
    static bool saveBookmarks();
    static std::optional<std::wstring> findBookmarkName(const std::wstring& path);
    // Removes the bookmarks the predicate holds for and fires explorerEvent.
    static void removeBookmarks(const std::function<bool(const Bookmark&)>& predicate);

    // The bookmark name of the current folder, else its path, else the translated title.
    std::wstring getTitle() override;
    // The bookmark name, else the folder's last component (the whole path when that is empty), else
    // the translated title.
    std::wstring getTabTitle() override;
    void procPaint() override;
    void procMove() override;
    void procContextMenu(int x, int y) override;
    void setVisible(bool visible) override;
    void recreateClient() override;

    // The path box shows the current folder's bookmark name or its path; the group's tabs repaint.
    void updatePathText();
    // Asks for a name and appends a bookmark of folder; a folder that does not exist is refused
    // with "このフォルダはブックマークに追加できません".
    void addBookmark(const std::wstring& folder);
    // The bookmark list (sorted by name) under the header, or a hint when there is none.
    void showBookmarkList();
    // Enter in the path box: a bookmark's name browses to its folder, anything else is taken as a
    // path (the Desktop when it is none).
    void browseToPathText();
    bool browseTo(const std::wstring& path);
    const std::wstring& currentPath() const { return explorer.folderPath; }

    int headerHeight;
    Window::ControlContainer children;
    Control::IconButtonControl backButton;
    Control::IconButtonControl forwardButton;
    Control::IconButtonControl parentButton;
    Control::EditControl pathBox;
    Control::IconButtonControl bookmarkButton;
    Control::ExplorerControl explorer;

private:
    void repaintGroupTabs();
};

// The explorer windows of the running program: reads the bookmarks and makes the windows 0 … n − 1
// when constructed; destroys them in index order and writes the bookmarks when destroyed.
class ExplorerWindowList {
public:
    ExplorerWindowList();
    ~ExplorerWindowList();
    ExplorerWindowList(const ExplorerWindowList&) = delete;
    ExplorerWindowList& operator=(const ExplorerWindowList&) = delete;

    // "ExplorerWindowNum" of style.conf's "Layout" (1 when missing or not a number), held to 0 … 32.
    static int windowCount();

private:
    int count_ = 0;
};

} // namespace Component
