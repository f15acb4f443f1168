#pragma once
// Menus by handle over QMenuBar, QMenu and QAction: a menu bar or a popup menu holds string items
// with command identifiers, separators and submenus. Item texts keep the system's conventions: "&"
// marks the access key, a tab separates the shortcut text shown at the right.
//
// A bar attached to a frame window (setWindowMenu) sends WM_INITMENUPOPUP (wparam the submenu,
// lparam its position) to that window's procedure whenever one of its submenus opens, and posts
// WM_COMMAND (low word of wparam the identifier, lparam 0) when an item is chosen. A popup menu is
// tracked modally by trackPopupMenu, which returns the chosen identifier.
//
// UI thread only. A submenu belongs to the menu it is inserted in and goes with it.

#include "platform/window/window_messages.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

using MenuHandle = uintptr_t;

inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_ENABLED = 0x0000;
inline constexpr unsigned MF_UNCHECKED = 0x0000;
inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned MF_GRAYED = 0x0001;
inline constexpr unsigned MF_CHECKED = 0x0008;
inline constexpr unsigned MF_POPUP = 0x0010;
inline constexpr unsigned MF_BYPOSITION = 0x0400;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

// 0 (errno set) on failure.
MenuHandle createMenu();
MenuHandle createPopupMenu();
// Destroys the menu with its submenus; false for an unknown handle.
bool destroyMenu(MenuHandle menu);
bool isMenu(MenuHandle menu);

// Inserts before the item at position (-1 or past the end appends). flags: MF_STRING with the
// command identifier in item, MF_POPUP with a submenu handle in item (the submenu is moved into
// this menu), or MF_SEPARATOR; MF_GRAYED and MF_CHECKED set the new item's state.
bool insertMenu(MenuHandle menu, int position, unsigned flags, uintptr_t item, const std::wstring& text);
bool appendMenu(MenuHandle menu, unsigned flags, uintptr_t item, const std::wstring& text);
// Removes the item at position (a submenu there is destroyed).
bool deleteMenu(MenuHandle menu, int position);
// -1 for an unknown handle.
int menuItemCount(MenuHandle menu);
// The submenu at position, 0 when the item has none.
MenuHandle subMenu(MenuHandle menu, int position);
// The command identifier at position, -1 for a submenu, a separator or no item.
int menuItemId(MenuHandle menu, int position);

// By command identifier, searching the submenus too; false when no item has it. The items are kept
// by identifier, so a lookup costs the same in a menu of any size; of several items with one
// identifier the one inserted first is taken.
bool enableMenuItem(MenuHandle menu, int id, bool enabled);
bool checkMenuItem(MenuHandle menu, int id, bool checked);
bool setMenuItemRadio(MenuHandle menu, int id);
bool menuItemText(MenuHandle menu, int id, std::wstring& text);
bool setMenuItemText(MenuHandle menu, int id, const std::wstring& text);
bool isMenuItemEnabled(MenuHandle menu, int id);
bool isMenuItemChecked(MenuHandle menu, int id);
// The items the lookups by identifier above have looked at since the program started: tests count
// with it that a lookup looks at the items of its identifier only.
uint64_t menuLookupVisits();
// By position in this menu.
bool setMenuItemTextByPosition(MenuHandle menu, int position, const std::wstring& text);
bool menuItemTextByPosition(MenuHandle menu, int position, std::wstring& text);
bool enableMenuItemByPosition(MenuHandle menu, int position, bool enabled);
// False also when there is no item at position.
bool isMenuItemEnabledByPosition(MenuHandle menu, int position);
bool checkMenuItemByPosition(MenuHandle menu, int position, bool checked);
// The check drawn as a dot, also for the entry of a submenu.
bool setMenuItemRadioByPosition(MenuHandle menu, int position);
bool isMenuItemCheckedByPosition(MenuHandle menu, int position);

// Attaches a bar to a frame window (0 detaches); false when either handle is wrong.
bool setWindowMenu(WindowHandle window, MenuHandle bar);
MenuHandle windowMenu(WindowHandle window);
// Shows the bar's current items.
void drawMenuBar(WindowHandle window);
// Runs what opening the submenu at a position of a window's bar runs (WM_INITMENUPOPUP), then
// chooses the item with the identifier as a click would (WM_COMMAND posted); tests and scripting.
bool openAndChooseMenuItem(WindowHandle window, int barPosition, int id);

// Shows the popup menu at a screen point, owned by the window, until an item is chosen or the menu
// is dismissed; returns the identifier or 0. Mouse capture ends first.
int trackPopupMenu(MenuHandle menu, Point screenPoint, WindowHandle owner);
// Answers popup menus without showing them (tests): the hook gets the menu and returns an
// identifier or 0. An empty hook shows real menus again.
using PopupMenuHook = std::function<int(MenuHandle menu)>;
void setPopupMenuHook(PopupMenuHook hook);

} // namespace Platform
