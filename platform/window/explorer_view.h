#pragma once
// The folder browser a media explorer window embeds: a native child view of a frame window's
// client area over a Platform::FolderModel, in a details view (view mode 4) or an icon view (any other
// mode), sortable by its columns, from which files can be dragged into the program's windows.
// Columns are named by the shell's property keys in text form ("{B725F130-47EF-101A-A5F1-
// 02608C9EEBAC} 10" the name, 12 the size, 4 the type, 14 the date modified). A double click on a
// folder opens it. Each navigation to another folder is kept in a back list (going back keeps the
// folder left in a forward list, which a new navigation empties). The folder is read beside the UI
// thread; its entries and the sizes and dates of its files follow their changes (a file still being
// written grows in the list), each change costing the rows it changes. Icons and types come from
// the names: no file is opened. UI thread only.

#include "platform/draw/draw_types.h"
#include "platform/window/window_messages.h"

#include <functional>
#include <string>
#include <vector>

namespace Platform {

class ExplorerView {
public:
    struct Column {
        std::wstring key;
        int width = 0;
    };
    static constexpr const wchar_t* NameKey = L"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 10";
    static constexpr const wchar_t* SizeKey = L"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 12";
    static constexpr const wchar_t* TypeKey = L"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 4";
    static constexpr const wchar_t* DateKey = L"{B725F130-47EF-101A-A5F1-02608C9EEBAC} 14";

    // A view inside the frame window (0 and errno set when the window is not one).
    static ExplorerView* create(WindowHandle parent);
    ~ExplorerView();
    ExplorerView(const ExplorerView&) = delete;
    ExplorerView& operator=(const ExplorerView&) = delete;

    // Client coordinates of the parent; an empty rectangle hides the view.
    void setRect(const Rect& rect);
    Rect rect() const;
    bool isShown() const;
    // Opens the folder; false when it is none.
    bool browseTo(const std::wstring& path);
    // The Desktop, or the home folder without one.
    bool browseToDesktop();
    // Relative navigation flags of browseRelative (combinable with nothing else).
    static constexpr unsigned NavigateParent = 0x2000;
    static constexpr unsigned NavigateBack = 0x4000;
    static constexpr unsigned NavigateForward = 0x8000;
    // Goes back, forward or to the parent folder; false when there is nowhere to go.
    bool browseRelative(unsigned flags);
    std::wstring currentPath() const;

    int viewMode() const;
    int iconSize() const;
    void setViewMode(int mode, int iconSize);
    // The sort column's key (empty: none) and direction (1 ascending, -1 descending).
    std::wstring sortColumn() const;
    int sortDirection() const;
    // An unknown or empty key shows no sort column; the entries are then in name order.
    void setSort(const std::wstring& key, int direction);
    // The names of the current folder's entries loaded so far, in the order the view shows them.
    std::vector<std::wstring> shownNames() const;
    // The visible columns in display order with their widths.
    std::vector<Column> columns() const;
    // Shows exactly these columns in this order; a width of 0 keeps the view's own.
    void setColumns(const std::vector<Column>& columns);
    // Whether a property key names a column of this view.
    static bool knownKey(const std::wstring& key);

    // The colours the view draws in (its lists, headers and scroll bars), whether the window is
    // active or not.
    struct Colors {
        ColorF background;
        ColorF text;
        ColorF selection;
        ColorF selectedText;
        ColorF header;
        ColorF border;
    };
    void setColors(const Colors& colors);
    // At most this many files of the shown folder are watched for changes, the last modified first,
    // then the ones that appear.
    static constexpr int WatchedFileLimit = 256;

    // Before and after each navigation.
    std::function<void()> onNavigationPending;
    std::function<void()> onNavigationComplete;

private:
    ExplorerView() = default;
    struct Impl;
    Impl* impl_ = nullptr;
};

} // namespace Platform
