#pragma once
// Code-page conversions of legacy input, on iconv.

#include <cstddef>
#include <string>

namespace Platform {

// CP932 bytes to wide text; a byte sequence iconv cannot decode becomes U+FFFD and decoding goes on.
std::wstring decodeCp932(const char* data, size_t size);
// Wide text to CP932; characters CP932 lacks become "?".
std::string encodeCp932(const std::wstring& text);

} // namespace Platform
