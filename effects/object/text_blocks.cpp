/*
 * Expands script blocks into their evaluated output and builds a text's one-line timeline name.
 * expandBlocks finds blocks in an unchanged copy of the text while replaceAll rewrites a second
 * copy and enforces the length cap.
 */
#include "effects/object/text_blocks.h"

#include "core/text.h"

#include <algorithm>

namespace Effect::TextBlocks {

namespace {

// Replaces every occurrence of what, left to right, not looking into the inserted text; the result
// is cut at limit characters.
void replaceAll(std::wstring& buffer, std::wstring_view what, std::wstring_view with, size_t limit) {
    // An empty pattern would match at every position without advancing.
    if (what.empty())
        return;
    std::wstring result;
    size_t at = 0;
    // Each search resumes in the original buffer past the last match, so inserted text is never
    // searched.
    for (size_t found = buffer.find(what); found != std::wstring::npos; found = buffer.find(what, at)) {
        result.append(buffer, at, found - at);
        result.append(with);
        at = found + what.size();
        if (result.size() >= limit) {
            result.resize(limit);
            buffer = std::move(result);
            return;
        }
    }
    // With no match the buffer is left as it was, even when longer than limit; expandBlocks cuts
    // it afterwards.
    if (at == 0)
        return;
    // result is below limit here, so the tail is cut to the remaining room.
    result.append(buffer, at, std::min(buffer.size() - at, limit - result.size()));
    buffer = std::move(result);
}

} // namespace

std::wstring expandBlocks(std::wstring_view text,
                          const std::function<std::wstring(std::wstring_view code)>& evaluate,
                          size_t maxLength) {
    const std::wstring source(text);
    std::wstring buffer(text);
    size_t from = 0;
    // source never changes, so each block's offsets stay valid while buffer is rewritten. A block
    // already replaced through an earlier identical block is still evaluated but finds nothing to
    // replace.
    while (const std::optional<System::TextSpan> block = System::findScriptBlock(source, from)) {
        const std::wstring_view whole = text.substr(block->begin, block->end - block->begin);
        const std::wstring output = evaluate(text.substr(block->innerBegin, block->innerEnd - block->innerBegin));
        replaceAll(buffer, whole, output, maxLength);
        from = block->end;
    }
    if (buffer.size() > maxLength)
        buffer.resize(maxLength);
    return buffer;
}

std::wstring displayName(std::wstring_view text) {
    constexpr size_t Limit = 100;
    // Line feeds count as control characters, so any multi-line text is rewritten.
    const bool control = std::any_of(text.begin(), text.end(), [](wchar_t c) { return c < 32; });
    if (text.size() <= Limit && !control)
        return std::wstring(text);
    std::wstring name(text.substr(0, std::min(text.size(), Limit)));
    for (wchar_t& c : name) {
        if (c == L'\n')
            c = L'\u23CE';
        else if (c < 32)
            c = L' ';
    }
    if (text.size() > Limit)
        name += L"...";
    return name;
}

} // namespace Effect::TextBlocks
