#pragma once
// The program's error, confirmation and message boxes, and the two functions with which any thread
// hands an error text or an exception to the UI thread.
//
// Boxes run on the UI thread. With a main window they are owned by it and run inside a
// Window::ModalScope; before there is one (start-up) or after it is gone they are task-modal
// without owner. Tests answer them through Platform::setMessageBoxHook.

#include "core/wide_format.h"

#include <exception>
#include <string>

namespace Dialog {

// Caption of ordinary boxes and of exception boxes.
extern const wchar_t* const Caption;
extern const char* const ExceptionCaptionA;

// A box with the caller's text, caption and flags (Platform::MB_*); returns the button pressed.
int showMessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags);

// Formats (at most 1023 characters, longer texts are cut), logs "show error dialog.\n%s" at ERROR
// with the tag "Dialog::showError", translates and shows the error box. Wide formats: "%ls" (checked at
// compile time).
template <typename... Args> void showError(System::WideFormat<Args...> format, Args... args);
// The same for a finished text: nothing in it is taken as a format.
void showErrorText(const std::wstring& text);
// Narrow variant (UTF-8, or CP932 when not valid UTF-8); the text is not translated.
void showErrorA(const char* format, ...) __attribute__((format(printf, 1, 2)));
// An error box with a narrow text and caption; returns the button pressed.
int showErrorBoxA(const char* text, const char* caption);
// An OK/Cancel warning (translated text); Cancel is the default unless okIsDefault. True on OK.
bool showConfirm(const wchar_t* text, bool okIsDefault);
// The box shown when the program must end: the exception's text with the backup notice, under the
// exception caption; logs "show exception dialog.\n%s" at ERROR with the tag "Dialog::showException".
// Never throws: another exception that ends the box while it is up is logged the same way.
void showException(const std::exception& exception);

// The box of an exception the program survives: logs "show exception dialog.\n%s" at ERROR with the
// tag "Dialog::showException" and shows the text alone in the narrow error box under the exception
// caption. Never throws, as showException.
void showExceptionTextA(const char* text);

// Any thread: format the text / copy the exception's text and post it to the main window as an
// event command (7 / 6). False when it could not be posted (no main window, the loop has ended);
// the payload is freed then.
template <typename... Args> bool postError(System::WideFormat<Args...> format, Args... args);
bool postException(const std::exception& exception);

// The unchecked forms behind showError and postError; call those instead.
void showErrorUnchecked(const wchar_t* format, ...);
bool postErrorUnchecked(const wchar_t* format, ...);

template <typename... Args> void showError(System::WideFormat<Args...> format, Args... args) {
    showErrorUnchecked(format.text(), args...);
}
template <typename... Args> bool postError(System::WideFormat<Args...> format, Args... args) {
    return postErrorUnchecked(format.text(), args...);
}

} // namespace Dialog
