#include "core/clipboard.h"

#include "core/exception.h"
#include "core/log.h"
#include "platform/window/clipboard.h"
#include "window/dialog/message_box.h"

namespace System {

namespace {

void open() {
    if (!Platform::clipboardAvailable())
        throw makeLastErrorException("OpenClipboard", "System::Clipboard::Clipboard");
}

} // namespace

bool Clipboard::getText(std::wstring& destination) {
    if (!Platform::clipboardHasText())
        return false;
    try {
        open();
        std::wstring text;
        if (!Platform::getClipboardText(text))
            throw makeLastErrorException("GetClipboardData", "System::Clipboard::getText");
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
        Log::error("Dialog::showException", "show exception dialog.\n%s", e.what());
        Dialog::showErrorBoxA(e.what(), Dialog::ExceptionCaptionA);
        return false;
    }
}

} // namespace System
