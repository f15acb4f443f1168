// String, number and time helpers declared in core/text.h.

#include "core/text.h"
#include "core/ordering.h"

#include "platform/system/collation.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <unordered_map>

namespace System {

bool lessUtf16(std::wstring_view a, std::wstring_view b) {
    const auto key = [](wchar_t c) {
        const auto u = static_cast<uint32_t>(c);
        return u >= 0xE000 && u <= 0xFFFF ? u + 0x110000 : u;
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&key](wchar_t x, wchar_t y) { return key(x) < key(y); });
}

namespace {

// The C locale for the strto*_l family, made once and kept for the life of the process.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

template <typename Char>
std::vector<std::basic_string<Char>> splitAt(const std::basic_string<Char>& text, Char separator) {
    std::vector<std::basic_string<Char>> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::basic_string<Char>::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

} // namespace

// Both build the result in a second string: replacing in place moves the rest of the text at every
// match, which makes a long text with many matches take quadratic time.
void replaceAll(std::wstring& text, const wchar_t* find, const wchar_t* replacement) {
    const size_t findLength = std::wcslen(find);
    if (findLength == 0)
        return;
    size_t at = text.find(find, 0, findLength);
    if (at == std::wstring::npos)
        return;
    std::wstring result;
    result.reserve(text.size());
    size_t from = 0;
    for (; at != std::wstring::npos; at = text.find(find, from, findLength)) {
        result.append(text, from, at - from).append(replacement);
        from = at + findLength;
    }
    result.append(text, from);
    text.swap(result);
}

namespace {

// The line breaks that the "." of ECMAScript regular expressions does not match.
bool isLineBreak(wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\u2028' || c == L'\u2029'; }

bool isAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

} // namespace

std::optional<TextSpan> findBraceTag(const std::wstring& text, size_t from) {
    const size_t n = text.size();
    size_t p = from;
    while ((p = text.find(L'{', p)) != std::wstring::npos) {
        if (p + 1 >= n)
            return std::nullopt;
        if (isLineBreak(text[p + 1])) {
            p += 2;
            continue;
        }
        // The name runs to the first "}" after its first character. A line break or the end met first
        // stops every tag begun before it as well: go on after it.
        size_t q = p + 2;
        while (q < n && text[q] != L'}' && !isLineBreak(text[q]))
            ++q;
        if (q >= n)
            return std::nullopt;
        if (text[q] == L'}')
            return TextSpan{p, q + 1, p + 1, q};
        p = q + 1;
    }
    return std::nullopt;
}

std::optional<TextSpan> findScriptBlock(const std::wstring& text, size_t from) {
    const size_t n = text.size();
    size_t p = from;
    while ((p = text.find(L"<?", p)) != std::wstring::npos) {
        // The code runs to the first "?>" after the opening; a NUL met first stops every block begun
        // before it as well.
        size_t q = p + 2;
        while (q < n && text[q] != L'\0' && !(text[q] == L'?' && q + 1 < n && text[q + 1] == L'>'))
            ++q;
        if (q >= n)
            return std::nullopt;
        if (text[q] == L'?')
            return TextSpan{p, q + 2, p + 2, q};
        p = q + 1;
    }
    return std::nullopt;
}

bool isExtensionChar(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L',' ||
           c == L'_' || c == L'-';
}

std::optional<NumberedFileName> splitNumberedFileName(const std::wstring& name) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos || dot + 1 >= name.size())
        return std::nullopt;
    size_t number = dot;
    while (number > 1 && isAsciiDigit(name[number - 1]))
        --number;
    if (number == dot)
        return std::nullopt;
    for (size_t i = 0; i < number; ++i)
        if (isLineBreak(name[i]))
            return std::nullopt;
    return NumberedFileName{name.substr(0, number), name.substr(number, dot - number), name.substr(dot)};
}

void replaceBraceTags(std::wstring& text, const std::function<const wchar_t*(const std::wstring&)>& lookup) {
    std::wstring result;
    std::unordered_map<std::wstring, std::wstring> values; // by name, each looked up once
    size_t from = 0;
    while (auto tag = findBraceTag(text, from)) {
        if (from == 0)
            result.reserve(text.size());
        result.append(text, from, tag->begin - from);
        auto [entry, added] =
            values.try_emplace(text.substr(tag->innerBegin, tag->innerEnd - tag->innerBegin), std::wstring());
        if (added) {
            if (const wchar_t* value = lookup(entry->first))
                entry->second = value;
        }
        result += entry->second;
        from = tag->end;
    }
    if (from == 0)
        return;
    result.append(text, from);
    text.swap(result);
}

void trimSpace(std::wstring& text) {
    size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        text.clear();
        return;
    }
    size_t last = text.find_last_not_of(L' ');
    text = text.substr(first, last - first + 1);
}

