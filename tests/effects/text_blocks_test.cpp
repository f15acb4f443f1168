// The script blocks of a text and the text's timeline name, checked against the regular expression
// they stand for on short inputs and against their own rules on long ones.

#include "effects/object/image_sequence.h"
#include "effects/object/text_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace {

namespace Blocks = Effect::TextBlocks;

// Every string of length 0 .. maxLength over the alphabet, then random longer ones.
template <typename F>
void forShortStrings(const std::wstring& alphabet, int maxLength, F f) {
    std::vector<std::wstring> current{L""};
    for (int length = 0; length <= maxLength; ++length) {
        std::vector<std::wstring> next;
        for (const auto& s : current) {
            f(s);
            if (length < maxLength)
                for (wchar_t c : alphabet)
                    next.push_back(s + c);
        }
        current = std::move(next);
    }
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        std::wstring s(8 + random() % 24, L' ');
        for (auto& c : s)
            c = alphabet[random() % alphabet.size()];
        f(s);
    }
}

TEST(TextBlocks, TheScannerFindsWhatTheExpressionFinds) {
    const std::wregex expression(L"<\\?([^\\x00]*?)\\?>", std::regex::ECMAScript);
    const std::wstring alphabet{L'<', L'?', L'>', L'a', L'\0'};
    int blocks = 0;
    forShortStrings(alphabet, 7, [&](const std::wstring& text) {
        // Every block in turn, as the expansion walks them.
        size_t from = 0;
        auto it = std::wsregex_iterator(text.begin(), text.end(), expression);
        for (; it != std::wsregex_iterator(); ++it) {
            Blocks::Block block;
            ASSERT_TRUE(Blocks::findBlock(text, from, block)) << "missed a block";
            ASSERT_EQ(block.begin, size_t(it->position(0)));
            ASSERT_EQ(block.end - block.begin, size_t(it->length(0)));
            ASSERT_EQ(std::wstring(block.code(text)), it->str(1));
            from = block.end;
            ++blocks;
        }
        Blocks::Block block;
        ASSERT_FALSE(Blocks::findBlock(text, from, block)) << "found a block the expression does not";
    });
    EXPECT_GT(blocks, 1000);
}

TEST(TextBlocks, ExpansionReplacesEveryOccurrenceWithTheFirstOutput) {
    int runs = 0;
    auto evaluate = [&](std::wstring_view code) {
        ++runs;
        return std::wstring(code) + L"#" + std::to_wstring(runs);
    };
    EXPECT_EQ(Blocks::expandBlocks(L"no blocks here", evaluate), L"no blocks here");
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(Blocks::expandBlocks(L"<?a?>b", evaluate), L"a#1b");
    runs = 0;
    // Identical blocks all show the first output; each is still run.
    EXPECT_EQ(Blocks::expandBlocks(L"[<?x?>|<?y?>|<?x?>]", evaluate), L"[x#1|y#2|x#1]");
    EXPECT_EQ(runs, 3);
    // An output is not searched again.
    runs = 0;
    EXPECT_EQ(Blocks::expandBlocks(L"<?q?><?q?>", [](std::wstring_view) { return std::wstring(L"<?q?>"); }),
              L"<?q?><?q?>");
    // A block that yields nothing vanishes.
    EXPECT_EQ(Blocks::expandBlocks(L"1<?error(1)?>2", [](std::wstring_view) { return std::wstring(); }), L"12");
}

TEST(TextBlocks, AVeryLongTextIsScannedWithoutRecursion) {
    // A megabyte-long open block and a long run of blocks.
    std::wstring text = L"<?" + std::wstring(1 << 20, L'x');
    Blocks::Block block;
    EXPECT_FALSE(Blocks::findBlock(text, 0, block));
    text += L"?>";
    ASSERT_TRUE(Blocks::findBlock(text, 0, block));
    EXPECT_EQ(block.end, text.size());
    std::wstring many;
    for (int i = 0; i < 20000; ++i)
        many += L"<?=1?>.";
    int calls = 0;
    const std::wstring out = Blocks::expandBlocks(many, [&](std::wstring_view) {
        ++calls;
        return std::wstring(L"1");
    });
    EXPECT_EQ(calls, 20000);
    EXPECT_EQ(out.size(), 40000u);
}

TEST(TextBlocks, DisplayNames) {
    EXPECT_EQ(Blocks::displayName(L"Hello"), L"Hello");
    EXPECT_EQ(Blocks::displayName(L"a\nb\tc"), L"a\u23CEb c");
    const std::wstring long150(150, L'x');
    EXPECT_EQ(Blocks::displayName(long150), std::wstring(100, L'x') + L"...");
    EXPECT_EQ(Blocks::displayName(std::wstring(100, L'y')), std::wstring(100, L'y'));
    EXPECT_EQ(Blocks::displayName(std::wstring(101, L'y')), std::wstring(100, L'y') + L"...");
    EXPECT_EQ(Blocks::displayName(L""), L"");
}

TEST(ImageSequenceNames, TheSplitFindsWhatTheExpressionFinds) {
    const std::wregex expression(L"^(.+?)([0-9]+)(\\.[^.]+)$", std::regex::ECMAScript);
    const std::wstring alphabet{L'a', L'1', L'0', L'.', L'/', L'\n'};
    int matches = 0;
    forShortStrings(alphabet, 6, [&](const std::wstring& name) {
        std::wsmatch m;
        const bool expected = std::regex_match(name, m, expression);
        Effect::ImageSequence::NameParts parts;
        ASSERT_EQ(Effect::ImageSequence::splitName(name, parts), expected);
        if (!expected)
            return;
        ++matches;
        ASSERT_EQ(parts.prefix, m.str(1));
        ASSERT_EQ(parts.digits, m.str(2));
        ASSERT_EQ(parts.suffix, m.str(3));
    });
    EXPECT_GT(matches, 500);
}

} // namespace
