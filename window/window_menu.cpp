/*
 * Builds menus in code and runs their commands. Submenus and items are inserted through platform
 * menu calls. Each command item takes an identifier from its root's command table, and
 * RootMenu::runCommand looks up the handler stored under it. PopupMenu tracks a context menu, then
 * runs the chosen handler with its static flags set. WindowMenuManager owns the bar's five
 * submenus, the enable, check and caption tables that initMenuPopup applies, and the dynamic item
 * lists refilled there. It also keeps the builders that rebuildMenus replays after clearing the
 * command table. Shortcut names reach the key registry through the window hooks.
 */
#include "window/window_menu.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/translate_service.h"
#include "platform/window/input.h"
#include "window/tool_tips.h"
#include "window/window_hooks.h"
#include "window/window_mouse.h"

#include <exception>
#include <map>

namespace Window {

namespace {

// A null caption is taken as the empty text before translation.
std::wstring menuCaption(const wchar_t* caption) { return Translate::menuText(caption ? caption : L""); }

} // namespace

// ---- BaseMenu ----------------------------------------------------------------------------------

void BaseMenu::Item::check(bool checked) const { Platform::checkMenuItem(menu, id, checked); }

void BaseMenu::Item::enable(bool enabled) const { Platform::enableMenuItem(menu, id, enabled); }

// The popup is created first and appended to parent at position -1; when that insertion fails, the
// new handle is destroyed and zeroed before throwing, so no detached popup is left behind.
BaseMenu::BaseMenu(const BaseMenu& parent, const wchar_t* caption) : root(parent.root) {
    menu = Platform::createPopupMenu();
    if (!menu)
        throw System::makeLastErrorException("CreatePopupMenu", "Window::BaseMenu::BaseMenu");
    if (!Platform::insertMenu(parent.menu, -1, Platform::MF_POPUP, menu, menuCaption(caption))) {
        Platform::destroyMenu(menu);
        menu = 0;
        throw System::makeLastErrorException("InsertMenu", "Window::BaseMenu::BaseMenu");
    }
}

// The next identifier is FirstCommand plus the table's size: with 3 commands registered it is
// 40003. The numbers stay consecutive because entries are only ever removed all at once by
// clearing the table.
int BaseMenu::registerCommand(std::function<void()> handler) {
    int id = RootMenu::FirstCommand + static_cast<int>(root->commands.size());
    root->commands.emplace(id, std::move(handler));
    return id;
}

// The item is appended as a string item whose command identifier is the registered id, so choosing
// it reaches runCommand with that id.
BaseMenu::Item BaseMenu::insertItem(const wchar_t* caption, std::function<void()> handler) {
    int id = registerCommand(std::move(handler));
    if (!Platform::insertMenu(menu, -1, Platform::MF_STRING, static_cast<uintptr_t>(id), menuCaption(caption)))
        throw System::makeLastErrorException("InsertMenu", "Window::BaseMenu::insertItem");
    return {menu, id};
}

void BaseMenu::insertSeparator() {
    if (!Platform::insertMenu(menu, -1, Platform::MF_SEPARATOR, 0, L""))
        throw System::makeLastErrorException("InsertMenu", "Window::BaseMenu::insertSeparator");
}

// A linear pass that compares the submenu handle at each position with the one asked for.
int BaseMenu::findSubMenuPosition(const BaseMenu& submenu) const {
    int count = Platform::menuItemCount(menu);
    for (int i = 0; i < count; ++i)
        if (Platform::subMenu(menu, i) == submenu.menu)
            return i;
    return -1;
}

// Returns the item unchanged, so calls can be chained.
BaseMenu::Item BaseMenu::setRadioCheck(Item item) {
    Platform::setMenuItemRadio(item.menu, item.id);
    return item;
}

// A temporary WindowMenu sharing this root and the item's menu exists only to build the name with
// getShortcutName. No handler is passed, because the item's command already sits in the root's
// table. Without the hook nothing is registered and the item is returned as it is.
const WindowMenuItem& BaseMenu::setShortcutKey(const WindowMenuItem& item, int defaultCode) {
    auto& hooks = windowHooks();
    if (!hooks.registerShortcut.available())
        return item;
    WindowMenu owner;
    owner.root = root;
    owner.menu = item.menu;
    hooks.registerShortcut(owner.getShortcutName(item), defaultCode, nullptr, item.menu, item.id);
    return item;
}

// ---- RootMenu and PopupMenu --------------------------------------------------------------------

bool RootMenu::runCommand(int id) {
    auto it = commands.find(id);
    // An unknown identifier gives false, so the caller can tell the command was not this menu's.
    if (it == commands.end())
        return false;
    // The copy also keeps the callable alive when rebuildMenus clears the whole table from inside
    // this handler.
    auto handler = it->second; // a handler may add commands (rehash)
    // An empty handler still counts as found: true is returned.
    if (handler)
        handler();
    return true;
}

// Shared by every popup menu, so code reached during the modal loop or the chosen handler can ask
// whether a popup is in progress.
bool PopupMenu::active = false;
bool PopupMenu::tracking = false;
Platform::Point PopupMenu::position;

// The RootMenu constructor points root at this popup, so its items number from 40000 in its own
// table, apart from the menu bar's.
PopupMenu::PopupMenu() {
    menu = Platform::createPopupMenu();
    if (!menu)
        throw System::makeLastErrorException("CreatePopupMenu", "Window::PopupMenu::PopupMenu");
}

PopupMenu::~PopupMenu() {
    if (!Platform::destroyMenu(menu)) {
        System::Log::error("Window::PopupMenu::~PopupMenu", "DestroyMenu() failed in Window::PopupMenu::~PopupMenu()");
        std::terminate();
    }
}

// The steps run in this order. The position is saved, the tip is hidden and both flags are set.
// The track blocks until the menu closes, then both flags are cleared and onClose runs. With a
// choice, the handler runs with active set, and last the key hold is re-checked. Example: picking
// item 40002 makes the track return 40002; onClose runs, then runCommand(40002), and show returns
// 40002.
int PopupMenu::show(const std::function<void()>& onClose) {
    position = Platform::cursorPos();
    // The tip of the control that opened the menu would cover it; none shows while it is open.
    ToolTips::hide();
    active = true;
    tracking = true;
    int chosen = 0;
    // Clearing both flags before rethrowing keeps a failed track from leaving them set.
    try {
        chosen = Platform::trackPopupMenu(menu, position, Platform::mainWindow());
    } catch (...) {
        active = false;
        tracking = false;
        throw;
    }
    active = false;
    tracking = false;
    // onClose runs before the chosen handler, whether or not anything was chosen.
    if (onClose)
        onClose();
    // Zero means the menu closed without a choice: no handler runs and active stays false.
    if (chosen != 0) {
        active = true;
        // Clear's destructor resets active also when the handler throws.
        struct Clear {
            ~Clear() { PopupMenu::active = false; }
        } clear;
        runCommand(chosen);
    }
    // A key held when the menu opened may have been released during the modal loop; the re-check
    // sends the holder its key-up.
    if (auto* mouse = WindowMouseService::current())
        mouse->checkKeyHold();
    return chosen;
}

// ---- WindowMenu --------------------------------------------------------------------------------

WindowMenu::WindowMenu(const BaseMenu& parent, const wchar_t* ownCaption, const wchar_t* topCaption, int pos)
    : BaseMenu(parent, ownCaption), caption(topCaption), position(pos) {}

// Valid only when the root really is a WindowMenuManager: the static_cast does not check.
WindowMenuManager* WindowMenu::manager() const { return static_cast<WindowMenuManager*>(root); }

// The base item plus the top-level caption, which getShortcutName later puts in front of the
// item's text.
WindowMenu::Item WindowMenu::insertItem(const wchar_t* itemCaption, std::function<void()> handler) {
    BaseMenu::Item base = BaseMenu::insertItem(itemCaption, std::move(handler));
    Item item;
    item.menu = base.menu;
    item.id = base.id;
    item.caption = caption;
    return item;
}

WindowMenu::Item WindowMenu::setEnableHandler(Item item, std::function<bool()> handler) {
    // Keyed by command identifier: a second handler for the same item replaces the first, and
    // initMenuPopup calls it with the bar's handle.
    manager()->enableHandlers[item.id] = std::move(handler);
    return item;
}

WindowMenu::Item WindowMenu::setCheckHandler(Item item, std::function<bool()> handler) {
    // Same keying as the enable table; true from the handler checks the item.
    manager()->checkHandlers[item.id] = std::move(handler);
    return item;
}

WindowMenu::Item WindowMenu::setCaptionHandler(Item item, std::function<std::wstring()> handler) {
    // Same keying; the returned text replaces only the part before the tab, so a shortcut key name
    // written after it stays.
    manager()->captionHandlers[item.id] = std::move(handler);
    return item;
}

// Example: an item reading "Save" in the submenu whose caption translates to "File" gives
// "File:Save". If the text cannot be read it stays empty, and the name ends with the colon.
std::wstring WindowMenu::getShortcutName(const Item& item) const {
    std::wstring text;
    Platform::menuItemText(item.menu, item.id, text);
    return menuCaption(item.caption) + L":" + text;
}

// Example: "Save\tCtrl+S" with the key name "Ctrl+O" becomes "Save\tCtrl+O", and with an empty key
// name just "Save". An item whose text cannot be read is left untouched.
void WindowMenu::setItemShortcutText(Platform::MenuHandle menu, int id, const std::wstring& keyName) {
    std::wstring text;
    if (!Platform::menuItemText(menu, id, text))
        return;
    size_t tab = text.find(L'\t');
    if (tab != std::wstring::npos)
        text.resize(tab);
    if (!keyName.empty())
        text += L"\t" + keyName;
    Platform::setMenuItemText(menu, id, text);
}

// Example: "Old\tCtrl+S" with the new text "New" becomes "New\tCtrl+S"; a text without a tab is
// simply replaced.
void WindowMenu::replaceItemText(Platform::MenuHandle menu, int id, const std::wstring& newText) {
    std::wstring text;
    if (!Platform::menuItemText(menu, id, text))
        return;
    size_t tab = text.find(L'\t');
    std::wstring rest = tab == std::wstring::npos ? std::wstring() : text.substr(tab);
    Platform::setMenuItemText(menu, id, newText + rest);
}

void WindowMenu::updateCaption() {
    // Nested submenus (position -1) and menus without a root have no entry of their own in the bar
    // to rename.
    if (position < 0 || !root)
        return;
    Platform::setMenuItemTextByPosition(root->menu, position, menuCaption(caption));
}

// Always deletes position 0, so the remaining items move up each time until the count reaches
// zero. Any failure throws and stops partway.
void WindowMenu::DeleteMenuItem(Platform::MenuHandle menu) {
    while (Platform::menuItemCount(menu) > 0)
        if (!Platform::deleteMenu(menu, 0))
            throw System::makeLastErrorException("DeleteMenu", "Window::WindowMenu::DeleteMenuItem");
}

// ---- ItemList ----------------------------------------------------------------------------------

WindowMenu::ItemList* WindowMenu::ItemList::create(WindowMenu& submenu, int count, std::function<void(int)> handler,
                                                   std::function<std::vector<std::wstring>()> provider) {
    // count is raised to at least 1, so a list made with 0 still reserves one identifier.
    auto list = std::make_unique<ItemList>();
    list->manager = submenu.manager();
    list->menu = submenu.menu;
    list->count = std::max(count, 1);
    // The identifiers are consecutive, because nothing else registers in between. Example: a table
    // of 10 commands and count 3 gives 40010 to 40012, with firstId 40010.
    for (int i = 0; i < list->count; ++i) {
        // Each lambda captures its own i and a copy of handler, so the i-th identifier calls
        // handler(i); an empty handler makes the item do nothing.
        int id = submenu.registerCommand([handler, i] {
            if (handler)
                handler(i);
        });
        if (i == 0)
            list->firstId = id;
    }
    list->provider = std::move(provider);
    ItemList* result = list.get();
    // The manager owns the list. rebuildMenus clears itemLists, so every builder run creates its
    // lists again.
    list->manager->itemLists.push_back(std::move(list));
    return result;
}

std::vector<std::wstring> WindowMenu::ItemList::reservedNames() {
    // Without a provider the list is empty.
    std::vector<std::wstring> names = provider ? provider() : std::vector<std::wstring>();
    // The identifiers after the reserve are other commands': a name there would run one of them.
    if (names.size() > static_cast<size_t>(count)) {
        if (!warnedOverflow)
            System::Log::warn("Window::WindowMenu::ItemList::updateItemList",
                              "menu list of %zu entries, %d reserved: the rest are left out.", names.size(),
                              count);
        warnedOverflow = true;
        names.resize(static_cast<size_t>(count));
    }
    return names;
}

void WindowMenu::ItemList::updateItemList(bool numbered) {
    // A list frozen by reload keeps the items it was filled with, and initMenuPopup's numbered
    // refills do nothing to it.
    if (frozen)
        return;
    // Everything goes first, including the folder popups made by the previous fill.
    DeleteMenuItem(menu);
    std::vector<std::wstring> names = reservedNames();
    std::map<std::wstring, Platform::MenuHandle> folderMenus;
    int folderCount = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // The i-th name always gets firstId + i, so its item calls handler(i) wherever it is
        // placed.
        int id = firstId + static_cast<int>(i);
        const std::wstring& name = names[i];
        // Numbered fills ignore folders and put every name straight into the list's menu.
        if (numbered) {
            // "&%d %s" into 260 characters: longer texts keep their first 259.
            std::wstring text = L"&" + std::to_wstring(i + 1) + L" " + name;
            if (text.size() > 259)
                text.resize(259);
            if (!Platform::appendMenu(menu, Platform::MF_STRING, static_cast<uintptr_t>(id), text))
                throw System::makeLastErrorException("AppendMenu", "Window::WindowMenu::ItemList::updateItemList");
            continue;
        }
        // By default the name goes, unchanged, into the list's own menu.
        Platform::MenuHandle target = menu;
        std::wstring text = name;
        if (folders) {
            // The first backslash that is neither the first nor the last character splits the name.
            size_t split = name.find(L'\\', 1);
            if (split != std::wstring::npos && split + 1 < name.size()) {
                std::wstring folder = name.substr(0, split);
                text = name.substr(split + 1);
                // One popup per distinct folder text, reused for every later name in that folder.
                auto found = folderMenus.find(folder);
                if (found == folderMenus.end()) {
                    Platform::MenuHandle popup = Platform::createPopupMenu();
                    if (!popup)
                        throw System::makeLastErrorException("CreatePopupMenu",
                                                             "Window::WindowMenu::ItemList::updateItemList");
                    // The n-th distinct folder is inserted at position n of the list's menu, while
                    // plain names are appended at the end.
                    ++folderCount;
                    // The folder text is inserted as given, without translation.
                    if (!Platform::insertMenu(menu, folderCount, Platform::MF_POPUP, popup, folder))
                        throw System::makeLastErrorException("InsertMenu",
                                                             "Window::WindowMenu::ItemList::updateItemList");
                    found = folderMenus.emplace(folder, popup).first;
                }
                target = found->second;
            }
        }
        if (!Platform::appendMenu(target, Platform::MF_STRING, static_cast<uintptr_t>(id), text))
            throw System::makeLastErrorException("AppendMenu", "Window::WindowMenu::ItemList::updateItemList");
    }
}

