#pragma once
// Popup menus filled from the registered definitions: each definition not hidden becomes an item under
// the submenus its menu path names ('\' between the levels), in the registry's menu order, and choosing
// it acts on that definition.
//
// The timeline's "プラグイン" submenus list the commands plug-ins registered for the layer and the
// object menu (PluginMenuList); the plug-in host fills the lists and binds each callback to its edit
// section.
//
// UI thread only. The caller owns and shows the menu.

#include "window/window_menu.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Menu {

class MenuDefineBase;

// The definition's menu path, translated through the effect table when translation is on.
std::wstring getDefineLabel(MenuDefineBase& define);

// The most levels a menu path makes: the part of a deeper path past the last level's '\' stays in
// the last level's caption, so a label of thousands of backslashes opens no deeper menu.
inline constexpr size_t MaxMenuPathLevels = 16;

// The menu an item with that path goes under: parent for an empty path, else the submenu of the last
// level, each level made under the one before unless the map already has it (keyed by the levels so
// far joined with '\'), so items of one fill share their submenus. A path of more levels than
// MaxMenuPathLevels is cut there, with a WARN line when its last level is made.
Window::BaseMenu getSubMenuByPath(const std::wstring& path, const Window::BaseMenu& parent,
                                  std::map<std::wstring, Window::BaseMenu>& created);

// The objects the timeline can add at (layer, frame), listed by kind: 200 media objects (inputs,
// controls, object aliases and outputs with a paired input, none that stands as a filter object),
// 201 filter effects and effect aliases, 202 filter objects (filters, controls and object aliases
// that stand as one), 0 everything, another value that effect kind. Choosing an item creates the
// object; with 202 as a filter object.
void insertObjectMenu(Window::BaseMenu& menu, int layer, int frame, int kind);

// Commands plug-ins registered for the timeline's context menus, in registration order.
struct PluginMenuEntry {
    std::wstring name;
    std::function<void()> callback;
};
struct PluginMenuList {
    std::vector<PluginMenuEntry> layerMenu;  // the empty-place menu
    std::vector<PluginMenuEntry> objectMenu; // the object menu
};
PluginMenuList& pluginMenuList();

// A submenu "プラグイン" with one item per entry; nothing when there are none.
void insertPluginMenu(Window::BaseMenu& menu, const std::vector<PluginMenuEntry>& entries);

} // namespace Menu
