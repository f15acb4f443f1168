/*
 * Checks core text helpers: splitting and replacing, brace-tag expansion, trimming, number
 * formatting and parsing that ignore the C locale, clock texts, prefix and format helpers, UTF-8
 * validation and decoding, and natural ordering of names. Several tests compare a helper with a
 * reference over many generated inputs, std::stoi for integer reading and a fresh decode for
 * decoding into a reused buffer, so the helper must agree on every input and not only on the
 * listed ones. The locale test switches to a decimal-comma locale and is skipped when none can be
 * made.
 */
#include "core/text.h"
#include "tests/core/decimal_comma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

TEST(TextSplit, EmptyPiecesCountAndTheLastIsAlwaysAdded) {
    struct Case {
        std::string text;
        Strings pieces;
    };
    // A trailing separator yields a trailing empty piece, and empty text yields one empty piece,
    // never none.
    const Case cases[] = {
        {"a,,b,", {"a", "", "b", ""}},
        {"", {""}},
        {"abc", {"abc"}},
        {",", {"", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(System::splitComma(c.text), c.pieces) << c.text;
        EXPECT_EQ(System::split(c.text, ','), c.pieces) << c.text;
    }
    EXPECT_EQ(System::split(std::wstring(L"x|y||"), L'|'), (std::vector<std::wstring>{L"x", L"y", L"", L""}));
}

TEST(TextReplace, ReplacementHoldingTheSearchIsNotReplacedAgain) {
    std::wstring text = L"a-a-a";
    // The search resumes after the inserted text, so "aa" is not searched again; 3 matches give
    // "aa-aa-aa".
    System::replaceAll(text, L"a", L"aa");
    EXPECT_EQ(text, L"aa-aa-aa");
    text = L"xyzxyz";
    System::replaceAll(text, L"yz", L"");
    EXPECT_EQ(text, L"xx");
}

TEST(TextReplace, BraceTagsLookUpEachNameOnceAndInsertValuesAsTheyAre) {
    std::wstring text = L"{frame}/{total} at {frame}";
    std::vector<std::wstring> asked;
    // The lookup runs once per distinct name, in the order first seen; the second {frame} reuses
    // "12".
    System::replaceBraceTags(text, [&](const std::wstring& name) -> const wchar_t* {
        asked.push_back(name);
        return name == L"frame" ? L"12" : L"300";
    });
    EXPECT_EQ(text, L"12/300 at 12");
    EXPECT_EQ(asked, (std::vector<std::wstring>{L"frame", L"total"}));
    std::wstring empty = L"{} stays";
    System::replaceBraceTags(empty, [](const std::wstring&) { return L"X"; });
    EXPECT_EQ(empty, L"{} stays");
    // A value that holds a tag (a scene named "{total}") is shown as it is; null expands to nothing.
    std::wstring named = L"[{scene}] {total}{gone}";
    // {gone} gets null and so vanishes, while the "{total}" returned for scene is inserted without
    // being scanned again.
    System::replaceBraceTags(named, [](const std::wstring& name) -> const wchar_t* {
        return name == L"scene" ? L"{total}" : name == L"total" ? L"300" : nullptr;
    });
    EXPECT_EQ(named, L"[{total}] 300");
}

// A footer format of many tags: one pass, and one lookup per name (in the footer each lookup of an
// unknown name logs a warning).
TEST(TextReplace, ManyTagsExpandInOnePass) {
    std::wstring text;
    std::wstring expected;
    // 20000 pieces alternate a known and an unknown tag. Only the known ones leave text, "1-", so
    // expected holds 10000 of them.
    for (int i = 0; i < 20'000; ++i) {
        text += i % 2 ? L"{Unknown}" : L"{CurrentFrame}-";
        expected += i % 2 ? L"" : L"1-";
    }
    int lookups = 0;
    System::replaceBraceTags(text, [&](const std::wstring& name) -> const wchar_t* {
        ++lookups;
        return name == L"CurrentFrame" ? L"1" : nullptr;
    });
    // Two lookups for 20000 tags proves each name was looked up once.
    EXPECT_EQ(lookups, 2);
    EXPECT_EQ(text, expected);
    // 20000 three-character pieces make 60000 characters; each two-character escape becomes one
    // character, which leaves 40000.
    std::wstring escaped;
    for (int i = 0; i < 20'000; ++i)
        escaped += L"a\\n";
    System::replaceAll(escaped, L"\\n", L"\n");
    EXPECT_EQ(escaped.size(), 40'000u);
    EXPECT_EQ(escaped.substr(0, 4), L"a\na\n");
}

TEST(TextTrim, BlanksAndDecimalZeros) {
    // Only spaces are trimmed, and only at the ends; tabs stay.
    std::wstring text = L"  \ta b\t  ";
    System::trimSpace(text);
    EXPECT_EQ(text, L"\ta b\t");
    std::wstring blanks = L"   ";
    System::trimSpace(blanks);
    EXPECT_EQ(blanks, L"");

    struct Case {
        std::string in, out;
    };
    // Trailing zeros after the point go, and so does a bare point. "100" has no point, so its
    // zeros stay.
    for (const auto& c : {Case{"1.500000", "1.5"}, Case{"2.000000", "2"}, Case{"100", "100"},
                          Case{"0.000001", "0.000001"}, Case{"10.", "10"}}) {
        std::string t = c.in;
        System::trimDecimalZeros(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST(TextNumbers, FixedTextIsTheSameUnderADecimalCommaLocale) {
    ::Test::DecimalCommaLocale locale;
    if (!locale.active())
        GTEST_SKIP() << "no decimal-comma locale could be made";
    char printed[32];
    // Proves the locale really changes printf, so the helpers below must format and parse
    // independently of it.
    std::snprintf(printed, sizeof(printed), "%f", 0.5);
    ASSERT_STREQ(printed, "0,500000"); // the locale is really in effect
    EXPECT_EQ(System::toStringTrimmed(1.5), L"1.5");
    EXPECT_EQ(System::toStringTrimmed(2.0), L"2");
    EXPECT_EQ(System::toStringTrimmed(0.000001), L"0.000001");
    EXPECT_EQ(System::toStringTrimmed(-0.25), L"-0.25");
    EXPECT_EQ(System::formatFixed6(0.1), "0.100000");
    EXPECT_EQ(System::parseFloat("0.5").value_or(-1), 0.5f);
    EXPECT_EQ(System::parseDouble(" 2.25x").value_or(-1), 2.25);
    // "0,5" reads as 0 and stops at the comma.
    EXPECT_EQ(System::parseFloat("0,5").value_or(-1), 0.0f); // a comma is not a decimal point in files
}

// Base-10 integers read exactly as std::stoi reads them: the short plain forms of files and every
// other form, at and past the limits of int.
TEST(TextNumbers, DecimalIntegersReadAsStoiReadsThem) {
    // Maps stoi's two exceptions to the errc that readInt returns; on error expected keeps its
    // sentinel, so read must stay unchanged too.
    const auto reference = [](const std::string& text, int& value) {
        try {
            value = std::stoi(text);
            return std::errc();
        } catch (const std::invalid_argument&) {
            return std::errc::invalid_argument;
        } catch (const std::out_of_range&) {
            return std::errc::result_out_of_range;
        }
    };
    std::vector<std::string> texts = {
        "0", "-0", "7", "-7", "42px", "123456789", "-123456789", "999999999", "1000000000", "2147483647",
        "2147483648", "-2147483648", "-2147483649", "99999999999", "0000000000012", "-000000001", "  12", "\t-3",
        "+5", "+-5", "--5", "-", "", "x", "-x", "- 5", "12abc", "-3.5", "0x10", "4e3", "1,5",
        std::string("12\0" "34", 5),
    };
    // Every third text is negative, and lengths cycle from 1 to 11 digits. For example, i = 0
    // gives "-0" and i = 1 gives "70".
    for (int i = 0; i < 10000; ++i) { // 1 to 11 digits, signed or not
        std::string text = i % 3 == 0 ? "-" : "";
        const int digits = 1 + i % 11;
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + (i * 7 + d * 13 + i / 7) % 10);
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // Both start at -99, so a failed read that still writes a value shows up as a mismatch.
        int expected = -99;
        int read = -99;
        const std::errc expectedResult = reference(text, expected);
        EXPECT_EQ(System::readInt(text, read), expectedResult) << text;
        EXPECT_EQ(read, expected) << text;
    }
}

TEST(TextNumbers, IntegersParseAsStoiDoes) {
    struct Case {
        std::string text;
        std::optional<int> value;
    };
    // As with stoi, leading whitespace is skipped, trailing text is ignored ("4e3" gives 4), and a
    // sign may not be doubled or followed by a space.
    const Case cases[] = {
        {" 42px", 42}, {"4e3", 4}, {"-17", -17}, {"+8", 8}, {"", std::nullopt}, {"x", std::nullopt},
        {"99999999999", std::nullopt}, {"2147483647", 2147483647}, {"\t 0", 0}, {"\v\f\r\n5", 5},
        {"+-5", std::nullopt}, {"- 5", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(System::parseInt(c.text), c.value) << c.text;
        // The wide overload must give the same results for the same text.
        EXPECT_EQ(System::parseInt(System::toWide(c.text)), c.value) << c.text;
    }
    int value = 7;
    EXPECT_EQ(System::readInt("x", value), std::errc::invalid_argument);
    EXPECT_EQ(System::readInt("-2147483649", value), std::errc::result_out_of_range);
    // Neither failed read above changed value.
    EXPECT_EQ(value, 7);
    // In base 16 a "0x" prefix is accepted and reading stops at the first non-digit, so "fz" gives
    // 15; "g1" has no leading digit and gives no value.
    EXPECT_EQ(System::parseInt(" 0x1F", 16), 31);
    EXPECT_EQ(System::parseInt("fz", 16), 15);
    EXPECT_EQ(System::parseInt(L"g1", 16), std::nullopt);
    // Characters just outside each range ('/', ':', '@', '`') and a full-width digit must all give
    // -1.
    const std::pair<char32_t, int> digits[] = {{U'0', 0}, {U'9', 9}, {U'a', 10}, {U'F', 15}, {U'g', -1},
                                               {U'/', -1}, {U':', -1}, {U'@', -1}, {U'`', -1}, {U'\xFF10', -1}};
    for (const auto& [c, digit] : digits)
        EXPECT_EQ(System::hexDigitValue(c), digit) << int(c);
    EXPECT_FALSE(System::parseFloat("abc"));
    // A value too large for float gives no result.
    EXPECT_FALSE(System::parseFloat("1e999"));
    EXPECT_EQ(System::formatInt(-12), "-12");
}

TEST(TextTime, ClockTexts) {
    wchar_t buffer[System::TimeTextSize];
    // 3723 seconds are 1 h 2 min 3 s, and .456 is cut (not rounded) to 45 centiseconds, with the
    // sign in front.
    System::formatTimeCentisecond(buffer, -3723.456);
    EXPECT_STREQ(buffer, L"-01:02:03.45");
    // 359999 seconds print as 99:59:59; at 360000 the hour field widens to three digits.
    System::formatTime(buffer, 100 * 3600 - 1);
    EXPECT_STREQ(buffer, L"99:59:59");
    System::formatTime(buffer, 100 * 3600);
    EXPECT_STREQ(buffer, L"100:00:00");
    // Fractions are cut rather than rounded, so 59.999 stays 59 and 0.999 gives .99.
    System::formatTime(buffer, 59.999);
    EXPECT_STREQ(buffer, L"00:00:59");
    System::formatTimeCentisecond(buffer, 0.999);
    EXPECT_STREQ(buffer, L"00:00:00.99");
}

TEST(TextMisc, PrefixSkipAndFormat) {
    EXPECT_TRUE(System::startsWith("abc", ""));
    EXPECT_TRUE(System::startsWith("abc", "ab"));
    EXPECT_FALSE(System::startsWith("ab", "abc"));
    const char* text = "key:value";
    // Scanning stops at the target or at a tab, as "ke\ty" returns offset 2; with neither present
    // it returns the terminating NUL.
    EXPECT_EQ(System::skipToChar(text, ':'), text + 4);
    const char* broken = "ke\ty:value";
    EXPECT_EQ(System::skipToChar(broken, ':'), broken + 2);
    const char* plain = "abc";
    EXPECT_EQ(System::skipToChar(plain, ':'), plain + 3);
    std::wstring long_(3000, L'x');
    // A 3000-character argument comes back cut to 1023 characters.
    std::wstring formatted = System::formatString(L"%ls", long_.c_str());
    EXPECT_EQ(formatted.size(), 1023u);
    EXPECT_EQ(System::formatString(L"%d-%ls", 7, L"a"), L"7-a");
}

TEST(TextUtf8, ValidityCheck) {
    EXPECT_TRUE(System::isValidUtf8("", 0));
    std::string japanese = System::toUtf8(L"日本語テキスト");
    EXPECT_TRUE(System::isValidUtf8(japanese.data(), japanese.size()));
    // Each of these byte sequences must be rejected.
    const std::string bad[] = {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE3\x81", "\x82\xA0"};
    for (const auto& b : bad)
        EXPECT_FALSE(System::isValidUtf8(b.data(), b.size()));
}

// Decoding into a kept buffer gives what a fresh decode gives: every malformed sequence replaced as
// there, whatever the buffer held before.
TEST(TextUtf8, DecodingIntoABufferAsAFreshDecode) {
    std::vector<std::string> texts = {
        "", "abc", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE8\xA8\x88\xE6\xB8\xAC\xE5\x85\xA5\xE5\x8A\x9B", "x\xC3\xA9y",
        "\xF0\x9F\x98\x80", "\xED\xA0\x80",     // a surrogate
        "\xE0\x80\x80", "\xE0\x9F\xBF",         // overlong
        "\xE6\x97", "a\xE6", "\xE6\x41\x42",    // cut short, broken
        "\xEF\xBF\xBF\xEE\x80\x80", "\x80\xBF", "\xFF\xFE", std::string("a\0b", 3),
    };
    // A fixed seed makes the same 20000 texts on every run; each is 0 to 8 bytes drawn from the
    // pieces list.
    uint32_t state = 12345;
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    const unsigned char pieces[] = {0x41, 0x80, 0xBF, 0xC3, 0xE0, 0xE6, 0xED, 0xEF, 0xF0, 0xF4, 0xFF, 0x97, 0xA0, 0x00};
    for (int i = 0; i < 20000; ++i) {
        std::string text(next() % 9, ' ');
        for (char& c : text)
            c = static_cast<char>(pieces[(next() >> 8) % std::size(pieces)]);
        texts.push_back(text);
    }
    // The buffer starts with unrelated text and is reused across all texts, so leftovers from a
    // longer earlier decode must not remain.
    std::wstring buffer = L"held before";
    for (const std::string& text : texts) {
        // Both the returned value and the buffer must equal a fresh decode.
        EXPECT_EQ(System::toWideIn(buffer, text), System::toWide(text)) << text;
        EXPECT_EQ(buffer, System::toWide(text));
    }
}

TEST(TextNatural, DigitsAsNumbersAndCaseWidthIgnored) {
    // Digit runs compare as numbers, so 2 comes before 10.
    EXPECT_LT(System::compareNatural(L"clip2", L"clip10"), 0);
    EXPECT_GT(System::compareNatural(L"clip10", L"clip2"), 0);
    EXPECT_EQ(System::compareNatural(L"Clip", L"clip"), 0);
    EXPECT_EQ(System::compareNatural(L"ＡＢＣ１", L"abc1"), 0); // full-width forms
    EXPECT_EQ(System::compareNatural(L"ひらがな", L"ヒラガナ"), 0); // kana type
    EXPECT_EQ(System::compareNatural(L"a-b", L"ab"), 0);         // symbols
    EXPECT_LT(System::compareNatural(L"apple", L"banana"), 0);
    std::vector<std::wstring> names = {L"f10.png", L"F1.png", L"f2.png"};
    // Sorting with it puts F1 before f2 before f10, ignoring case.
    std::sort(names.begin(), names.end(),
              [](const auto& a, const auto& b) { return System::compareNatural(a, b) < 0; });
    EXPECT_EQ(names, (std::vector<std::wstring>{L"F1.png", L"f2.png", L"f10.png"}));
}

} // namespace
