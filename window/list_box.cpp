/*
 * Runs the single platform list popup as a drop-down, keeping the handlers by item index, the
 * shown flag and the item to select on opening in one static state. Callers go through initialize,
 * then addItem for each entry, then show. The popup's choose event applies the current item's
 * handler, and hide empties the popup and the handlers for the next round.
 */
#include "window/list_box.h"

#include "core/singleton.h"
#include "media/resource_service.h"
#include "platform/window/frame_window.h"
#include "platform/window/input.h"
#include "platform/window/popups.h"

#include <algorithm>
#include <unordered_map>

namespace Window {

namespace {

struct ListState {
    bool initialized = false;
    bool visible = false;
    std::unordered_map<int, std::function<void()>> handlers;
    int initialSelection = -1;
};

ListState& state() {
    static ListState s;
    return s;
}

} // namespace

void ListBox::initialize() {
    ListState& s = state();
    Platform::ListPopup& popup = Platform::ListPopup::instance();
    // Event hooks and the font are set only once; later calls only reset the list.
    if (!s.initialized) {
        popup.events.choose = [](int index) {
            ListBox::applySelection();
            (void)index;
            // With Ctrl held the handler still runs but the list stays open, so several items can
            // be applied in turn.
            if (!Platform::isKeyDown(Platform::VK_CONTROL))
                ListBox::hide();
        };
        popup.events.hoverSelect = [](int index) { Platform::ListPopup::instance().setCurrent(index); };
        popup.events.escape = [] { ListBox::hide(); };
        popup.events.focusLost = [] { ListBox::hide(); };
        if (auto* resources = System::Singleton<Resource::ResourceService>::instance())
            popup.setFont(resources->gdiFonts.normal.family().toStdWString(), resources->gdiFonts.normal.pixelSize());
        s.initialized = true;
    }
    hide();
    s.initialSelection = -1;
}

void ListBox::addItem(const std::wstring& text, std::function<void()> handler, bool current) {
    int index = Platform::ListPopup::instance().addItem(text);
    state().handlers[index] = std::move(handler);
    if (current)
        state().initialSelection = index;
}

void ListBox::show(Platform::WindowHandle parent, int x, int y, int width, int height) {
    ListState& s = state();
    if (s.visible)
        return;
    s.visible = true;
    Platform::ListPopup& popup = Platform::ListPopup::instance();
    Platform::Point p = Platform::clientToScreen(parent, {x, y});
    Platform::Rect main = Platform::windowRect(Platform::mainWindow());
    // Example: a 1200-pixel-high main window gives max(300, 256) = 300; with 10 items of 20 pixels
    // the min gives 200, and 204 pixels are used.
    int listHeight = std::max(main.height() / 4, 256);
    listHeight = std::min(listHeight, popup.itemHeight() * popup.count()) + 4;
    Platform::Rect screen = Platform::virtualScreenRect();
    // Example: a control at screen y 900 and 20 high, with a 204-pixel list on a screen ending at
    // 1080, gives 1124 > 1080, so top = 696.
    int top = p.y + height + listHeight > screen.bottom ? p.y - listHeight : p.y + height;
    popup.show({p.x, top, p.x + width, top + listHeight});
    popup.setCurrent(s.initialSelection);
    popup.setTopIndex(s.initialSelection);
}

void ListBox::hide() {
    ListState& s = state();
    if (!s.visible)
        return;
    s.visible = false;
    Platform::ListPopup& popup = Platform::ListPopup::instance();
    popup.hide();
    popup.clear();
    s.handlers.clear();
    s.initialSelection = 0;
}

bool ListBox::visible() { return state().visible; }

void ListBox::applySelection() {
    ListState& s = state();
    if (!s.visible)
        return;
    int index = Platform::ListPopup::instance().current();
    auto it = s.handlers.find(index);
    if (index >= 0 && it != s.handlers.end() && it->second) {
        // Copied before the call, so a handler that runs hide, which clears the map, does not
        // destroy the function being run.
        auto handler = it->second;
        handler();
    }
}

void ListBox::moveSelection(int delta) {
    Platform::ListPopup& popup = Platform::ListPopup::instance();
    if (popup.count() == 0)
        return;
    // Clamped to 0..count-1: from item 2 of 5, delta -4 gives 0 and delta +9 gives 4.
    int index = std::max(std::min(popup.current() + delta, popup.count() - 1), 0);
    popup.setCurrent(index);
    applySelection();
}

int ListBox::selection() { return Platform::ListPopup::instance().current(); }

int ListBox::initialSelection() { return state().initialSelection; }

} // namespace Window
