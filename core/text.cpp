#include "core/text.h"

#include "platform/system/codepage.h"

#include <cstdint>
#include <cstring>

namespace System {

namespace {

constexpr char32_t Replacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = Replacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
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

// Decodes the UTF-8 sequence at p (p < end) into c and returns where the next one starts. A broken
// sequence (bad lead byte, missing continuation, overlong form, surrogate or value past U+10FFFF)
// clears ok and ends after the bytes it took.
const unsigned char* decodeOne(const unsigned char* p, const unsigned char* end, char32_t& c, bool& ok) {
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
        ok = false;
        return p + 1;
    }
    const unsigned char* q = p + 1;
    int taken = 0;
    while (taken < extra && q < end && (*q & 0xC0) == 0x80) {
        c = (c << 6) | (*q & 0x3F);
        ++q;
        ++taken;
    }
    ok = taken == extra && c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    return q;
}

std::wstring decodeUtf8(const char* data, size_t size) {
    std::wstring out;
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    while (p < end) {
        char32_t c = 0;
        bool ok = false;
        p = decodeOne(p, end, c, ok);
        out += static_cast<wchar_t>(ok ? c : Replacement);
    }
    return out;
}

} // namespace

std::wstring toWide(const char* text) { return text ? decodeUtf8(text, std::strlen(text)) : std::wstring(); }
std::wstring toWide(const std::string& text) { return decodeUtf8(text.data(), text.size()); }

std::string toUtf8(const wchar_t* text) { return text ? toUtf8(std::wstring(text)) : std::string(); }

std::string toUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendUtf8(out, static_cast<char32_t>(c));
    return out;
}

std::string toAnsi(const wchar_t* text) { return toUtf8(text); }
std::string toAnsi(const std::wstring& text) { return toUtf8(text); }

bool isValidUtf8(const char* data, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    while (p < end) {
        char32_t c = 0;
        bool ok = false;
        p = decodeOne(p, end, c, ok);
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
    out.reserve(text.size());
    for (wchar_t w : text) {
        auto c = char32_t(w);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.push_back(u'\uFFFD');
        } else if (c >= 0x10000) {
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
