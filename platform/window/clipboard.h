#pragma once
// The system clipboard's text over QClipboard. UI thread only, with a QGuiApplication; elsewhere
// every call fails with errno EPERM.

#include <string>

namespace Platform {

bool clipboardAvailable();
bool clipboardHasText();
// False (destination unchanged) when there is no text or the clipboard cannot be used.
bool getClipboardText(std::wstring& destination);
bool setClipboardText(const std::wstring& text);

} // namespace Platform
