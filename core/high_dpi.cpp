#include "core/high_dpi.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace Setting {

bool isUnscaledLayoutKey(const std::string& key) {
    // Counts kept among the sizes of "Layout". A key added to "Layout" that is not a size in pixels
    // belongs here.
    static constexpr std::string_view counts[] = {
        "ExplorerWindowNum", // number of media explorer windows
    };
    return std::find(std::begin(counts), std::end(counts), key) != std::end(counts);
}

namespace {

// Reads a leading decimal integer the way the ini reader's integer conversion does.
std::optional<long long> leadingInteger(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i + 1 < text.size() && text[i] == '+' && text[i + 1] != '-')
        ++i;
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() + i)
        return std::nullopt;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return value;
}

// Held within the readers' integer range: a size that read before must read after.
std::string scaled(long long value, double scale) {
    const long long result = std::llround(static_cast<double>(value) * scale);
    return std::to_string(std::clamp<long long>(result, 1, INT32_MAX));
}

} // namespace

std::optional<std::string> scaleLayoutValue(const std::string& text, double scale) {
    auto value = leadingInteger(text);
    if (!value)
        return std::nullopt;
    return scaled(*value, scale);
}

std::optional<std::string> scaleFontValue(const std::string& text, double scale) {
    const size_t comma = text.find(',');
    auto value = leadingInteger(std::string_view(text).substr(0, comma));
    if (!value)
        return std::nullopt;
    std::string result = scaled(*value, scale);
    if (comma != std::string::npos) {
        const size_t next = text.find(',', comma + 1);
        result += text.substr(comma, next == std::string::npos ? std::string::npos : next - comma);
    }
    return result;
}

} // namespace Setting
