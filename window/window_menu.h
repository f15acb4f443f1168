#pragma once
// Menus built in code: the main window's menu bar with its five submenus, and the context menus
// controls open on a right click. Captions are given as source texts and translated (menu table)
// when inserted; each command item is bound to a stored callable under an identifier handed out
// by the root menu that owns the command table (40000, 40001, ... in order of registration; every
// popup menu starts again at 40000).
//
// The menu bar adds three handler tables the window service runs whenever one of its menus opens
// (enabled state, check mark, caption text), dynamic item lists, and the link to the shortcut-key
// registry that writes key names into the captions.
//
// A BaseMenu is a light handle, copied freely; it owns nothing (a submenu goes with the menu it is
// inserted in). A PopupMenu lives for one right click. UI thread only. Failing menu calls throw
// the error of a failed system call with the place named below.

#include "platform/window/menu.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Window {

class RootMenu;
class WindowMenuManager;
struct WindowMenuItem;

class BaseMenu {
public:
    // What inserting an item returns.
    struct Item {
        Platform::MenuHandle menu = 0;
        int id = 0;
        // CheckMenuItem / EnableMenuItem by command.
        void check(bool checked) const;
        void enable(bool enabled) const;
    };

    BaseMenu() = default;
    BaseMenu(RootMenu* root, Platform::MenuHandle menu) : root(root), menu(menu) {}
    // A new submenu appended to parent under the (translated) caption; it shares the parent's root.
    // Throws "CreatePopupMenu" or "InsertMenu" at "Window::BaseMenu::BaseMenu".
    BaseMenu(const BaseMenu& parent, const wchar_t* caption);

    // Registers the handler and appends a string item with the new identifier ("InsertMenu" at
    // "Window::BaseMenu::insertItem").
    Item insertItem(const wchar_t* caption, std::function<void()> handler);
    // 40000 + the number of commands of the root so far; the handler is stored under it. A bar item's
    // identifier reaches the window whole, however many commands there are.
    int registerCommand(std::function<void()> handler);
    void insertSeparator();
    // The position of the item that leads to the submenu, -1 when none.
    int findSubMenuPosition(const BaseMenu& submenu) const;
    Item setRadioCheck(Item item);
    // Registers the item's command with the shortcut-key registry under its shortcut name.
    const WindowMenuItem& setShortcutKey(const WindowMenuItem& item, int defaultCode);

    RootMenu* root = nullptr;
    Platform::MenuHandle menu = 0;
};

class RootMenu : public BaseMenu {
public:
    static constexpr int FirstCommand = 40000;
    RootMenu() { root = this; }
    RootMenu(const RootMenu&) = delete;
    RootMenu& operator=(const RootMenu&) = delete;

    // Runs the handler stored under id; false when there is none.
    bool runCommand(int id);

    std::unordered_map<int, std::function<void()>> commands;
};

class PopupMenu : public RootMenu {
public:
    // "CreatePopupMenu" at "Window::PopupMenu::PopupMenu".
    PopupMenu();
    // DestroyMenu; a failure ends the program ("DestroyMenu" at "Window::PopupMenu::~PopupMenu").
    ~PopupMenu();

    // Shows the menu at the cursor owned by the main window; onClose runs when it closes, chosen
    // or not; then the chosen item's handler runs. Returns the chosen identifier (0: none).
    int show(const std::function<void()>& onClose = nullptr);

    // True while a popup menu is tracked and while the handler of its chosen item runs.
    static bool active;
    // True while a popup menu is open (tracked), not while the handler runs.
    static bool tracking;
    // The cursor when the last popup menu opened (screen).
    static Platform::Point position;
};

struct WindowMenuItem : BaseMenu::Item {
    // The untranslated caption of the top-level submenu the item was inserted in.
    const wchar_t* caption = nullptr;
};

class WindowMenu : public BaseMenu {
public:
    using Item = WindowMenuItem;

