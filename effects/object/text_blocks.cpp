#include "effects/object/text_blocks.h"

#include <algorithm>

namespace Effect::TextBlocks {

bool findBlock(std::wstring_view text, size_t from, Block& block) {
    size_t i = from;
    while (i < text.size()) {
        const size_t open = text.find(L"<?", i);
        if (open == std::wstring_view::npos)
            return false;
        // The nearest "?>" after the opening, unless a NUL comes first: then no block opens before
        // that NUL either, and the search goes on behind it.
        size_t j = open + 2;
        while (j < text.size() && text[j] != L'\0' && !(text[j] == L'?' && j + 1 < text.size() && text[j + 1] == L'>'))
            ++j;
        if (j >= text.size())
            return false;
        if (text[j] != L'\0') {
            block.begin = open;
            block.end = j + 2;
            return true;
        }
        i = j + 1;
    }
    return false;
}

namespace {

// Replaces every occurrence of what, left to right, not looking into the inserted text.
void replaceAll(std::wstring& buffer, std::wstring_view what, std::wstring_view with) {
    if (what.empty())
        return;
    std::wstring result;
    size_t at = 0;
    for (size_t found = buffer.find(what); found != std::wstring::npos; found = buffer.find(what, at)) {
        result.append(buffer, at, found - at);
        result.append(with);
        at = found + what.size();
    }
    if (at == 0)
        return;
    result.append(buffer, at, std::wstring::npos);
    buffer = std::move(result);
}

} // namespace

std::wstring expandBlocks(std::wstring_view text, const std::function<std::wstring(std::wstring_view code)>& evaluate) {
    std::wstring buffer(text);
    Block block;
    size_t from = 0;
    while (findBlock(text, from, block)) {
        const std::wstring output = evaluate(block.code(text));
        replaceAll(buffer, text.substr(block.begin, block.end - block.begin), output);
        from = block.end;
    }
    return buffer;
}

std::wstring displayName(std::wstring_view text) {
    constexpr size_t Limit = 100;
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
