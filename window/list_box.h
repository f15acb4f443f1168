#pragma once
// The one drop-down list of the program, which combo-like editors open under themselves (font, file,
// choice and folder pickers): fill it between initialize and show with the items and what choosing
// each does. Hovering selects, a click applies the item under the pointer and closes the list (with
// Ctrl held the list stays open), Esc or losing the focus closes it. UI thread only.

#include "platform/window/window_messages.h"

#include <functional>
#include <string>

namespace Window {

class ListBox {
public:
    // Makes the list on first use, empties it and forgets the initial selection.
    static void initialize();
    // current: the item is the editor's value (selected and scrolled to when the list opens).
    static void addItem(const std::wstring& text, std::function<void()> handler, bool current);
    // Opens under the control (x, y, width, height in the window's client coordinates), or above it
    // when it would leave the virtual screen; at most max(a quarter of the main window, 256) pixels
    // high, no higher than its items, plus 4.
    static void show(Platform::WindowHandle parent, int x, int y, int width, int height);
    static void hide();
    static bool visible();
    // Runs the handler of the selected item, if any.
    static void applySelection();
    // Moves the selection by delta within the items and applies it (arrow keys of the editors).
    static void moveSelection(int delta);
    static int selection();
    static int initialSelection();
};

} // namespace Window
