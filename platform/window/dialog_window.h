#pragma once
// Modal dialogs built in code and their child controls, over QDialog and Qt widgets, in the shape
// the dialog code is written in: the dialog and each control have a window handle; the dialog's
// procedure receives WM_INITDIALOG, WM_COMMAND (low word of wparam the control id, high word the
// notification, lparam the control's handle) and WM_NOTIFY; Enter is the command IDOK, Esc and the
// close box IDCANCEL; EndDialog ends it with a result.
//
// Controls: "Edit" (single line; ES_NUMBER takes digits only), "ComboBox" (CBS_DROPDOWN editable,
// CBS_DROPDOWNLIST a fixed list), "Static" (text or icon), "Button" and "SysListView32" (a report
// list, platform/window/list_view.h). Their notifications go to the parent's procedure (or to the
// parent's subclass when the parent is a control). A control can be subclassed: its Qt events then
// become messages for a handler, which either consumes them or passes them on (defSubclassProc).
//
// Geometry is in pixels. UI thread only. A hook answers dialogs in tests without blocking.

#include "platform/window/window_messages.h"

#include <QFont>

class QPainter;
#include <functional>
#include <string>

namespace Platform {

// Window styles the dialog code passes (the rest is ignored).
inline constexpr uint32_t WS_TABSTOP = 0x00010000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t ES_NUMBER = 0x2000;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr uint32_t CBS_DROPDOWN = 0x0002;
inline constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
inline constexpr uint32_t CBS_AUTOHSCROLL = 0x0040;
inline constexpr uint32_t SS_RIGHT = 0x0002;
inline constexpr uint32_t SS_ICON = 0x0003;
inline constexpr uint32_t SS_OWNERDRAW = 0x000D;
inline constexpr uint32_t SS_CENTERIMAGE = 0x0200;
inline constexpr uint32_t BS_VCENTER = 0x0C00;
inline constexpr uint32_t LVS_REPORT = 0x0001;

// Commands and notifications.
inline constexpr int IDOK_COMMAND = 1;
inline constexpr int IDCANCEL_COMMAND = 2;
inline constexpr int BN_CLICKED = 0;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int CBN_KILLFOCUS = 4;
inline constexpr int CBN_EDITCHANGE = 5;
inline constexpr int EN_KILLFOCUS = 0x0200;
inline constexpr int EN_CHANGE = 0x0300;
inline constexpr int EN_UPDATE = 0x0400;

// An owner-drawn static ("Static" with SS_OWNERDRAW) asks its parent to paint it: WM_DRAWITEM with
// wparam its id and lparam a DrawItem that lives for the call; the border (WS_BORDER) comes after.
inline constexpr uint32_t WM_DRAWITEM = 0x002B;
struct DrawItem {
    WindowHandle control = 0;
    int id = 0;
    QPainter* painter = nullptr;
    Rect rect;
};

enum class ControlClass { Edit, ComboBox, Static, Button, ListView };
// The class of a class name ("Edit", "ComboBox", "Static", "Button", "SysListView32").
bool controlClassFromName(const std::wstring& name, ControlClass& cls);

// Standard icons of static controls.
enum class StandardIcon { None, Information, Warning, Error, Question };

// Runs a modal dialog owned by owner (0: none) with the title; proc is its procedure; the result
// is what endDialog gave (0 when the dialog was destroyed without one). Mouse capture ends first.
intptr_t runDialog(WindowHandle owner, const std::wstring& title, WindowProc proc);
void endDialog(WindowHandle dialog, intptr_t result);
bool isDialog(WindowHandle window);
// The dialog's client size (the window around it is that plus its frame) and the screen position
// of its window; dialogRect is the window's rectangle. The window is kept inside the available area
// of its owner's screen: moved inside, and cut to it when larger (the content then scrolls).
void setDialogGeometry(WindowHandle dialog, int x, int y, int clientWidth, int clientHeight);
Rect dialogRect(WindowHandle dialog);
void setDialogFont(WindowHandle dialog, const QFont& font);

// Controls. 0 (errno set) when the class is unknown or the parent is not a dialog or a list view.
WindowHandle createControl(WindowHandle parent, ControlClass cls, uint32_t style, const std::wstring& caption, int id,
                           int x, int y, int width, int height);
// The control with an id among a dialog's controls, 0 when none.
WindowHandle dialogControl(WindowHandle dialog, int id);
int controlId(WindowHandle control);
WindowHandle controlParent(WindowHandle control);
void setControlFont(WindowHandle control, const QFont& font);
std::wstring controlText(WindowHandle control);
void setControlText(WindowHandle control, const std::wstring& text);
// The grey text an empty edit control shows, also while it has the focus (EM_SETCUEBANNER).
void setEditCueText(WindowHandle control, const std::wstring& text);
// Position and size in the parent's client coordinates.
void setControlRect(WindowHandle control, int x, int y, int width, int height);
Rect controlRect(WindowHandle control);
// The control's rectangle on the screen.
Rect controlScreenRect(WindowHandle control);
void showControl(WindowHandle control, bool show);
// Paints the control again at once (RedrawWindow with RDW_UPDATENOW).
void redrawControl(WindowHandle control);
bool isControlVisible(WindowHandle control);
void setControlFocus(WindowHandle control);
WindowHandle focusedControl();
// The input method off (numbers) or on for one control.
void setControlIme(WindowHandle control, bool on);
// Combo boxes.
int comboAddString(WindowHandle combo, const std::wstring& text);
void comboResetContent(WindowHandle combo);
void comboSetCurSel(WindowHandle combo, int index);
int comboGetCurSel(WindowHandle combo);
int comboCount(WindowHandle combo);
// Statics.
void setStaticIcon(WindowHandle control, StandardIcon icon, int size);

// Subclassing: the control's events go to handler as messages (keys, characters, pointer, focus,
// WM_COMMAND from its own children, WM_DESTROY when it goes). A handler that does not call
// defSubclassProc consumes the message (Qt does not see the event).
using SubclassProc = std::function<LRESULT(WindowHandle, uint32_t, WPARAM, LPARAM)>;
void setWindowSubclass(WindowHandle control, SubclassProc handler);
void removeWindowSubclass(WindowHandle control);
LRESULT defSubclassProc(WindowHandle control, uint32_t message, WPARAM wparam, LPARAM lparam);

// The extent of a text in a font (GetTextExtentPoint32): width and line height in pixels.
Point textExtent(const QFont& font, const std::wstring& text);

// Tests: called with each dialog once it is laid out and shown; a dialog still open when the hook
// returns is cancelled. Empty: dialogs run for real.
using DialogHook = std::function<void(WindowHandle dialog)>;
void setDialogHook(DialogHook hook);
// Tests and automation: a key or a click as the user would give it.
void sendDialogKey(WindowHandle dialog, int vk);
void clickControl(WindowHandle control);
// Types the text into an edit or editable combo box (replacing its text) as a user would.
void typeControlText(WindowHandle control, const std::wstring& text);

} // namespace Platform