WindowMenu::ItemList* WindowMenu::ItemList::reload(const WindowMenu& topLevel) {
    // The fill must come before the freeze, since updateItemList returns at once on a frozen list.
    updateItemList(false);
    frozen = true;
    auto& hooks = windowHooks();
    // Names are fetched again and cut to the reserve, so each registered name matches the item
    // made for it. Example: name "a.txt" under a top-level caption that translates to "File"
    // registers "File:a.txt" for firstId with default code 0.
    if (hooks.registerShortcut.available()) {
        std::vector<std::wstring> names = reservedNames();
        for (size_t i = 0; i < names.size(); ++i)
            hooks.registerShortcut(menuCaption(topLevel.caption) + L":" + names[i], 0, nullptr, menu,
                                   firstId + static_cast<int>(i));
    }
    return this;
}

// ---- WindowMenuManager -------------------------------------------------------------------------

const wchar_t* const WindowMenuManager::SubMenuCaptions[SubMenuCount] = {L"ファイル", L"編集", L"表示", L"設定",
                                                                          L"その他"};

// Each submenu takes its parent's root, this manager, and records its index i in the bar, which
// updateCaption later uses to rewrite that entry.
WindowMenuManager::WindowMenuManager() {
    menu = Platform::createMenu();
    if (!menu)
        throw System::makeLastErrorException("CreateMenu", "Window::WindowMenuManager::WindowMenuManager");
    for (int i = 0; i < SubMenuCount; ++i)
        subMenus[i] = WindowMenu(*this, SubMenuCaptions[i], SubMenuCaptions[i], i);
}

