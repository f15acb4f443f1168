#pragma once
// What the settings values target links instead of the window and drawing layers
// (user_files/settings_stand_ins.cpp): the menu calls of the menu fill, answered by a plain model
// that keeps each menu's entries, so the target can read back where the fill put every item; and the
// style brushes, made as the colours they were given.

#include "platform/draw/draw_types.h"
#include "platform/window/menu.h"

#include <string>
#include <vector>

namespace MenuModel {

struct Entry {
    std::wstring caption;
    Platform::MenuHandle submenu = 0; // 0: a command item
    int id = 0; // in the order the items were made
    bool checked = false;
    bool radio = false;
};

struct Menu {
    Platform::MenuHandle parent = 0;
    std::wstring caption;
    std::vector<Entry> entries;
};

// Forgets every menu and makes an empty root.
Platform::MenuHandle reset();
// Null for an unknown handle.
const Menu* find(Platform::MenuHandle handle);
size_t menuCount();

} // namespace MenuModel

namespace BrushModel {

// The colours of every brush made since the last clear, in order (two for a gradient).
std::vector<Platform::ColorF>& colors();

} // namespace BrushModel
