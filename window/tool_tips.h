#pragma once
// The one tracking tool tip of the program: hover texts of controls, validation messages of dialog
// fields and hints. A tip shown with a positive time hides itself after it; one shown with 0 or a
// negative time stays until hidden, and the dispatcher hides it when the pointer moves or a button
// is pressed. Texts are translated through the message table. UI thread only.

#include "platform/window/window_messages.h"
#include "core/timer.h"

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
    // control), for 3000 ms.
    static void showUnderControl(const Platform::Rect& screenRect, const std::wstring& message,
                                 const std::wstring& detail);
    static void hide();
    // Hides a tip that has no hiding time of its own (the pointer moved, a button was pressed).
    static void hideUntilMove();

    static bool visible();
    static const std::wstring& text();
    static int hideDelay();
};

} // namespace Window
