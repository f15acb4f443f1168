#include "effects/object/image_sequence.h"

#include "core/file.h"
#include "core/file_name.h"

#include <algorithm>
#include <limits>

namespace Effect {

namespace {

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The characters the expression's "." does not match.
bool isLineTerminator(wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\u2028' || c == L'\u2029'; }

std::wstring_view fileNameOf(std::wstring_view path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

} // namespace

bool ImageSequence::splitName(std::wstring_view name, NameParts& parts) {
    // The extension is everything from the last dot, at least one character long.
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring_view::npos || dot + 1 >= name.size() || dot < 2)
        return false;
    // The shortest prefix of at least one character: the number takes every digit before the dot
    // down to the second character.
    size_t start = dot;
    while (start > 1 && isDigit(name[start - 1]))
        --start;
    if (start == dot)
        return false;
    const std::wstring_view prefix = name.substr(0, start);
    if (std::any_of(prefix.begin(), prefix.end(), isLineTerminator))
        return false;
    parts.prefix.assign(prefix);
    parts.digits.assign(name.substr(start, dot - start));
    parts.suffix.assign(name.substr(dot));
    return true;
}

bool ImageSequence::parseNumber(std::wstring_view digits, int32_t& value) {
    if (digits.empty())
        return false;
    int64_t v = 0;
    for (wchar_t c : digits) {
        if (!isDigit(c))
            return false;
        v = v * 10 + (c - L'0');
        if (v > std::numeric_limits<int32_t>::max())
            return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

std::shared_ptr<const ImageSequence::Index> ImageSequence::build(const std::wstring& path) {
    auto index = std::make_shared<Index>();
    index->path = path;
    NameParts chosen;
    int32_t first = 0;
    if (!splitName(path, chosen) || !parseNumber(chosen.digits, first))
        return index;
    std::wstring pattern = chosen.prefix + L"*" + chosen.suffix;
    System::FileName::expandVariable(pattern);
    const std::wstring_view namePrefix = fileNameOf(chosen.prefix);
    std::map<int32_t, std::wstring> numbers;
    int32_t last = first;
    for (const auto& entry : System::File::getFileList(pattern, nullptr)) {
        NameParts listed;
        int32_t n = 0;
        if (!splitName(entry.path, listed) || listed.prefix != namePrefix || listed.suffix != chosen.suffix ||
            !parseNumber(listed.digits, n) || n < first)
            continue;
        last = std::max(last, n);
        numbers.emplace(n, listed.digits);
    }
    index->first = first;
    index->last = last;
    index->prefix = std::move(chosen.prefix);
    index->suffix = std::move(chosen.suffix);
    index->numbers = std::move(numbers);
    return index;
}

std::wstring ImageSequence::Index::fileFor(int32_t number) const {
    if (numbers.empty())
        return path;
    const int32_t i = std::clamp(number, first, last);
    auto found = numbers.upper_bound(i);
    if (found == numbers.begin())
        return path;
    --found;
    return prefix + found->second + suffix;
}

std::shared_ptr<const ImageSequence::Index> ImageSequence::get(const std::wstring& path) {
    std::lock_guard lock(mutex_);
    if (!index_ || index_->path != path)
        index_ = build(path);
    return index_;
}

void ImageSequence::reset() {
    std::lock_guard lock(mutex_);
    index_.reset();
}

} // namespace Effect
