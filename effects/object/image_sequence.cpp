/*
 * Builds and caches the numbered-file index of an image sequence. build splits the chosen path,
 * lists its folder and records each matching number with its digits as written. fileFor maps a
 * requested number onto that record. get and reset share one immutable index per ImageSequence
 * under its mutex.
 */
#include "effects/object/image_sequence.h"

#include "core/file.h"
#include "core/file_name.h"
#include "core/text.h"

#include <algorithm>
#include <limits>

namespace Effect {

namespace {

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

std::wstring_view lastPathPart(std::wstring_view path) {
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

} // namespace

// Accumulates in 64 bits and checks after each digit, so "2147483648" fails on its last digit
// instead of wrapping; an empty run or any non-digit also fails, and value is left untouched on
// failure.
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
    const std::optional<System::NumberedFileName> chosen = System::splitNumberedFileName(path);
    int32_t first = 0;
    // With no number in the chosen name, the index holds only path, so fileFor returns the path
    // unchanged.
    if (!chosen || !parseNumber(chosen->number, first))
        return index;
    std::wstring pattern = chosen->stem + L"*" + chosen->extension;
    System::FileName::expandVariable(pattern);
    // Listed stems are compared with this last name part of the chosen stem, while fileFor
    // rebuilds names with the full stem as prefix.
    const std::wstring_view namePrefix = lastPathPart(chosen->stem);
    std::map<int32_t, std::wstring> numbers;
    int32_t last = first;
    for (const auto& entry : System::File::getFileList(pattern, nullptr)) {
        const std::optional<System::NumberedFileName> listed = System::splitNumberedFileName(entry.path);
        int32_t n = 0;
        // Numbers below first are skipped, so no key is below first; if two files share a number
        // ("shot5.png", "shot005.png"), emplace keeps the digits of the one listed first.
        if (!listed || listed->stem != namePrefix || listed->extension != chosen->extension ||
            !parseNumber(listed->number, n) || n < first)
            continue;
        last = std::max(last, n);
        numbers.emplace(n, listed->number);
    }
    index->first = first;
    index->last = last;
    index->prefix = chosen->stem;
    index->suffix = chosen->extension;
    index->numbers = std::move(numbers);
    return index;
}

std::wstring ImageSequence::Index::fileFor(int32_t number) const {
    if (numbers.empty())
        return path;
    // Example: first 5, last 20, keys {5, 8, 20}. Asking 3 clamps to 5; upper_bound gives 8,
    // stepping back gives 5. Asking 12 gives 20, stepping back gives 8.
    const int32_t i = std::clamp(number, first, last);
    auto found = numbers.upper_bound(i);
    if (found == numbers.begin())
        return path;
    --found;
    return prefix + found->second + suffix;
}

std::shared_ptr<const ImageSequence::Index> ImageSequence::get(const std::wstring& path) {
    std::lock_guard lock(mutex_);
    // The same path reuses its record, so folder changes are seen only after reset.
    if (!index_ || index_->path != path)
        index_ = build(path);
    return index_;
}

void ImageSequence::reset() {
    std::lock_guard lock(mutex_);
    index_.reset();
}

} // namespace Effect
