#pragma once
// Modal message boxes over Qt, with the flag and result numbers the program uses, and a
// process-wide hook through which tests (and unattended runs) answer boxes without showing them.

#include "platform/window/message_loop.h"

#include <functional>
#include <string>

namespace Platform {

// Buttons.
inline constexpr unsigned MB_OK = 0x0000;
inline constexpr unsigned MB_OKCANCEL = 0x0001;
inline constexpr unsigned MB_YESNOCANCEL = 0x0003;
inline constexpr unsigned MB_YESNO = 0x0004;
// Icons.
inline constexpr unsigned MB_ICONERROR = 0x0010;
inline constexpr unsigned MB_ICONQUESTION = 0x0020;
inline constexpr unsigned MB_ICONWARNING = 0x0030;
inline constexpr unsigned MB_ICONINFORMATION = 0x0040;
// Default button and modality.
inline constexpr unsigned MB_DEFBUTTON2 = 0x0100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x0200;
inline constexpr unsigned MB_TASKMODAL = 0x2000;

// Results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
    WindowHandle owner;
    std::wstring text;
    std::wstring caption;
    unsigned flags;
};

// Returns the button pressed (IDOK ...). Runs on the thread that shows the box.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;

// Installs the hook for the whole process; an empty hook shows real boxes again. Any thread.
void setMessageBoxHook(MessageBoxHook hook);

// Shows a modal box and returns the pressed button. With a hook installed the hook answers and
// nothing is shown. Without a hook the box needs the UI thread and a QApplication; otherwise the
// text goes to standard error and the default button is the answer.
int messageBox(WindowHandle owner, const std::wstring& text, const std::wstring& caption, unsigned flags);

// The button Enter would choose for these flags.
int defaultButton(unsigned flags);

} // namespace Platform
