/*
 * Converts between code points, UTF-8 and wide strings: appendUtf8 encodes one code point,
 * decodeUtf8One decodes one sequence and says whether it was well formed, and the wide conversions
 * loop over these, writing U+FFFD for anything invalid.
 */
#include "platform/system/utf8.h"

namespace Platform {

namespace {

constexpr char32_t Replacement = 0xFFFD;

} // namespace

void appendUtf8(std::string& out, char32_t c) {
    // Surrogates and values above U+10FFFF have no UTF-8 form, so they are written as U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = Replacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Example: U+20AC gives E2, then 0x80 | 0x02 = 82, then 0x80 | 0x2C = AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Requires p < end; returns the position after the bytes consumed, always at least one.
const unsigned char* decodeUtf8One(const unsigned char* p, const unsigned char* end, char32_t& c, bool& ok) {
    unsigned char b = *p;
    if (b < 0x80) {
        c = b;
        ok = true;
        return p + 1;
    }
    int extra;
    char32_t minimum;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        c = b & 0x1F;
        minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        c = b & 0x0F;
        minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        c = b & 0x07;
        minimum = 0x10000;
    } else {
        // A stray continuation byte or an F8–FF byte consumes one byte only.
        ok = false;
        return p + 1;
    }
    const unsigned char* q = p + 1;
    int taken = 0;
    // Stops at the first byte that is not a continuation, so a cut-off sequence does not swallow
    // the next character: E2 41 gives one invalid sequence, then 'A'.
    while (taken < extra && q < end && (*q & 0xC0) == 0x80) {
        c = (c << 6) | (*q & 0x3F);
        ++q;
        ++taken;
    }
    // Rejects overlong forms such as C0 80, which decodes to 0, below the minimum of 0x80.
    ok = taken == extra && c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    return q;
}

std::wstring utf8ToWide(const char* data, size_t size) {
    std::wstring out;
    // One wide character per byte at most, so this reserve is never exceeded.
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    while (p < end) {
        char32_t c = 0;
        bool ok = false;
        p = decodeUtf8One(p, end, c, ok);
        // Each invalid sequence gives exactly one U+FFFD.
        out += static_cast<wchar_t>(ok ? c : Replacement);
    }
    return out;
}


std::string wideToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    appendWideAsUtf8(out, text);
    return out;
}

void appendWideAsUtf8(std::string& out, const std::wstring& text) {
    // Each wchar_t is taken as one code point; surrogate values become U+FFFD in appendUtf8.
    for (wchar_t c : text)
        appendUtf8(out, static_cast<char32_t>(c));
}

} // namespace Platform