    // A run of dynamic items in a dedicated submenu.
    class ItemList {
    public:
        // Reserves count identifiers (at least one), item i bound to handler(i), and stores the list
        // in the manager; the pointer stays valid while the manager keeps its lists.
        static ItemList* create(WindowMenu& submenu, int count, std::function<void(int)> handler,
                                std::function<std::vector<std::wstring>()> provider);
        // Refills the menu from the provider: numbered "&%d %s", unnumbered as the names are (with
        // folders: "folder\item" names go into a popup per folder). At most count entries: the names
        // past the reserve are left out, with a WARN line the first time.
        void updateItemList(bool numbered);
        // Fills the items once (unnumbered), freezes the list and registers each item with the
        // shortcut-key registry under the top-level caption, ":" and the name.
        ItemList* reload(const WindowMenu& topLevel);

        WindowMenuManager* manager = nullptr;
        Platform::MenuHandle menu = 0;
        int firstId = 0;
        int count = 0;
        std::function<std::vector<std::wstring>()> provider;
        bool frozen = false;
        bool folders = false;
        bool warnedOverflow = false;

    private:
        // The provider's names, cut to the reserve.
        std::vector<std::wstring> reservedNames();
    };

    WindowMenu() = default;
    // A submenu of parent with its own (translated) caption; topCaption is the untranslated caption
    // of the top-level submenu it belongs to, position its index in the bar (-1 nested).
    WindowMenu(const BaseMenu& parent, const wchar_t* caption, const wchar_t* topCaption, int position);

    Item insertItem(const wchar_t* caption, std::function<void()> handler);
    Item setEnableHandler(Item item, std::function<bool()> handler);
    Item setCheckHandler(Item item, std::function<bool()> handler);
    Item setCaptionHandler(Item item, std::function<std::wstring()> handler);
    // The item's top-level caption (translated when translation is on), ":" and its current text.
    std::wstring getShortcutName(const Item& item) const;
    // The text before the first tab, then a tab and the key name when it is not empty.
    static void setItemShortcutText(Platform::MenuHandle menu, int id, const std::wstring& keyName);
    // The given text, then the item's part from its first tab on.
    static void replaceItemText(Platform::MenuHandle menu, int id, const std::wstring& text);
    // Writes this submenu's (translated) caption into its entry of the bar.
    void updateCaption();
    // Deletes every item of a menu ("DeleteMenu" at "Window::WindowMenu::DeleteMenuItem").
    static void DeleteMenuItem(Platform::MenuHandle menu);

    WindowMenuManager* manager() const;

    const wchar_t* caption = nullptr;
    int position = -1;
};

class WindowMenuManager : public RootMenu {
public:
    static constexpr int SubMenuCount = 5;
    // The captions of the five submenus in bar order.
    static const wchar_t* const SubMenuCaptions[SubMenuCount];

    // CreateMenu and the five submenus ("CreateMenu" at
    // "Window::WindowMenuManager::WindowMenuManager").
    WindowMenuManager();
    ~WindowMenuManager();

    // SetMenu ("SetMenu" at "Window::WindowMenuManager::setWindowMenu").
    void setWindowMenu(Platform::WindowHandle window);
    // What a menu of the bar opening runs: every enable, check and caption handler, then the item
    // lists numbered.
    void initMenuPopup();
    // A builder of the menu bar's items (the five menus); run again after a language change.
    void registerBuilder(std::function<void()> builder);
    // Registers a builder and runs it once now, after the ones already built: the bar then is the
    // one a rebuild would make, without building the others again.
    void addBuilder(std::function<void()> builder);
    // Rebuilds the bar for a new language; the command table starts again, so the items get back
    // the identifiers they had.
    void rebuildMenus();

    WindowMenu& subMenu(int position) { return subMenus[position]; }

    WindowMenu subMenus[SubMenuCount];
    Platform::WindowHandle menuWindow = 0;
    std::unordered_map<int, std::function<bool()>> enableHandlers;
    std::unordered_map<int, std::function<bool()>> checkHandlers;
    std::unordered_map<int, std::function<std::wstring()>> captionHandlers;
    std::vector<std::unique_ptr<WindowMenu::ItemList>> itemLists;
    std::vector<std::function<void()>> builders;
};

} // namespace Window
