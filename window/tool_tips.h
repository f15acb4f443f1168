#pragma once
// The one tracking tool tip of the program: hover texts of controls, validation messages of dialog
// fields and hints. A tip shown with a positive time hides itself after it; one shown with 0 or a
// negative time stays until hidden, and the dispatcher hides it when the pointer moves or a button
// is pressed. Texts are translated through the message table. UI thread only.
//
// A tip belongs to the input target it was shown for: the drop target while files are dragged, the
// pressed target during a press, else the target under the pointer. It goes when the pointer leaves
// that target (also out of the window), when the target is destroyed, and when its window draws over
// the target's rectangle for anything but the pointer's own messages (a scroll, a new layout, a played
// frame, an edit of what the tip names): the tip described what was drawn there. No tip shows while a
// popup menu is open, and a menu that opens hides it.

#include "core/timer.h"
#include "platform/window/window_messages.h"
#include "window/window_mouse.h"

#include <string>

namespace Window {

class ToolTips {
public:
    // Shows the text with its top-left corner at the screen point (moved left so that it ends on the
    // virtual screen). ms > 0: hides after ms; ms < 0: no automatic hiding, a running delay stays;
    // ms = 0: no automatic hiding, a pending delay is cancelled.
    static void show(Platform::Point screenPoint, const std::wstring& text, int ms);
    // At the pointer, below the cursor.
    static void showAtCursor(const std::wstring& text, int ms);
    // The message (translated), a blank and the detail under a rectangle of the screen (a dialog
    // control), for 3000 ms. It belongs to no target.
    static void showUnderControl(const Platform::Rect& screenRect, const std::wstring& message,
                                 const std::wstring& detail);
    static void hide();
    // Hides a tip that has no hiding time of its own (the pointer moved, a button was pressed).
    static void hideUntilMove();

    static bool visible();
    static const std::wstring& text();
    static int hideDelay();
    // The target the shown tip belongs to (null: none, or no tip).
    static const WindowMouse* owner();

    // What the framework tells the tip: the pointer left the target; the target is being destroyed;
    // the window is drawing a rectangle of its client area.
    static void targetLeft(const WindowMouse* target);
    static void targetDestroyed(const WindowMouse* target);
    static void windowDrawn(Platform::WindowHandle window, const Rect& drawn);

    // While one lives, draws change nothing that a tip shows (a caret's blink).
    class QuietDraw {
    public:
        QuietDraw();
        ~QuietDraw();
        QuietDraw(const QuietDraw&) = delete;
        QuietDraw& operator=(const QuietDraw&) = delete;
    };
};

} // namespace Window
