#pragma once
// Top-level windows whose client area the program draws itself: the main window and the floating
// windows. Each is a Qt main window (menu bar on top, drawing surface below) with a window handle,
// and every Qt event of it becomes a message for the handle's procedure:
//
//   resize WM_SIZE (then WM_PAINT), show and invalidate WM_PAINT, move and state WM_WINDOWPOSCHANGED,
//   close box WM_CLOSE, activation WM_ACTIVATE, keyboard focus WM_SETFOCUS / WM_KILLFOCUS, pointer
//   WM_MOUSEMOVE, WM_[LR]BUTTONDOWN (a double click arrives as a second press: the window class
//   asks for no double-click messages), WM_[LR]BUTTONUP, WM_MOUSEWHEEL (screen point),
//   WM_MOUSEACTIVATE before a press that activates the window, WM_MOUSELEAVE / WM_MOUSEHOVER while
//   tracked, WM_CAPTURECHANGED, keys WM_KEYDOWN / WM_SYSKEYDOWN / WM_KEYUP / WM_SYSKEYUP followed by
//   WM_CHAR / WM_SYSCHAR as a keyboard layout translates them, input-method results
//   WM_IME_STARTCOMPOSITION / WM_IME_COMPOSITION (GCS_RESULTSTR), and file drags through the
//   registered drop target.
//
// Coordinates are device pixels of the client area (the surface below the menu bar). A procedure's
// exception never unwinds through Qt: it takes the loop's exception path (deliverMessage), or for
// WM_PAINT the paint error handler (deliverPaint).
// UI thread only.

#include "platform/window/window_messages.h"

#include <functional>
#include <string>
#include <vector>

class QMainWindow;

namespace Platform {

struct FrameWindowOptions {
    std::wstring caption;
    int x = 0, y = 0, width = 640, height = 480; // the outer window in screen coordinates
    WindowHandle owner = 0; // a floating window stays above its owner
    bool noCaption = false; // a window without a caption bar
};

// Creates the window (hidden) and its handle with the procedure; the procedure receives
// WM_GETMINMAXINFO (its minimum tracking size is kept) and WM_CREATE before this returns.
WindowHandle createFrameWindow(WindowProc proc, const FrameWindowOptions& options);
bool isFrameWindow(WindowHandle window);
// Sends WM_DESTROY, removes the handle and deletes the window (later, when called from one of its
// own events). Nothing for an unknown handle.
void destroyFrameWindow(WindowHandle window);

// What DefWindowProc does for the messages the program leaves to the system: WM_CLOSE destroys
// the window, WM_RBUTTONUP sends WM_CONTEXTMENU, Shift+F10 and the application key too,
// WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; every other message gives 0.
LRESULT defWindowProc(WindowHandle window, uint32_t message, WPARAM wparam, LPARAM lparam);

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;
void showWindow(WindowHandle window, int command);
bool isWindowVisible(WindowHandle window);
bool isZoomed(WindowHandle window);
bool isIconic(WindowHandle window);
bool isActiveWindow(WindowHandle window);
void activateWindow(WindowHandle window);
void setWindowText(WindowHandle window, const std::wstring& text);
// The program's icon image "%AppInstall%/icons/<id>.png" as the window's (and the application's) icon.
void setWindowIcon(WindowHandle window, int resourceId);
std::wstring windowText(WindowHandle window);
// The outer rectangle in screen coordinates, and moving and sizing it.
Rect windowRect(WindowHandle window);
void moveWindow(WindowHandle window, int x, int y, int width, int height);
// The client area (0, 0, width, height).
Rect clientRect(WindowHandle window);
Point clientToScreen(WindowHandle window, Point point);
Point screenToClient(WindowHandle window, Point point);
// The frame window under a screen point, 0 when none.
WindowHandle windowFromPoint(Point point);

// Asks for a WM_PAINT (coalesced: one per window until it has run).
void invalidateWindow(WindowHandle window);

// Keyboard focus of the client area.
void setFocus(WindowHandle window);
WindowHandle focusWindow();

// Mouse capture: WM_CAPTURECHANGED goes to the window that loses it (release, another window
// taking it, the window losing activation, a popup menu or modal loop starting).
void setCapture(WindowHandle window);
void releaseCapture();
WindowHandle captureWindow();

inline constexpr uint32_t TME_HOVER = 0x00000001;
inline constexpr uint32_t TME_LEAVE = 0x00000002;
inline constexpr uint32_t TME_CANCEL = 0x80000000;
// Milliseconds the pointer rests before WM_MOUSEHOVER.
inline constexpr int HoverTime = 400;
// Asks for WM_MOUSELEAVE and/or one WM_MOUSEHOVER (with TME_CANCEL: stops asking).
void trackMouseEvent(WindowHandle window, uint32_t flags);

// The character of the key being handled is not delivered (its WM_CHAR is dropped).
void discardCharMessages();

// Input method of a window's client area: on (associated) or off, where its composition window
// goes (client coordinates), the font it composes in, and the last result string.
void imeAssociate(WindowHandle window, bool on);
bool imeAssociated(WindowHandle window);
void setImeCompositionWindow(WindowHandle window, Point position, Rect area);
void setImeCompositionFont(WindowHandle window, const std::wstring& family, int pixelHeight);
std::wstring imeResultString(WindowHandle window);

// A receiver of file drags over a window. files is null when the dragged data holds no files.
class DropReceiver {
public:
    virtual ~DropReceiver() = default;
    // The copy effect is shown when these return true.
    virtual bool dragEnter(const std::vector<std::wstring>* files, Point screenPoint) = 0;
    virtual bool dragOver(Point screenPoint) = 0;
    virtual void dragLeave() = 0;
    virtual void drop(Point screenPoint) = 0;
};
// The window's drop receiver (not owned; null revokes).
void registerDragDrop(WindowHandle window, DropReceiver* receiver);
DropReceiver* dropReceiver(WindowHandle window);

// The top-level Qt window of a frame window (the menu layer attaches its bar there); null for
// other handles.
QMainWindow* frameWidget(WindowHandle window);

} // namespace Platform
