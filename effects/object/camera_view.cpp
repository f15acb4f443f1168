/*
 * Converts a camera view's six values to comma-separated text and back. toString formats each
 * value through the shared fixed-point formatter and writes nothing for the default view.
 * fromString splits the text at commas and reads each part with readNumber. It replaces the values
 * only after exactly six finite numbers were read.
 */
#include "effects/object/camera_view.h"

#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cwchar>

namespace Effect {

std::wstring CameraView::toString() const {
    // Compared exactly, value by value: a view that differs from the default by any amount is
    // written out.
    if (values == Default)
        return {};
    std::wstring text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += L',';
        text += System::toWide(System::formatFixed6(values[i]));
    }
    return text;
}

namespace {
// One number with blanks around, read independently of the process locale.
bool readNumber(const std::wstring& text, double& value) {
    std::string plain;
    for (wchar_t c : text) {
        // A character above 0x7F fails the part instead of being narrowed into an unrelated byte.
        if (c > 0x7F)
            return false;
        plain += static_cast<char>(c);
    }
    const size_t first = plain.find_first_not_of(" \t");
    // A part of only blanks fails, as does the empty part between two adjacent commas or after a
    // trailing comma.
    if (first == std::string::npos)
        return false;
    const size_t last = plain.find_last_not_of(" \t");
    const char* begin = plain.data() + first;
    const char* stop = plain.data() + last + 1;
    // std::from_chars rejects a leading '+', so one is stepped over: " +2.5 " reads 2.5.
    if (*begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, stop, value);
    // The whole trimmed span must be consumed, so "1.5x" fails; "inf" and "nan" parse but are
    // refused by isfinite.
    return result.ec == std::errc() && result.ptr == stop && std::isfinite(value);
}
} // namespace

void CameraView::fromString(const std::wstring& text) {
    std::array<double, 6> read{};
    size_t count = 0;
    size_t begin = 0;
    while (true) {
        const size_t comma = text.find(L',', begin);
        // For "1,2" the first part is text[0,1) = "1"; the next begins at 2, finds no comma and
        // takes the rest, "2".
        const std::wstring part = text.substr(begin, comma == std::wstring::npos ? std::wstring::npos : comma - begin);
        // A seventh part stops here before writing past the array; any return from this loop
        // leaves values untouched.
        if (count >= read.size() || !readNumber(part, read[count]))
            return;
        ++count;
        if (comma == std::wstring::npos)
            break;
        begin = comma + 1;
    }
    // "1,2,3" ends the loop with count 3, so the view stays as it was.
    if (count == read.size())
        values = read;
}

} // namespace Effect
