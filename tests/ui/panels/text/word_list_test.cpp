// The word list file of the text window (default.word) as the reader takes it.

#include "ui/panels/word_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifndef KORVEL_SOURCE_DIR
#error "KORVEL_SOURCE_DIR must name the source folder"
#endif

namespace {

using Component::WordItem;

// One table row: the name printed when it fails, the raw file bytes, and the items expected in
// file order.
struct WordListCase {
    const char* name;
    std::string bytes;
    std::vector<WordItem> expected;
};

// Flattens items into one printable string so that EXPECT_EQ shows a readable difference and also
// checks order. Each item becomes "[label|text|closeText|]". ASCII characters are written as they
// are, and others as "U+" and the decimal code: U+FFFD becomes "U+65533".
std::string describe(const std::vector<WordItem>& items) {
    std::string out;
    for (const auto& item : items) {
        out += "[";
        for (const std::wstring* field : {&item.label, &item.text, &item.closeText}) {
            for (wchar_t c : *field)
                out += c < 128 ? std::string(1, static_cast<char>(c)) : "U+" + std::to_string(static_cast<unsigned>(c));
            out += "|";
        }
        out += "]";
    }
    return out;
}

TEST(WordList, LinesFieldsAndEscapes) {
    // Each row is fed to parseWordList with its default limit. Rows here spell the file's "\n" as
    // the C++ literal "\\n", a backslash then n. The BOM literal is split before "C" because C is
    // a hex digit and would otherwise join the \xBF escape.
    const WordListCase cases[] = {
        {"a byte order mark is skipped", "\xEF\xBB\xBF色|<#>", {{L"色", L"<#>", L""}}},
        {"only at the start of the file", "A|B\n\xEF\xBB\xBF" "C|D", {{L"A", L"B", L""}, {L"\uFEFFC", L"D", L""}}},
        {"a line of one field is skipped", "label only\nA|B", {{L"A", L"B", L""}}},
        {"a line beginning with ; is skipped", ";A|B\n A|B", {{L" A", L"B", L""}}},
        {"empty lines and trailing CR and LF", "\r\n\nA|B\r\r\n\r", {{L"A", L"B", L""}}},
        {"\\n in text and closing text is a line break, not in the label",
         "a\\nb|x\\ny|\\n",
         {{L"a\\nb", L"x\ny", L"\n"}}},
        {"a backslash before anything else stays", "A|\\\\n\\t", {{L"A", L"\\\n\\t", L""}}},
        {"empty fields keep their place", "|B|\nA||C", {{L"", L"B", L""}, {L"A", L"", L"C"}}},
        {"fields after the third are ignored", "A|B|C|D", {{L"A", L"B", L"C"}}},
        {"a CR inside a line stays", "A|B\rC|D", {{L"A", L"B\rC", L"D"}}},
        {"malformed UTF-8 becomes U+FFFD", "\xff|\x80", {{L"\uFFFD", L"\uFFFD", L""}}},
        {"file order is kept", "2|b\n1|a", {{L"2", L"b", L""}, {L"1", L"a", L""}}},
        {"nothing", "", {}},
    };
    // Compares the described forms rather than the items, so that a failing row prints both lists.
    for (const auto& c : cases) {
        const auto items = Component::parseWordList(c.bytes);
        EXPECT_EQ(describe(items), describe(c.expected)) << c.name;
    }
}

// The same parser with a limit of 2 and an output flag. Comment lines, empty lines and one-field
// lines do not count toward the limit. The flag is true only when another entry follows the second
// one: a trailing "D" alone leaves it false, while "D|4" sets it.
TEST(WordList, ALongListIsReadUpToTheLimit) {
    const struct {
        const char* name;
        std::string bytes;
        size_t count;
        bool more;
    } cases[] = {
        {"as many entries as the limit", "A|1\nB|2\n;C|3\n\nD\n", 2, false},
        {"one entry past the limit", "A|1\nB|2\n;C|3\nD|4", 2, true},
        {"fewer", "A|1", 1, false},
    };
    for (const auto& c : cases) {
        // The flag starts opposite to the expected answer, so a parser that never writes it fails
        // the check.
        bool more = !c.more;
        const auto items = Component::parseWordList(c.bytes, 2, &more);
        EXPECT_EQ(items.size(), c.count) << c.name;
        EXPECT_EQ(more, c.more) << c.name;
    }
}

// The shipped list must hold at least ten entries. Each entry needs a non-empty label, and text
// that is a tag or a lone line break. A tag is at least three characters, begins with '<' and one
// of "#@sprwc", and ends with '>'. The closing text must be empty or a tag.
TEST(WordList, TheInstalledListOffersTagsOfTheTextDrawing) {
    // The folder macro joins the path as adjacent string literals. Binary mode passes CR bytes to
    // the parser unchanged.
    std::ifstream file(KORVEL_SOURCE_DIR "/data/default.word", std::ios::binary);
    ASSERT_TRUE(file) << "data/default.word is shipped";
    // The extra parentheses keep the declaration from being parsed as a function.
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto items = Component::parseWordList(bytes);
    // Guards the loop below from passing on an empty or truncated list.
    ASSERT_GE(items.size(), 10u);
    const auto isTag = [](const std::wstring& text) {
        return text.size() >= 3 && text.front() == L'<' && text.back() == L'>' &&
               std::wstring(L"#@sprwc").find(text[1]) != std::wstring::npos;
    };
    for (const auto& item : items) {
        EXPECT_FALSE(item.label.empty());
        EXPECT_TRUE(isTag(item.text) || item.text == L"\n") << describe({item});
        EXPECT_TRUE(item.closeText.empty() || isTag(item.closeText)) << describe({item});
    }
}

} // namespace
