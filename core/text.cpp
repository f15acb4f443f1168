/*
 * These functions convert between UTF-8, wide text, CP932 and UTF-16. General UTF-8 decoding,
 * encoding and CP932 are left to the Platform helpers. toWideIn decodes ASCII and three-byte
 * sequences itself and hands only the other sequences to decodeUtf8One. toAnsi is plain UTF-8
 * output through toUtf8. The UTF-16 pair works by hand on surrogate pairs, and both directions
 * turn a lone surrogate into U+FFFD.
 */
#include "core/text.h"

#include "platform/system/codepage.h"
#include "platform/system/utf8.h"

#include <cstdint>
#include <cstring>

namespace System {

// A null pointer gives an empty text instead of a call to strlen.
std::wstring toWide(const char* text) { return text ? Platform::utf8ToWide(text, std::strlen(text)) : std::wstring(); }
std::wstring toWide(const std::string& text) { return Platform::utf8ToWide(text.data(), text.size()); }

const std::wstring& toWideIn(std::wstring& buffer, std::string_view text) {
    // No more characters than bytes: written in place, then cut to what was written. ASCII and whole
    // three-byte sequences (the Japanese names of a project) are decoded here, the rest as always.
    buffer.resize(text.size());
    wchar_t* out = buffer.data();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = static_cast<wchar_t>(b);
            ++p;
            continue;
        }
        // The lead byte must be 1110xxxx, with two continuation bytes 10xxxxxx present. E3 81 82
        // gives (3 << 12) | (1 << 6) | 2 = U+3042.
        if ((b & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const char32_t c = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | char32_t(p[2] & 0x3F);
            // Overlong values below U+0800 and surrogates are not written here; they fall through
            // to the general decoder, which decides.
            if (c >= 0x800 && !(c >= 0xD800 && c <= 0xDFFF)) {
                *out++ = static_cast<wchar_t>(c);
                p += 3;
                continue;
            }
        }
        char32_t c = 0;
        bool ok = false;
        // The decoder returns the position after what it read, so the loop always moves on; a bad
        // sequence writes U+FFFD.
        p = Platform::decodeUtf8One(p, end, c, ok);
        *out++ = static_cast<wchar_t>(ok ? c : 0xFFFD);
    }
    // The buffer shrinks from the byte count to the characters actually written.
    buffer.resize(static_cast<size_t>(out - buffer.data()));
    return buffer;
}

std::string toUtf8(const wchar_t* text) { return text ? toUtf8(std::wstring(text)) : std::string(); }

std::string toUtf8(const std::wstring& text) { return Platform::wideToUtf8(text); }

std::string toAnsi(const wchar_t* text) { return toUtf8(text); }
std::string toAnsi(const std::wstring& text) { return toUtf8(text); }

bool isValidUtf8(const char* data, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    while (p < end) {
        char32_t c = 0;
        bool ok = false;
        p = Platform::decodeUtf8One(p, end, c, ok);
        // The first bad sequence ends the check; empty input is valid.
        if (!ok)
            return false;
    }
    return true;
}

std::wstring ansiToWide(const char* text) { return text ? Platform::decodeCp932(text, std::strlen(text)) : std::wstring(); }
std::wstring ansiToWide(const std::string& text) { return Platform::decodeCp932(text.data(), text.size()); }

std::wstring fromUtf16(const char16_t* text) {
    std::wstring out;
    if (!text)
        return out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        // p[1] is safe to read, because at the last unit it is the terminating NUL, which is out
        // of range. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        out.push_back(wchar_t(c));
    }
    return out;
}

std::u16string toUtf16(const std::wstring& text) {
    std::u16string out;
    // Each character needs one unit at least; pairs grow the string beyond this.
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = char32_t(w);
        // Values past U+10FFFF and surrogates held in the wide text have no UTF-16 form.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
        } else if (c >= 0x10000) {
            // U+1F600 becomes 0xF600, split into 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

} // namespace System