// The handle of the bar is destroyed last; the submenus inserted in it go with it.
WindowMenuManager::~WindowMenuManager() {
    itemLists.clear();
    enableHandlers.clear();
    checkHandlers.clear();
    captionHandlers.clear();
    commands.clear();
    Platform::destroyMenu(menu);
}

// menuWindow is set only after SetMenu succeeds; addBuilder and rebuildMenus redraw the bar only
// once it is set.
void WindowMenuManager::setWindowMenu(Platform::WindowHandle window) {
    if (!Platform::setWindowMenu(window, menu))
        throw System::makeLastErrorException("SetMenu", "Window::WindowMenuManager::setWindowMenu");
    menuWindow = window;
}

// Every handler addresses its item by command identifier through the bar's handle. A false result
// disables or unchecks the item; a caption result keeps the tab part of the old text.
void WindowMenuManager::initMenuPopup() {
    // Copies: a handler may register others.
    auto enables = enableHandlers;
    for (auto& [id, handler] : enables)
        if (handler)
            Platform::enableMenuItem(menu, id, handler());
    auto checks = checkHandlers;
    for (auto& [id, handler] : checks)
        if (handler)
            Platform::checkMenuItem(menu, id, handler());
    auto captions = captionHandlers;
    for (auto& [id, handler] : captions)
        if (handler)
            WindowMenu::replaceItemText(menu, id, handler());
    // Frozen lists return at once inside updateItemList.
    for (auto& list : itemLists)
        list->updateItemList(true);
}