void trimDecimalZeros(std::string& text) {
    if (text.find('.') == std::string::npos)
        return;
    size_t end = text.find_last_not_of('0');
    text.erase(end + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
}

std::wstring toStringTrimmed(double value) {
    std::string text = formatFixed6(value);
    trimDecimalZeros(text);
    return toWide(text);
}

std::vector<std::string> splitComma(const std::string& text) { return splitAt(text, ','); }
std::vector<std::string> split(const std::string& text, char separator) { return splitAt(text, separator); }
std::vector<std::wstring> split(const std::wstring& text, wchar_t separator) { return splitAt(text, separator); }

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

const char* skipToChar(const char* text, char c) {
    while (static_cast<unsigned char>(*text) >= 32) {
        if (*text == c)
            return text + 1;
        ++text;
    }
    return text;
}

std::wstring formatStringUnchecked(const wchar_t* format, ...) {
    wchar_t buffer[1024];
    va_list args;
    va_start(args, format);
    size_t n = formatToV(buffer, 1024, format, args);
    va_end(args);
    return std::wstring(buffer, n);
}

size_t formatToV(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
    if (size == 0)
        return 0;
    // vswprintf fails on a text that does not fit (and on a character it cannot convert) without
    // terminating what it wrote: the zeros make that a terminated prefix.
    std::wmemset(buffer, L'\0', size);
    int n = std::vswprintf(buffer, size, format, args);
    if (n >= 0)
        return static_cast<size_t>(n);
    buffer[size - 1] = L'\0';
    return std::wcslen(buffer);
}

size_t formatToUnchecked(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    size_t n = formatToV(buffer, size, format, args);
    va_end(args);
    return n;
}

int compareNatural(const std::wstring& a, const std::wstring& b) { return Platform::compareNatural(a, b); }

namespace {

// std::stoi's own steps: strtol (or wcstol), then the checks it throws for.
template <typename Char, typename ToLong>
std::errc readIntWith(const std::basic_string<Char>& text, int& value, ToLong toLong) {
    const Char* begin = text.c_str();
    Char* end = nullptr;
    errno = 0;
    const long number = toLong(begin, &end);
    if (end == begin)
        return std::errc::invalid_argument;
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX)
        return std::errc::result_out_of_range;
    value = static_cast<int>(number);
    return std::errc();
}

} // namespace

std::errc readInt(const std::string& text, int& value, int base) {
    // Most numbers of a file are a few digits with at most a minus: read here without strtol's steps
    // (its locale and range checks cannot change such a number).
    if (base == 10) {
        const char* p = text.c_str();
        const bool negative = *p == '-';
        p += negative;
        int number = 0;
        int count = 0;
        for (; *p >= '0' && *p <= '9' && count < 9; ++p, ++count) // nine digits cannot leave int's range
            number = number * 10 + (*p - '0');
        if (count > 0 && !(*p >= '0' && *p <= '9')) {
            value = negative ? -number : number;
            return std::errc();
        }
    }
    return readIntWith(text, value, [base](const char* begin, char** end) { return std::strtol(begin, end, base); });
}

std::optional<int> parseInt(const std::string& text, int base) {
    int value = 0;
    return readInt(text, value, base) == std::errc() ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> parseInt(const std::wstring& text, int base) {
    int value = 0;
    const std::errc result =
        readIntWith(text, value, [base](const wchar_t* begin, wchar_t** end) { return std::wcstol(begin, end, base); });
    return result == std::errc() ? std::optional<int>(value) : std::nullopt;
}

std::optional<float> parseFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    float value = strtof_l(begin, &end, cLocale());
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    return value;
}

std::optional<double> parseDouble(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    double value = strtod_l(begin, &end, cLocale());
    if (end == begin || errno == ERANGE)
        return std::nullopt;
    return value;
}

std::string formatFixed6(double value) {
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return "0.000000";
    return std::string(buffer, result.ptr);
}

std::string formatInt(long long value) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

namespace {

void formatClock(wchar_t* buffer, double seconds, bool hundredths) {
    double magnitude = std::fabs(seconds);
    const wchar_t* sign = seconds < 0 ? L"-" : L"";
    // Truncation of absurd values stays defined: clamp before the integer conversion.
    double limit = static_cast<double>(LLONG_MAX / 100);
    if (!(magnitude < limit))
        magnitude = std::isnan(magnitude) ? 0.0 : limit;
    long long whole = static_cast<long long>(magnitude);
    long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
    if (hundredths) {
        long long c = static_cast<long long>(magnitude * 100) % 100;
        formatTo(buffer, TimeTextSize, L"%ls%02lld:%02lld:%02lld.%02lld", sign, h, m, s, c);
    } else {
        formatTo(buffer, TimeTextSize, L"%ls%02lld:%02lld:%02lld", sign, h, m, s);
    }
}

} // namespace

void formatTime(wchar_t* buffer, double seconds) { formatClock(buffer, seconds, false); }
void formatTimeCentisecond(wchar_t* buffer, double seconds) { formatClock(buffer, seconds, true); }

} // namespace System
