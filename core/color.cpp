/*
 * Converts colours between float RGBA, HSV, bytes and hexadecimal text. One template serves both
 * narrow and wide strings: trimmedSpan strips the blanks, readPair turns each two-character pair
 * into a number, and every parse failure leaves through invalid as std::invalid_argument.
 */
#include "core/color.h"

#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>

namespace System::Color {

namespace {

[[noreturn]] void invalid() { throw std::invalid_argument("RGB argument is invalid."); }

template <typename Char>
std::basic_string<Char> trimmedSpan(const std::basic_string<Char>& text) {
    size_t first = text.find_first_not_of(Char(' '));
    if (first == std::basic_string<Char>::npos)
        invalid();
    size_t last = text.find_last_not_of(Char(' '));
    // last cannot be npos here because first found a non-blank; e.g. "  ab " gives first 2, last 3
    // and span "ab".
    return text.substr(first, last - first + 1);
}

// One pair of characters as std::stoi(pair, nullptr, 16) reads it.
template <typename Char>
long readPair(const std::basic_string<Char>& span, size_t at) {
    const std::optional<int> value = parseInt(span.substr(at, 2), 16);
    if (!value)
        invalid();
    return *value;
}

template <typename Char>
RGBA fromHex(const std::basic_string<Char>& text) {
    std::basic_string<Char> span = trimmedSpan(text);
    if (span.size() != 6 && span.size() != 8)
        invalid();
    RGBA colour;
    // e.g. "ff8000" gives r 255/255 = 1, g 128/255 ≈ 0.502 and b 0, with alpha 1 for six digits.
    colour.r = readPair(span, 0) / 255.0f;
    colour.g = readPair(span, 2) / 255.0f;
    colour.b = readPair(span, 4) / 255.0f;
    colour.a = span.size() == 8 ? readPair(span, 6) / 255.0f : 1.0f;
    return colour;
}

template <typename Char>
void fromHexRGB8(const std::basic_string<Char>& text, Media::RGB8& out) {
    std::basic_string<Char> span = trimmedSpan(text);
    if (span.size() != 6)
        return;
    Media::RGB8 colour;
    colour.r = static_cast<uint8_t>(readPair(span, 0));
    colour.g = static_cast<uint8_t>(readPair(span, 2));
    colour.b = static_cast<uint8_t>(readPair(span, 4));
    // out is assigned as a whole after all three pairs have read, so a throwing pair leaves it
    // untouched.
    out = colour;
}

uint8_t toByte(float channel) {
    float scaled = std::round(channel * 255.0f); // std::round rounds halves away from zero
    // A NaN channel would pass through round and clamp, so it maps to 0 first; e.g. 0.5 scales to
    // 127.5 and rounds to 128.
    if (std::isnan(scaled))
        return 0;
    return static_cast<uint8_t>(std::clamp(scaled, 0.0f, 255.0f));
}

} // namespace

HSV rgbToHsv(float r, float g, float b) {
    float max, d, e;
    // The largest channel picks the hue sector (0 red, 2 green, 4 blue, in sixths of a turn), d is
    // its distance to the smallest and e the offset within that sector; e.g. 1, 0.5, 0 gives d 1,
    // e 0.5, h 0.083.
    if (r >= g && r >= b) {
        max = r;
        d = r - std::min(g, b);
        e = (g - b) / d;
    } else if (g >= b) {
        max = g;
        d = g - std::min(r, b);
        e = (b - r) / d + 2;
    } else {
        max = b;
        d = b - std::min(r, g);
        e = (r - g) / d + 4;
    }
    HSV hsv;
    // A grey has d 0, so e would come from a division by zero and the hue is forced to 0; e.g. 1,
    // 0, 0.5 gives e -0.5, h -0.083, wrapped to 0.917.
    hsv.h = std::fmod((d > 0 ? e : 0.0f) / 6, 1.0f);
    if (hsv.h < 0)
        hsv.h += 1;
    hsv.s = max > 0 ? d / max : 0;
    hsv.v = max;
    return hsv;
}

RGBA hsvToRgb(float h, float s, float v) {
    // x is the hue in sixths, wrapped to 0..6 even for a negative h, and its integer part picks
    // the case; e.g. h 0.25, s 1, v 1 gives x 1.5, min 0, and case 1 yields 0.5, 1, 0.
    float x = std::fmod(h, 1.0f) * 6;
    if (x < 0)
        x += 6;
    float min = (1 - s) * v;
    float span = v - min;
    RGBA c;
    switch (static_cast<int>(x)) {
    case 0:
        c = {v, min + span * x, min, 1};
        break;
    case 1:
        c = {min + span * (2 - x), v, min, 1};
        break;
    case 2:
        c = {min, v, min + span * (x - 2), 1};
        break;
    case 3:
        c = {min, min + span * (4 - x), v, 1};
        break;
    case 4:
        c = {min + span * (x - 4), min, v, 1};
        break;
    default:
        c = {v, min, min + span * (6 - x), 1};
        break;
    }
    return c;
}

Media::RGB8 toRGB8(float r, float g, float b) { return {toByte(r), toByte(g), toByte(b)}; }

std::string toHexText(const Media::RGB8& colour) {
    char buffer[8];
    std::snprintf(buffer, sizeof(buffer), "%02x%02x%02x", colour.r, colour.g, colour.b);
    return buffer;
}

RGBA fromHexText(const std::string& text) { return fromHex(text); }
RGBA fromHexText(const std::wstring& text) { return fromHex(text); }
void fromHexTextRGB8(const std::string& text, Media::RGB8& out) { fromHexRGB8(text, out); }
void fromHexTextRGB8(const std::wstring& text, Media::RGB8& out) { fromHexRGB8(text, out); }

} // namespace System::Color
