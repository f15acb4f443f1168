#pragma once
// The system clipboard's text over QClipboard. UI thread only, with a QGuiApplication; elsewhere
// every call fails with errno EPERM.

#include <cstddef>
#include <string>

namespace Platform {

bool clipboardAvailable();
bool clipboardHasText();
// False (destination unchanged) when there is no text or the clipboard cannot be used.
bool getClipboardText(std::wstring& destination);
bool setClipboardText(const std::wstring& text);
// Puts a packed device-independent bitmap (40-byte header, then bottom-up rows of 24 or 32 bits)
// on the clipboard as an image; false with errno EINVAL for another layout.
bool setClipboardDib(const void* dib, size_t size);

} // namespace Platform
