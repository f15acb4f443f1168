#pragma once
// Wires the window layer's dialogs into the error box hooks of the layers below, as the window
// service does while it lives, for tests of those layers that run without it. Restores the hooks
// it found.

#include "core/error_box.h"
#include "window/dialog/message_box.h"

namespace Test {

class DialogErrorBoxes {
public:
    DialogErrorBoxes() : saved_(System::errorBoxHooks()) {
        auto& hooks = System::errorBoxHooks();
        hooks.showExceptionText = [](const char* text) { Dialog::showExceptionTextA(text); };
        hooks.showErrorText = [](const std::wstring& text) { Dialog::showErrorText(text); };
    }
    ~DialogErrorBoxes() {
        auto& hooks = System::errorBoxHooks();
        hooks.showExceptionText = saved_.showExceptionText;
        hooks.showErrorText = saved_.showErrorText;
    }
    DialogErrorBoxes(const DialogErrorBoxes&) = delete;
    DialogErrorBoxes& operator=(const DialogErrorBoxes&) = delete;

private:
    System::ErrorBoxHooks saved_;
};

} // namespace Test
