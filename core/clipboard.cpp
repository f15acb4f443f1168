/*
 * Wraps the platform clipboard calls for text. getText checks for text before opening and reading,
 * and setText opens and writes. Each platform failure becomes an exception from the maker, which
 * is caught in the same method and turned into false; a failed write is also shown through the
 * exception-box hook.
 */
#include "core/clipboard.h"

#include "core/error_box.h"
#include "core/exception.h"
#include "platform/window/clipboard.h"

namespace System {

void Clipboard::open() {
    if (!Platform::clipboardAvailable())
        throw makeLastErrorException("OpenClipboard", "System::Clipboard::Clipboard");
}

bool Clipboard::getText(std::wstring& destination) {
    if (!Platform::clipboardHasText())
        return false;
    try {
        open();
        std::wstring text;
        if (!Platform::getClipboardText(text))
            throw makeLastErrorException("GetClipboardData", "System::Clipboard::getText");
        // Assigned only after a successful read, so destination stays unchanged on every failure
        // path.
        destination = std::move(text);
        return true;
    } catch (const Exception&) {
        return false; // the maker logged it
    }
}

bool Clipboard::setText(const std::wstring& text) {
    try {
        open();
        if (!Platform::setClipboardText(text))
            throw makeLastErrorException("SetClipboardData", "System::Clipboard::setText");
        return true;
    } catch (const Exception& e) {
        errorBoxHooks().showExceptionText(e.what());
        return false;
    }
}

} // namespace System
