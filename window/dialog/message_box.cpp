#include "window/dialog/message_box.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "platform/window/message_box.h"
#include "platform/window/message_loop.h"
#include "window/modal_scope.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <optional>
#include <vector>

namespace Dialog {

const wchar_t* const Caption = L"Korvel Zandri2";
const char* const ExceptionCaptionA = "Korvel Zandri2 [2.0beta25] : Application Exception";

namespace {

constexpr size_t TextLimit = 1023;

// Event command numbers of the posts (the event service dispatches them).
constexpr Platform::WPARAM ShowExceptionCommand = 6;
constexpr Platform::WPARAM ShowErrorCommand = 7;

std::wstring formatWide(const wchar_t* format, va_list args) {
    wchar_t buffer[TextLimit + 1];
    size_t n = System::formatToV(buffer, TextLimit + 1, format, args);
    return std::wstring(buffer, n);
}

std::string formatNarrow(const char* format, va_list args) {
    char buffer[TextLimit + 1];
    int n = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (n < 0)
        buffer[0] = '\0';
    return buffer;
}

// Narrow program text is UTF-8; legacy bytes that are not valid UTF-8 are CP932.
std::wstring narrowToWide(const char* text) {
    std::wstring wide = System::toWide(text);
    if (wide.find(L'\uFFFD') != std::wstring::npos && std::string(text).find("\xEF\xBF\xBD") == std::string::npos)
        return System::ansiToWide(text);
    return wide;
}

std::wstring translated(const std::wstring& text) { return Translate::messageText(text); }

int showBox(const std::wstring& text, const std::wstring& caption, unsigned flags) {
    Platform::WindowHandle owner = Platform::mainWindow();
    // The windows belong to the UI thread; a box asked for elsewhere leaves them alone.
    if (!owner || !Platform::isUiThread())
        return Platform::messageBox(0, text, caption, flags | Platform::MB_TASKMODAL);
    Window::ModalScope scope;
    return Platform::messageBox(owner, text, caption, flags);
}

} // namespace

int showMessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags) {
    return showBox(text, caption, flags);
}

void showErrorText(const std::wstring& text) {
    System::Log::error("Dialog::showError", L"show error dialog.\n%ls", text.c_str());
    showBox(translated(text), Caption, Platform::MB_ICONERROR);
}

void showErrorUnchecked(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = formatWide(format, args);
    va_end(args);
    showErrorText(text);
}

void showErrorA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatNarrow(format, args);
    va_end(args);
    System::Log::error("Dialog::showError", "show error dialog.\n%s", text.c_str());
    showErrorBoxA(text.c_str(), System::toUtf8(Caption).c_str());
}

int showErrorBoxA(const char* text, const char* caption) {
    return showBox(narrowToWide(text ? text : ""), narrowToWide(caption ? caption : ""), Platform::MB_ICONERROR);
}

bool showConfirm(const wchar_t* text, bool okIsDefault) {
    unsigned flags = Platform::MB_OKCANCEL | Platform::MB_ICONWARNING;
    if (!okIsDefault)
        flags |= Platform::MB_DEFBUTTON2;
    return showBox(translated(text ? text : L""), Caption, flags) == Platform::IDOK;
}

namespace {

// An exception box is where the handling of an exception ends, often inside its catch handler or a
// release. Another exception that a handler raises while the box is up ends the box; it is logged
// here rather than thrown out of the box, where it would replace the exception being handled or
// end the program from a handler or a release that must not throw.
void showExceptionBox(const std::wstring& text) {
    try {
        showBox(text, narrowToWide(ExceptionCaptionA), Platform::MB_ICONERROR);
    } catch (const std::exception& next) {
        System::Log::error("Dialog::showException", "show exception dialog.\n%s", next.what());
    } catch (...) {
        System::Log::error("Dialog::showException", "show exception dialog.\n%s", "unknown exception");
    }
}

} // namespace

void showExceptionTextA(const char* text) {
    System::Log::error("Dialog::showException", "show exception dialog.\n%s", text ? text : "");
    showExceptionBox(narrowToWide(text ? text : ""));
}

void showException(const std::exception& exception) {
    System::Log::error("Dialog::showException", "show exception dialog.\n%s", exception.what());
    std::wstring text = narrowToWide(exception.what());
    text += L"\n\nプロジェクトをバックアップしてアプリケーションを終了します";
    showExceptionBox(text);
}

bool postErrorUnchecked(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    auto text = std::make_unique<std::wstring>(formatWide(format, args));
    va_end(args);
    Platform::WindowHandle main = Platform::mainWindow();
    if (!main || !Platform::postMessage(main, Platform::WM_USER, ShowErrorCommand,
                                        reinterpret_cast<Platform::LPARAM>(text.get())))
        return false;
    text.release(); // owned by the message now
    return true;
}

bool postException(const std::exception& exception) {
    std::unique_ptr<std::exception> copy = std::make_unique<System::Exception>(exception.what());
    Platform::WindowHandle main = Platform::mainWindow();
    if (!main || !Platform::postMessage(main, Platform::WM_USER, ShowExceptionCommand,
                                        reinterpret_cast<Platform::LPARAM>(copy.get())))
        return false;
    copy.release(); // owned by the message now
    return true;
}

} // namespace Dialog
