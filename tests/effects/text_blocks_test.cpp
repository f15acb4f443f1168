// The expansion of a text's script blocks and the text's timeline name.

#include "effects/object/text_blocks.h"

#include <gtest/gtest.h>

namespace {

namespace Blocks = Effect::TextBlocks;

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

TEST(TextBlocks, TheResultStopsGrowingAtItsLimit) {
    auto output = [](std::wstring_view code) { return std::wstring(code.size() * 100, L'o'); };
    // Identical blocks multiply one output: 300 x 200 characters, cut at 1000.
    std::wstring identical;
    for (int i = 0; i < 300; ++i)
        identical += L"a<?xx?>";
    const std::wstring cut = Blocks::expandBlocks(identical, output, 1000);
    EXPECT_EQ(cut.size(), 1000u);
    EXPECT_EQ(cut.substr(0, 202), L"a" + std::wstring(200, L'o') + L"a");
    // Below the limit, and a text longer than it without blocks.
    EXPECT_EQ(Blocks::expandBlocks(L"a<?x?>b", output, 1000), L"a" + std::wstring(100, L'o') + L"b");
    EXPECT_EQ(Blocks::expandBlocks(std::wstring(2000, L'p'), output, 1000), std::wstring(1000, L'p'));
    // The text after the last block is cut too.
    EXPECT_EQ(Blocks::expandBlocks(L"<?x?>" + std::wstring(2000, L'q'), output, 1000),
              std::wstring(100, L'o') + std::wstring(900, L'q'));
}

TEST(TextBlocks, AVeryLongTextIsScannedWithoutRecursion) {
    // A megabyte-long open block and a long run of blocks.
    std::wstring text = L"<?" + std::wstring(1 << 20, L'x');
    size_t codeLength = 0;
    auto measure = [&](std::wstring_view code) {
        codeLength = code.size();
        return std::wstring(L"!");
    };
    EXPECT_EQ(Blocks::expandBlocks(text, measure), text);
    EXPECT_EQ(codeLength, 0u);
    text += L"?>";
    EXPECT_EQ(Blocks::expandBlocks(text, measure), L"!");
    EXPECT_EQ(codeLength, size_t(1) << 20);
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

} // namespace
