#pragma once
// Texts of plug-in tables that are more than one NUL-terminated string.

#include "core/text.h"

#include <string>

namespace Plugin {

// A file-dialog filter of a table ("label\0*.ext\0...\0\0" in UTF-16): the parts with their NULs, up
// to the terminating empty part; a null filter gives an empty text.
inline std::wstring filterText(const char16_t* filter) {
    std::wstring out;
    if (!filter)
        return out;
    const char16_t* p = filter;
    while (*p) {
        out += System::fromUtf16(p);
        out += L'\0';
        while (*p)
            ++p;
        ++p;
    }
    return out;
}

} // namespace Plugin
