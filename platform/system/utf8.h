#pragma once
// UTF-8 to wide text and back, for the platform layer and for core's text helpers (core/text.h),
// which are built on these.

#include <cstddef>
#include <string>

namespace Platform {

// Decodes the UTF-8 sequence at p (p < end) into c and returns where the next one starts. A broken
// sequence (bad lead byte, missing continuation, overlong form, surrogate or value past U+10FFFF)
// clears ok and ends after the bytes it took.
const unsigned char* decodeUtf8One(const unsigned char* p, const unsigned char* end, char32_t& c, bool& ok);
// Each broken sequence becomes U+FFFD.
std::wstring utf8ToWide(const char* data, size_t size);
// Values that are not Unicode scalar values (surrogates, past U+10FFFF) become U+FFFD.
std::string wideToUtf8(const std::wstring& text);
// The same, appended to out (which keeps its storage: no allocation once it is large enough).
void appendWideAsUtf8(std::string& out, const std::wstring& text);
// One character appended to out as UTF-8 (U+FFFD for a value that is no Unicode scalar value).
void appendUtf8(std::string& out, char32_t c);

} // namespace Platform
