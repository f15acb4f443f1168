// The text scanners against the regular expressions they replace: every short text over a small
// alphabet that holds each character the expression treats specially.

#include "core/text.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// Every text of up to maxLength characters from alphabet.
void forEachText(const std::wstring& alphabet, size_t maxLength,
                 const std::function<void(const std::wstring&)>& check) {
    // grow searches depth first and checks the current text before extending it, so the empty text
    // and every shorter text are checked too. With k letters and length n that is 1 + k + … + k^n
    // texts; for example, 4 letters up to length 7 gives 21845.
    std::wstring text;
    std::function<void()> grow = [&] {
        check(text);
        if (text.size() == maxLength)
            return;
        for (wchar_t c : alphabet) {
            // The pop after the recursive call restores text for the next letter, so one string
            // serves the whole search.
            text.push_back(c);
            grow();
            text.pop_back();
        }
    };
    grow();
}

// Printable ASCII is copied as is, and anything else becomes "\x" and its decimal code, so a
// newline prints as "\x10".
std::string shown(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) {
        if (c >= 0x20 && c < 0x7F)
            out += static_cast<char>(c);
        else
            out += "\\x" + std::to_string(static_cast<unsigned>(c));
    }
    return out;
}

// The matches of a scanner, each as begin, end, inner begin, inner end.
using Spans = std::vector<std::array<size_t, 4>>;

Spans scanAll(const std::wstring& text,
              const std::function<std::optional<System::TextSpan>(const std::wstring&, size_t)>& find) {
    Spans spans;
    size_t from = 0;
    // Each search resumes at the previous match's end, as the regex iterator does after a
    // non-empty match, so both sides list the same non-overlapping spans.
    while (auto span = find(text, from)) {
        spans.push_back({span->begin, span->end, span->innerBegin, span->innerEnd});
        from = span->end;
    }
    return spans;
}

Spans regexAll(const std::wstring& text, const std::wregex& re) {
    Spans spans;
    // Group 0 gives the whole match and group 1 the inner text, so each result holds the same four
    // offsets a scanner span does and the vectors compare with ==.
    for (std::wsregex_iterator it(text.begin(), text.end(), re), end; it != end; ++it) {
        const auto& m = *it;
        auto begin = static_cast<size_t>(m.position(0));
        auto inner = static_cast<size_t>(m.position(1));
        spans.push_back({begin, begin + static_cast<size_t>(m.length(0)), inner,
                         inner + static_cast<size_t>(m.length(1))});
    }
    return spans;
}

TEST(TextScanners, BraceTagsMatchTheirExpression) {
    // The lazy .+? needs at least one character and stops at the first closing brace. The dot does
    // not match every character, so the alphabets include line-ending characters on which the
    // scanner must agree with the expression.
    const std::wregex re(LR"(\{(.+?)\})");
    forEachText(L"{}a\n", 7, [&](const std::wstring& text) {
        ASSERT_EQ(scanAll(text, System::findBraceTag), regexAll(text, re)) << shown(text);
    });
    // A second, shorter run adds further line-ending characters; its length limit of 5 keeps the
    // number of texts small.
    forEachText(L"{}\r\u2028\u2029\u0085", 5, [&](const std::wstring& text) {
        ASSERT_EQ(scanAll(text, System::findBraceTag), regexAll(text, re)) << shown(text);
    });
}

TEST(TextScanners, ScriptBlocksMatchTheirExpression) {
    // [^\x00]*? lets a block span newlines but not a NUL. The NUL is appended separately, because
    // a wide literal would end at it.
    const std::wregex re(LR"(<\?([^\x00]*?)\?>)");
    forEachText(std::wstring(L"<?>a\n") + L'\0', 7, [&](const std::wstring& text) {
        ASSERT_EQ(scanAll(text, System::findScriptBlock), regexAll(text, re)) << shown(text);
    });
}

TEST(TextScanners, ExtensionCharactersMatchTheirExpression) {
    const std::wregex re(LR"([0-9a-zA-Z,_-])");
    // Covers every code below 0x3100, so the scanner must also reject every non-ASCII character in
    // that range.
    for (wchar_t c = 0; c < 0x3100; ++c)
        ASSERT_EQ(System::isExtensionChar(c), std::regex_match(std::wstring(1, c), re))
            << static_cast<int>(c);
}

TEST(TextScanners, NumberedFileNamesMatchTheirExpression) {
    // regex_match must cover the whole text. The stem is the shortest possible, the digits run to
    // the final dot, and the extension holds no further dot. Texts up to length 8 over four
    // letters make 87381 cases.
    const std::wregex re(LR"(^(.+?)([0-9]+)(\.[^.]+)$)");
    forEachText(L"a1.\n", 8, [&](const std::wstring& text) {
        std::wsmatch m;
        const bool matches = std::regex_match(text, m, re);
        const auto parts = System::splitNumberedFileName(text);
        ASSERT_EQ(parts.has_value(), matches) << shown(text);
        if (matches) {
            EXPECT_EQ(parts->stem, m[1].str()) << shown(text);
            EXPECT_EQ(parts->number, m[2].str()) << shown(text);
            EXPECT_EQ(parts->extension, m[3].str()) << shown(text);
        }
    });
}

// The expression engine recursed once per character; the scanners take any length in one pass.
TEST(TextScanners, LongInputsNeedNoDeepStack) {
    // Tags and blocks of a million characters must be found in one pass; an input made only of
    // opening braces must return no tag and still finish.
    std::wstring tag = L"{" + std::wstring(1'000'000, L'x') + L"}";
    auto span = System::findBraceTag(tag);
    ASSERT_TRUE(span);
    EXPECT_EQ(span->innerEnd - span->innerBegin, 1'000'000u);
    std::wstring opens(1'000'000, L'{');
    EXPECT_FALSE(System::findBraceTag(opens));
    std::wstring block = L"<?" + std::wstring(1'000'000, L'\n') + L"?>";
    EXPECT_TRUE(System::findScriptBlock(block));
    EXPECT_TRUE(System::splitNumberedFileName(std::wstring(1'000'000, L'a') + L"1.png"));
    // A footer format of a shared style file with one huge tag.
    std::wstring footer = L"[" + tag + L"]";
    System::replaceBraceTags(
        footer, [](const std::wstring& name) { return name.size() == 1'000'000 ? L"ok" : L"?"; });
    EXPECT_EQ(footer, L"[ok]");
}

} // namespace
