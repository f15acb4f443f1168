/*
 * Checks the colour helpers: hex text to float or byte colours, bytes back to hex, float-to-byte
 * rounding and clamping, and the RGB/HSV conversions, where hue is a fraction of a full turn.
 */
#include "core/color.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ColorHex, FloatsFromSixOrEightDigits) {
    // Blanks around the text are ignored; the second pair 0x80 is 128, and 128 / 255 gives about
    // 0.50196.
    auto c = System::Color::fromHexText(std::string("  FF8000  "));
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_NEAR(c.g, 0.50196f, 1e-5);
    EXPECT_FLOAT_EQ(c.b, 0.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    auto w = System::Color::fromHexText(std::wstring(L"FF800080"));
    EXPECT_FLOAT_EQ(w.a, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(w.r, 1.0f);
    // Each pair is read as std::stoi reads it: a leading blank inside a pair is accepted.
    auto spaced = System::Color::fromHexText(std::string("FF 80 00"));
    EXPECT_FLOAT_EQ(spaced.g, 8.0f / 255.0f);
}

TEST(ColorHex, InvalidTextsThrowThePlainMessage) {
    // Four digits, no digits, only blanks, a non-hex digit and seven digits.
    const char* bad[] = {"FF80", "", "   ", "GG0000", "FF80001"};
    for (const char* text : bad) {
        try {
            System::Color::fromHexText(std::string(text));
            ADD_FAILURE() << "no throw for '" << text << "'";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "RGB argument is invalid.") << text;
        }
    }
}

TEST(ColorHex, BytesLeaveTheColourAloneOnAWrongLength) {
    Media::RGB8 colour{1, 2, 3};
    // Four digits is a wrong length here: the colour keeps 1, 2, 3 and nothing is thrown, while
    // empty or blank text throws below.
    System::Color::fromHexTextRGB8(std::string("FF80"), colour);
    EXPECT_EQ(colour, (Media::RGB8{1, 2, 3}));
    System::Color::fromHexTextRGB8(std::wstring(L" 0a10Ff "), colour);
    EXPECT_EQ(colour, (Media::RGB8{0x0A, 0x10, 0xFF}));
    EXPECT_THROW(System::Color::fromHexTextRGB8(std::string(""), colour), std::invalid_argument);
    EXPECT_THROW(System::Color::fromHexTextRGB8(std::wstring(L"  "), colour), std::invalid_argument);
    EXPECT_EQ(System::Color::toHexText({0x0A, 0x10, 0xFF}), "0a10ff");
}

TEST(ColorConvert, ByteRoundingAndClamping) {
    // 0.5 × 255 = 127.5 rounds to 128; 1.2 clamps to 255 and -0.1 clamps to 0.
    auto b = System::Color::toRGB8(0.5f, 1.2f, -0.1f);
    EXPECT_EQ(b.r, 128);
    EXPECT_EQ(b.g, 255);
    EXPECT_EQ(b.b, 0);
}

TEST(ColorConvert, HsvBothWays) {
    auto hsv = System::Color::rgbToHsv(1, 1, 0);
    EXPECT_FLOAT_EQ(hsv.h, 1.0f / 6);
    EXPECT_FLOAT_EQ(hsv.s, 1);
    EXPECT_FLOAT_EQ(hsv.v, 1);
    auto rgb = System::Color::hsvToRgb(hsv.h, hsv.s, hsv.v);
    EXPECT_FLOAT_EQ(rgb.r, 1);
    EXPECT_FLOAT_EQ(rgb.g, 1);
    EXPECT_NEAR(rgb.b, 0, 1e-6);
    EXPECT_FLOAT_EQ(rgb.a, 1);
    auto grey = System::Color::rgbToHsv(0.4f, 0.4f, 0.4f);
    EXPECT_EQ(grey.h, 0);
    EXPECT_EQ(grey.s, 0);
    auto magenta = System::Color::rgbToHsv(1, 0, 1); // a tie of red and blue goes to red
    EXPECT_NEAR(magenta.h, 5.0f / 6, 1e-6);
    // A round trip over the colour wheel.
    for (int step = 0; step < 12; ++step) {
        float h = step / 12.0f;
        auto c = System::Color::hsvToRgb(h, 0.75f, 0.5f);
        auto back = System::Color::rgbToHsv(c.r, c.g, c.b);
        EXPECT_NEAR(back.h, h, 1e-5) << h;
        EXPECT_NEAR(back.s, 0.75f, 1e-5);
        EXPECT_NEAR(back.v, 0.5f, 1e-6);
    }
    // A hue of -1/6 is one sixth short of a full turn, which lands on 5/6, the same hue as magenta
    // above.
    auto negative = System::Color::hsvToRgb(-1.0f / 6, 1, 1); // wraps to magenta
    EXPECT_FLOAT_EQ(negative.r, 1);
    EXPECT_NEAR(negative.g, 0, 1e-6);
    EXPECT_FLOAT_EQ(negative.b, 1);
}

} // namespace