// Unlike addBuilder, the builder is only stored and does not run now.
void WindowMenuManager::registerBuilder(std::function<void()> builder) { builders.push_back(std::move(builder)); }

void WindowMenuManager::addBuilder(std::function<void()> builder) {
    // The builder is stored before it runs, so a later rebuild replays it even if this first run
    // throws.
    builders.push_back(builder);
    if (builder)
        builder();
    if (menuWindow)
        Platform::drawMenuBar(menuWindow);
}

// The steps run in this order. Items are emptied, the registry refreshes, the handler tables,
// lists and commands are cleared, and the captions are retranslated. The builders are then
// replayed and the bar redrawn. Walking a copy means a builder added through addBuilder during the
// replay runs once, by addBuilder itself, not twice.
void WindowMenuManager::rebuildMenus() {
    for (WindowMenu& sub : subMenus)
        WindowMenu::DeleteMenuItem(sub.menu);
    windowHooks().refreshShortcutNames();
    enableHandlers.clear();
    checkHandlers.clear();
    captionHandlers.clear();
    itemLists.clear();
    // The builders register every command again from 40000, so the table does not grow with each
    // language change and the items get back the identifiers they had. A handler running now (the
    // language item itself) runs from its own copy.
    commands.clear();
    // The bar's captions take the new language before the items are built again.
    for (WindowMenu& sub : subMenus)
        sub.updateCaption();
    auto copy = builders;
    for (auto& builder : copy)
        if (builder)
            builder();
    if (menuWindow)
        Platform::drawMenuBar(menuWindow);
}

} // namespace Window
