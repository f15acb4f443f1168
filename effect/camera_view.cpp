/*
 * Converts a camera record's eye and target to and from comma-separated text, and leaves up, tilt
 * and focal length out of it. toString writes nothing for a record at the defaults. fromString
 * requires exactly six parts and parses each one through readNumber.
 */
#include "effect/camera_view.h"

#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cwchar>
#include <vector>

namespace Effect {

namespace {

// The six values the text carries, in the order both directions use. The w components are dropped.
std::array<float, 6> savedValues(const CameraView& view) {
    return {view.eye[0], view.eye[1], view.eye[2], view.target[0], view.target[1], view.target[2]};
}

// One number with blanks around, read independently of the process locale; false for anything
// else, NaN and infinities included.
bool readNumber(const std::wstring& text, float& value) {
    std::string plain;
    for (wchar_t c : text) {
        // Rejecting every character above 0x7F here means the narrowing below never changes a
        // character.
        if (c > 0x7F)
            return false;
        plain += static_cast<char>(c);
    }
    const size_t first = plain.find_first_not_of(" \t");
    if (first == std::string::npos)
        return false;
    const size_t last = plain.find_last_not_of(" \t");
    const char* begin = plain.data() + first;
    const char* stop = plain.data() + last + 1;
    // std::from_chars does not take a leading '+', so it is stepped over: " +1.5 " reads as 1.5.
    if (*begin == '+')
        ++begin;
    double number = 0;
    const auto result = std::from_chars(begin, stop, number);
    // The ptr check rejects trailing text, so "1.5x" fails rather than reading 1.5.
    if (result.ec != std::errc() || result.ptr != stop || !std::isfinite(number))
        return false;
    value = static_cast<float>(number);
    // A finite double can still overflow a float: 1e300 becomes infinity here and is refused.
    return std::isfinite(value);
}

} // namespace

std::wstring CameraView::toString() const {
    const auto values = savedValues(*this);
    if (values == savedValues(CameraView{}))
        return {};
    std::wstring text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i)
            text += L',';
        text += System::toWide(System::formatFixed6(static_cast<double>(values[i])));
    }
    return text;
}

void CameraView::fromString(const std::wstring& text) {
    std::vector<std::wstring> parts;
    size_t begin = 0;
    while (true) {
        const size_t comma = text.find(L',', begin);
        // Splits on every comma: "1,2," gives "1", "2" and an empty part, and empty text gives one
        // empty part. Both then fail the count of six.
        parts.push_back(text.substr(begin, comma == std::wstring::npos ? std::wstring::npos : comma - begin));
        if (comma == std::wstring::npos)
            break;
        begin = comma + 1;
    }
    if (parts.size() != 6)
        return;
    float* fields[6] = {&eye[0], &eye[1], &eye[2], &target[0], &target[1], &target[2]};
    // Fields written before a failing part keep their new values.
    for (size_t i = 0; i < 6; ++i)
        if (!readNumber(parts[i], *fields[i]))
            return;
}

} // namespace Effect
