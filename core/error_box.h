#pragma once
// The error boxes of the window layer, for code below it that must show one (the clipboard's failed
// writes, event commands 6 and 7). The window service installs both hooks while it exists, as the
// main window those boxes belong to lives and dies with it; without them the text is only logged.
// UI thread.

#include "core/hook.h"

#include <string>

namespace System {

struct ErrorBoxHooks {
    // The box of an exception the program survives (Dialog::showExceptionTextA): a narrow text under
    // the exception caption.
    Hook<void(const char* text)> showExceptionText{"System::ErrorBoxHooks::showExceptionText"};
    // The error box with a finished wide text (Dialog::showErrorText).
    Hook<void(const std::wstring& text)> showErrorText{"System::ErrorBoxHooks::showErrorText"};
};

ErrorBoxHooks& errorBoxHooks();

} // namespace System
