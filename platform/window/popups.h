#pragma once
// The small shared pop-up windows: the tracking tool tip (a text box placed at a screen point), the
// drop-down list (a list of texts opened under a control, choosing an item calls back) and the
// notification-area notice. Each is made on first use and kept for the process. UI thread only.

#include "platform/window/window_messages.h"

#include <functional>
#include <string>
#include <vector>

namespace Platform {

// Tool tip: shows the text (line feeds break lines) with its top-left corner at the screen point;
// showing again moves it and replaces the text.
void showToolTipWindow(const std::wstring& text, Point screenPoint);
void hideToolTipWindow();
bool toolTipWindowVisible();
std::wstring toolTipWindowText();
// Its rectangle in screen coordinates (empty while hidden).
Rect toolTipWindowRect();

// Drop-down list.
class ListPopup {
public:
    struct Events {
        std::function<void(int index)> choose;       // a click (ctrl: the list stays open)
        std::function<void(int index)> hoverSelect;  // the pointer moved onto an item
        std::function<void()> escape;
        std::function<void()> focusLost;
    };
    static ListPopup& instance();

    void clear();
    int addItem(const std::wstring& text);
    int count() const;
    int itemHeight() const;
    // Places and shows the list at a screen rectangle and gives it the keyboard focus.
    void show(const Rect& screenRect);
    void hide();
    bool visible() const;
    Rect rect() const;
    void setCurrent(int index);
    int current() const;
    void setTopIndex(int index);
    int topIndex() const;
    void setFont(const std::wstring& family, int pixelSize);
    Events events;
    // Test and event helpers: the item under a point of the list, and a click on an item.
    int itemAt(Point screenPoint) const;
    void click(int index, bool ctrl);

private:
    ListPopup();
    struct Impl;
    Impl* impl_;
};

// Notification-area notice. trayAvailable() is false where the desktop has no tray; show then fails.
bool trayAvailable();
// Tests: when set, answers trayAvailable() in place of the desktop.
std::function<bool()>& trayAvailableHook();
bool showTrayNotice(const std::wstring& title, const std::wstring& text);
void removeTrayNotice();
bool trayNoticeShown();

} // namespace Platform
