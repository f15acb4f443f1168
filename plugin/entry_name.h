#pragma once
// The names a generic plug-in gives its menu entries and windows. Each name goes into a settings file:
// an entry's as the name of its shortcut key in keyboard.ini, a window's as its placement section
// "Window.<name>" of korvel2.ini. A name no line holds (a line feed in it, a carriage return at its
// end) would leave the file unsavable once the user gave the entry a key or moved the window; such a
// name is refused.

#include <string_view>

namespace Plugin {

// Why the name cannot be kept, or null when it can.
inline const char* entryNameRefusal(std::wstring_view name) {
    if (name.find(L'\n') != std::wstring_view::npos || (!name.empty() && name.back() == L'\r'))
        return "name of more than one line";
    return nullptr;
}

} // namespace Plugin
