#pragma once
// Text helpers shared by the whole program. Text in memory is std::wstring (UTF-32 on Linux);
// files are UTF-8. The "ANSI" side is UTF-8 for what the program writes (log lines) and CP932 for
// legacy input (ansiToWide). Every function here may be called from any thread.

#include "core/wide_format.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace System {

// UTF-8 to wide; malformed sequences become U+FFFD, never rejected.
std::wstring toWide(const char* text);
std::wstring toWide(const std::string& text);
// The same into a buffer the caller keeps, for loops that convert many short texts; returns it.
const std::wstring& toWideIn(std::wstring& buffer, std::string_view text);
// Wide to UTF-8; lone surrogates and invalid code points become U+FFFD.
std::string toUtf8(const wchar_t* text);
std::string toUtf8(const std::wstring& text);
// Text for the log and other narrow outputs (UTF-8).
std::string toAnsi(const wchar_t* text);
std::string toAnsi(const std::wstring& text);
// Legacy narrow input (CP932) to wide; undecodable bytes become U+FFFD.
std::wstring ansiToWide(const char* text);
std::wstring ansiToWide(const std::string& text);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(const char* data, size_t size);
// UTF-16 text of plug-in tables (NUL-terminated; null gives empty) to wide and back. A lone
// surrogate becomes U+FFFD.
std::wstring fromUtf16(const char16_t* text);
std::u16string toUtf16(const std::wstring& text);

// Replaces every occurrence of find (not empty), going on after each inserted replacement, so a
// replacement that holds find is not replaced again. Linear in the lengths of text and result.
void replaceAll(std::wstring& text, const wchar_t* find, const wchar_t* replacement);
// Expands tags "{name}" in one pass: every tag findBraceTag finds, from left to right, is replaced by
// the value of its name (null: empty). lookup runs once per distinct name, in the order of the names'
// first tags; a value is inserted as it is, a tag inside it is not expanded. Linear in the lengths of
// text and result.
void replaceBraceTags(std::wstring& text, const std::function<const wchar_t*(const std::wstring&)>& lookup);
// Linear scanners for the program's small text patterns (no regular-expression engine reaches outside
// text: its matcher recurses once per character). Positions are indexes into the text.
struct TextSpan {
    size_t begin = 0;      // the first character of the match
    size_t end = 0;        // past its last character
    size_t innerBegin = 0; // the part inside the delimiters
    size_t innerEnd = 0;
};
// The first "{name}" tag at or after from: "{", at least one character, then the first "}" after it,
// with no line break (CR, LF, U+2028, U+2029) inside.
std::optional<TextSpan> findBraceTag(const std::wstring& text, size_t from = 0);
// The first "<?code?>" block at or after from: "<?", then the first "?>" after it, with no NUL inside
// (line breaks allowed).
std::optional<TextSpan> findScriptBlock(const std::wstring& text, size_t from = 0);
// One character allowed in an extension list: ASCII letters and digits, ",", "_" and "-".
bool isExtensionChar(wchar_t c);
// The parts of a numbered file name "stem<digits>.extension": the extension is the last "." and at
// least one character after it; the number the longest run of ASCII digits before it that leaves the
// stem one character at least; the stem holds no line break. Nothing for other names.
struct NumberedFileName {
    std::wstring stem;
    std::wstring number;
    std::wstring extension; // with its "."
};
std::optional<NumberedFileName> splitNumberedFileName(const std::wstring& name);
// Removes leading and trailing U+0020 only; a text of blanks alone becomes empty.
void trimSpace(std::wstring& text);
// When the text holds ".", removes trailing "0"s and then a trailing ".".
void trimDecimalZeros(std::string& text);
// "%f" (six decimals, always "." whatever the locale) trimmed as trimDecimalZeros: 2.0 gives "2".
std::wstring toStringTrimmed(double value);
// Pieces between separators; empty pieces count and the piece after the last separator is always
// added (an empty text gives one empty piece).
std::vector<std::string> splitComma(const std::string& text);
std::vector<std::string> split(const std::string& text, char separator);
std::vector<std::wstring> split(const std::wstring& text, wchar_t separator);
// True when text begins with prefix; an empty prefix always matches.
bool startsWith(const char* text, const char* prefix);
// Moves through text until c or any character below 32 (NUL included): returns the position after c
// when c was met, else the position of the character that stopped it.
const char* skipToChar(const char* text, char c);
// Wide printf into 1024 characters (cut at 1023). "%ls" takes a wide string; checked at compile time.
std::wstring formatStringUnchecked(const wchar_t* format, ...);
template <typename... Args> std::wstring formatString(WideFormat<Args...> format, Args... args) {
    return formatStringUnchecked(format.text(), args...);
}
// -1, 0 or 1 in natural order (user's locale; case, width, kana type and symbols ignored; digit runs
// compare as numbers). A failing comparison gives 0.
int compareNatural(const std::wstring& a, const std::wstring& b);

// Numbers in files, independent of the process locale. Integers read as std::stoi(text, nullptr, base)
// does (leading white space " \t\n\v\f\r", a sign, base 16 also "0x", trailing characters ignored);
// floats as std::stof/std::stod in the C locale. No digits or a value out of range gives nothing.
std::optional<int> parseInt(const std::string& text, int base = 10);
std::optional<int> parseInt(const std::wstring& text, int base = 10);
// The same telling why: std::errc() with value set, std::errc::invalid_argument (no digits) or
// std::errc::result_out_of_range (beyond int), as std::stoi throws them.
std::errc readInt(const std::string& text, int& value, int base = 10);
std::optional<float> parseFloat(const std::string& text);
std::optional<double> parseDouble(const std::string& text);
// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
constexpr int hexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9')
        return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f')
        return static_cast<int>(c - U'a') + 10;
    if (c >= U'A' && c <= U'F')
        return static_cast<int>(c - U'A') + 10;
    return -1;
}
// "%f" in the C locale (six decimals, such as 0.500000).
std::string formatFixed6(double value);
// Decimal text of an integer, "-" for negatives.
std::string formatInt(long long value);

// Time texts into a caller's buffer of 32 wide characters: "[-]hh:mm:ss" of the whole seconds of the
// absolute value (hours not limited to two digits), and the same followed by ".cc" (hundredths, truncated).
inline constexpr size_t TimeTextSize = 32;
void formatTime(wchar_t* buffer, double seconds);
void formatTimeCentisecond(wchar_t* buffer, double seconds);

} // namespace System
