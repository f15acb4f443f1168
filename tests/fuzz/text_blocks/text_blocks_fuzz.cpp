// Fuzzes the script-block scanner the text object expands with, and the text's timeline name. The
// input is UTF-16 code units (two bytes each). The scanner must find exactly the blocks a plain
// search for "<?" and the next "?>" finds (no NUL in between), the expansion with an echoing
// evaluator must give the text back, and the name must stay short and free of control characters.

#include "core/text.h"
#include "effects/object/text_blocks.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "text blocks fuzz check failed: %s\n", what);
    std::abort();
}

// The first block at or after from, by direct search: "<?" then the nearest "?>" after it, skipped
// when a NUL lies between (the search goes on after that "<?").
bool referenceBlock(std::wstring_view text, size_t from, size_t& begin, size_t& end) {
    for (size_t open = text.find(L"<?", from); open != std::wstring_view::npos; open = text.find(L"<?", open + 1)) {
        const size_t close = text.find(L"?>", open + 2);
        if (close == std::wstring_view::npos)
            return false;
        if (text.substr(open, close - open).find(L'\0') != std::wstring_view::npos)
            continue;
        begin = open;
        end = close + 2;
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::wstring text;
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));

    size_t from = 0;
    while (true) {
        size_t begin = 0, end = 0;
        const bool expected = referenceBlock(text, from, begin, end);
        const std::optional<System::TextSpan> block = System::findScriptBlock(text, from);
        if (block.has_value() != expected)
            fail("found differs from the plain search");
        if (!block)
            break;
        if (block->begin != begin || block->end != end || block->innerBegin != begin + 2 ||
            block->innerEnd != end - 2)
            fail("block bounds differ from the plain search");
        from = block->end;
    }

    // Echoing each block's own text back leaves the text as it was.
    const std::wstring echoed = Effect::TextBlocks::expandBlocks(
        text, [](std::wstring_view code) { return L"<?" + std::wstring(code) + L"?>"; });
    if (echoed != text)
        fail("echoing expansion changed the text");

    const std::wstring name = Effect::TextBlocks::displayName(text);
    if (name.size() > 103)
        fail("name longer than 100 characters and the ellipsis");
    bool control = false;
    for (wchar_t c : text)
        control = control || c < 32;
    if (text.size() > 100 || control) {
        for (wchar_t c : name)
            if (c < 32)
                fail("control character in a shortened name");
    } else if (name != text) {
        fail("a short plain text is its own name");
    }
    return 0;
}
