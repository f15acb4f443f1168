#pragma once
// Colour conversions between bytes, floats, HSV and hexadecimal text. Pure functions; any thread.

#include <cstdint>
#include <string>

namespace Media {

// Three bytes in the order r, g, b (colour items, palettes, the colour picker).
struct RGB8 {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    bool operator==(const RGB8&) const = default;
};

} // namespace Media

namespace System::Color {

// Red, green, blue and alpha, nominally 0 to 1.
struct RGBA {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
};

// Hue in turns (0 to 1 for the full circle), saturation and value 0 to 1.
struct HSV {
    float h = 0;
    float s = 0;
    float v = 0;
};

// Ties go to red before green before blue; a grey gives hue 0 and saturation 0.
HSV rgbToHsv(float r, float g, float b);
// Alpha is 1.
RGBA hsvToRgb(float h, float s, float v);
// Each channel times 255, rounded half away from zero, clamped to 0..255.
Media::RGB8 toRGB8(float r, float g, float b);
// Six lower-case hexadecimal digits, red first.
std::string toHexText(const Media::RGB8& colour);

// Blanks (U+0020) around are skipped; exactly 6 (alpha 1) or 8 hexadecimal characters, read in pairs as
// std::stoi with base 16 reads them, each divided by 255. Any failure throws std::invalid_argument
// "RGB argument is invalid." (not logged).
RGBA fromHexText(const std::string& text);
RGBA fromHexText(const std::wstring& text);
// The same giving bytes; a span whose length is not 6 leaves out unchanged without an error. Only an
// empty or all-blank text, or a pair without a hexadecimal digit at its start, throws.
void fromHexTextRGB8(const std::string& text, Media::RGB8& out);
void fromHexTextRGB8(const std::wstring& text, Media::RGB8& out);

} // namespace System::Color
