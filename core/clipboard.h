#pragma once
// Text on the system clipboard. UI thread only. Failures are logged (and, for writes, shown in the
// exception box) and reported as false; nothing is thrown.

#include <string>

namespace System {

class Clipboard {
public:
    // False, destination unchanged, when the clipboard holds no text or cannot be read.
    static bool getText(std::wstring& destination);
    // Replaces the clipboard's contents with the text (an empty text included).
    static bool setText(const std::wstring& text);
};

} // namespace System
