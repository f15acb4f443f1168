#pragma once
// Keyboard and pointer state of the desktop as the window code asks for it: virtual-key codes of Qt
// keys, which keys are down, the pointer's screen position, the screens, a screen pixel, and the
// mouse cursors (system shapes and the program's cursor images). UI thread only.

#include "platform/window/screen_fit.h"
#include "platform/window/window_messages.h"

#include <cstdint>
#include <optional>
#include <string>

class QKeyEvent;
class QCursor;

namespace Platform {

// The virtual-key code of a key event (numpad and OEM keys included); 0 when the key has none.
int virtualKey(const QKeyEvent& event);
int virtualKeyFromQt(int qtKey, bool keypad, uint32_t nativeScanCode = 0);

// Whether a key is down as the program's windows last saw it: the modifiers (Shift, Ctrl, Alt and
// their left and right codes) follow the modifiers of every input event, the mouse buttons and
// other keys their press and release events.
bool isKeyDown(int vk);
// Records a key's state (the frame windows; tests that hold a modifier).
void setKeyDown(int vk, bool down);
// The modifiers a key event reports become the held ones (every window's and control's key events).
void noteModifiers(const QKeyEvent& event);
// Takes the modifiers from the desktop now (a key released while another program had the focus).
void refreshModifierState();
// MK_SHIFT and MK_CONTROL and the held buttons, as the mouse messages carry them.
WPARAM mouseKeyState();

// The pointer in screen coordinates; setCursorPos moves it (where the display server allows). On a
// platform without a pointer (offscreen) it is where the last pointer event or setCursorPos put it.
Point cursorPos();
void setCursorPos(Point point);
// The frame windows report every pointer event's screen position here.
void notePointerEvent(Point screenPoint);
// Height of the mouse cursor in pixels.
int cursorHeight();
// The bounding box of all screens and the primary screen's rectangle.
Rect virtualScreenRect();
Rect primaryScreenRect();
// Whether the rectangle lies at least partly on some screen.
bool rectOnSomeScreen(const Rect& rect);
// The screens as the desktop has them now.
ScreenLayout screenLayout();
// A saved window placement made to fit the screens: each side cut to the bounding box of the screens
// (but not below the minimum) and the window moved inside that box; a placement on no screen is
// centred on the primary screen, cut to its size. Any int values are safe.
Rect fitToScreens(int x, int y, int width, int height, int minWidth, int minHeight);
// The screen pixel under a point as 0xRRGGBB; empty, with the reason in *error, where the display
// server does not let a program read the screen (Wayland, offscreen).
std::optional<uint32_t> screenPixel(Point point, std::wstring* error = nullptr);

// Cursors. A handle stays valid for the process; 0 is no cursor (hidden pointer).
using CursorHandle = uintptr_t;
// A system cursor by its id (32512 arrow, 32513 I-beam, 32514 wait, 32644 size WE, 32645 size NS,
// 32646 size all, 32648 no, 32649 hand, 32650 app starting, 32652 .. 32658 the scroll cursors);
// 0 with errno EINVAL for an unknown id.
CursorHandle loadSystemCursor(int id);
// The program's cursor image "%AppInstall%/icons/<id>.png" (hot spot in its centre); 0 with errno
// ENOENT when the file is missing or unreadable.
CursorHandle loadProgramCursor(int id);
const QCursor* cursorOf(CursorHandle cursor);
// The cursor shown over the window's client area now (SetCursor on the window under the pointer)
// and the one it returns to (its class cursor).
void setCursor(WindowHandle window, CursorHandle cursor);
void setClassCursor(WindowHandle window, CursorHandle cursor);
// The cursor last applied to the window (tests).
CursorHandle currentCursor(WindowHandle window);

inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_WAIT = 32514;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
inline constexpr int IDC_SIZEALL = 32646;
inline constexpr int IDC_NO = 32648;
inline constexpr int IDC_HAND = 32649;
inline constexpr int IDC_APPSTARTING = 32650;

} // namespace Platform
