/*
 * Checks how an effect's parameters become ini section text and are read back. Writing puts the
 * effect name first, then the set effect flags, then one key=value line per stored item, each
 * followed by its own ".hide" line when hidden. Reading with loadIniSectionParameter matches each
 * item to the line of its key in any order. A missing key keeps the item's value but clears its
 * hidden flag, a bad item value is skipped with a warning, and a bad flag value throws. Other
 * cases cover preset sections limited by an EffectPresetTarget, old zno sections whose keys are
 * renamed through an "OldScript" section of effectConf, and copying item data between two effects
 * of the same type.
 */
#include "core/text.h"
#include "effect/effect_preset_target.h"
#include "tests/core/log_capture.h"
#include "tests/support/allocation_counter.h"
#include "tests/effect/effect_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace Effect;
using namespace EffectTest;

using ParameterText = HostFixture;

using TestText::u8;

// With all three effect flags set, their three lines come right after the name and before any item
// line. The default text shows that lines end in CRLF and items follow their declaration order.
TEST_F(ParameterText, WritesNameFlagsInOrderThenStoredItems) {
    TestBlur blur;
    EXPECT_EQ(sectionText(blur), u8(u8"[Effect.0]\r\neffect.name=テストぼかし\r\n範囲=5\r\nサイズ固定=0\r\n"
                                    u8"色=ffffff\r\n詳細=\r\nメモ=\r\n"));
    blur.disabled = blur.folded = blur.locked = 1;
    // A notStored item loses its value line but still writes its ".hide" line, so メモ shows only
    // "メモ.hide=1".
    blur.note.notStored = 1;
    blur.note.hidden = 1;
    // The group label's key is 詳細, and it writes an empty value plus "詳細.hide=1" like any other
    // item.
    blur.groupLabel.hidden = 1;
    EXPECT_EQ(sectionText(blur),
              u8(u8"[Effect.0]\r\neffect.name=テストぼかし\r\neffect.disable=1\r\ndisplay.hide=1\r\ndisplay.lock=1\r\n"
                 u8"範囲=5\r\nサイズ固定=0\r\n色=ffffff\r\n詳細=\r\n詳細.hide=1\r\nメモ.hide=1\r\n"));
}

// fromString throws on a text with a line break or a trailing CR and leaves the last accepted text
// in place, so the section still saves "メモ=one line".
TEST_F(ParameterText, AnEffectWhoseTextsWereRefusedCanStillBeSaved) {
    TestBlur blur;
    blur.note.fromString("one line");
    EXPECT_THROW(blur.note.fromString("two\nlines"), std::exception);
    EXPECT_THROW(blur.note.fromString("ends in\r"), std::exception);
    EXPECT_EQ(sectionText(blur), u8(u8"[Effect.0]\r\neffect.name=テストぼかし\r\n範囲=5\r\nサイズ固定=0\r\n"
                                    u8"色=ffffff\r\n詳細=\r\nメモ=one line\r\n"));
}

TEST_F(ParameterText, ReadsBackWhatItWrote) {
    TestBlur source;
    // Every kind of item is changed from its default, and so are the locked flag and one hidden
    // flag, so the round trip checks each path.
    source.amount.setValue(12.5, 0);
    source.fixed.value = 1;
    source.color.fromString("102030");
    source.note.text = L"a=b";
    source.locked = 1;
    source.fixed.hidden = 1;
    System::IniFile file;
    // The written text uses CRLF line ends, and loadMemory must accept them for the round trip to
    // hold.
    file.loadMemory(sectionText(source).c_str());
    TestBlur target;
    target.loadIniSectionParameter(file.getSection("Effect", 0));
    for (size_t i = 0; i < source.items.size(); ++i) {
        EXPECT_TRUE(target.items[i]->equals(*source.items[i])) << i;
        EXPECT_EQ(target.items[i]->hidden, source.items[i]->hidden) << i;
    }
    EXPECT_EQ(target.locked, 1);
    // disabled was never set on the source, so it must stay 0 and not pick up the locked value.
    EXPECT_EQ(target.disabled, 0);
}

// The keys of items with long names are looked up without a text made for each: loading many
// objects must not allocate per key.
TEST_F(ParameterText, ReadingItemsWithLongNamesAllocatesNoKeyTextEach) {
    // Each item label is 10 three-byte UTF-8 characters plus one digit, which makes 31 bytes, and
    // adding ".hide" makes 36. The 10 value keys plus the 10 hide keys give the 20 keys named in
    // the final message.
    static const wchar_t Name[] = L"テスト長い名前";
    struct LongNames : EffectBase {
        LongNames() : EffectBase(Name, KindFilter, MediaVideo) {
            for (int i = 0; i < 10; ++i)
                numbers.push_back(std::make_unique<EffectItemInteger>(items, L"とても長い項目の名前" + std::to_wstring(i), 0,
                                                                      -1000, 1000));
        }
        // Loading never creates a new instance, so create can return nullptr here.
        std::shared_ptr<EffectBase> create() override { return nullptr; }
        std::vector<std::unique_ptr<EffectItemInteger>> numbers;
    } effect;
    std::string text = "[Effect.0]\n";
    for (int i = 0; i < 10; ++i)
        text += System::toUtf8(L"とても長い項目の名前" + std::to_wstring(i)) + "=" + std::to_string(i * 3) +
                (i % 2 ? "\n" : "\n" + System::toUtf8(L"とても長い項目の名前" + std::to_wstring(i)) + ".hide=1\n");
    System::IniFile file;
    file.loadMemory(text.c_str());
    // The section is parsed and fetched before the counter starts, so only the allocations of
    // loadIniSectionParameter are counted.
    const auto section = file.getSection("Effect", 0);
    long allocations = 0;
    {
        ::Test::AllocationCounter counter;
        effect.loadIniSectionParameter(section);
        allocations = counter.allocations();
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(effect.numbers[i]->value, i * 3) << i;
        EXPECT_EQ(effect.numbers[i]->hidden, i % 2 ? 0 : 1) << i;
    }
    EXPECT_LE(allocations, 2) << "20 keys of 31 and 36 bytes";
}

// Instances of one effect read one after another take each item's key as its label names it then:
// a label changed at run time, an item hidden or not, a key holding a NUL, in any order of reads.
TEST_F(ParameterText, ManyInstancesReadTheKeysTheirLabelsNameNow) {
    static const wchar_t Name[] = L"テスト繰り返し";
    struct Relabelled : EffectBase {
        // The label is a plain member, so each case can rename the second item before loading.
        Relabelled() : EffectBase(Name, KindFilter, MediaVideo) {}
        EffectItemInteger first{items, L"一番目の値", 0, -1000, 1000};
        EffectItemInteger second{items, L"二番目", 0, -1000, 1000};
        std::shared_ptr<EffectBase> create() override { return std::make_shared<Relabelled>(); }
    };
    System::IniFile file;
    file.loadMemory(u8(u8"[Effect.0]\n一番目の値=11\n二番目=12\n"
                       u8"[Effect.1]\n一番目の値=21\n二番目=22\n二番目.hide=1\n"
                       u8"[Effect.2]\n一番目の値=31\n改名=33\n改名.hide=1\n二番目=32\n"
                       u8"[Effect.3]\n一番目の値=41\n二番目=42\n一番目の値.hide=1\n").c_str());
    // A key with a NUL, in a section that hides nothing: its hidden flag is still looked up, cut short.
    file.accessSection("Effect.4").access(std::string_view("\0a", 2), &file).text = "52";
    // Key "\0a" gets value 52 and the empty key gets "1". A hide key built from "\0a" that stops
    // at the NUL is the empty key, which is the only place case 4's hidden flag of 1 can come
    // from.
    file.accessValue("Effect.4", "").text = "1";
    struct Case {
        int section;
        const wchar_t* secondLabel;
        int first, second, firstHidden, secondHidden;
    };
    // Section 2 holds both 二番目 and 改名. Labelled 二番目, the item takes 32 and stays shown; relabelled
    // 改名, it takes 33 and is hidden. Sections 1 and 0 come round again after other reads, so any
    // result carried over from an earlier instance would show.
    const Case cases[] = {
        {0, L"二番目", 11, 12, 0, 0},   {1, L"二番目", 21, 22, 0, 1}, {2, L"二番目", 31, 32, 0, 0},
        {2, L"改名", 31, 33, 0, 1},     {1, L"二番目", 21, 22, 0, 1}, {3, L"二番目", 41, 42, 1, 0},
        {4, L"\0a", 0, 52, 0, 1},      {0, L"二番目", 11, 12, 0, 0},
    };
    for (int pass = 0; pass < 2; ++pass) // the first reads of the name, then reads of a name met before
        for (const Case& c : cases) {
            Relabelled effect;
            // A wchar_t pointer whose first character is NUL would build an empty wstring, so the
            // two-character key is built with an explicit length.
            effect.second.label = c.secondLabel[0] ? c.secondLabel : std::wstring(L"\0a", 2);
            // The hidden flag is set to 1 before each load, so an expected 0 proves the load
            // cleared it for a missing hide key.
            effect.second.hidden = 1;
            effect.loadIniSectionParameter(file.getSection("Effect", c.section));
            EXPECT_EQ(effect.first.value, c.first) << pass << " " << c.section;
            EXPECT_EQ(effect.second.value, c.second) << pass << " " << c.section;
            EXPECT_EQ(effect.first.hidden, c.firstHidden) << pass << " " << c.section;
            EXPECT_EQ(effect.second.hidden, c.secondHidden) << pass << " " << c.section;
        }
}

// Each item takes the line of its own key whatever the order of the lines: in the items' order, shuffled,
// with lines missing and with lines of no item among them; keys of one size that differ in their first,
// middle or last bytes, keys that begin as others do, and keys longer than sixteen bytes.
TEST_F(ParameterText, ItemsTakeTheLinesOfTheirOwnKeysInAnyOrder) {
    static const wchar_t Name[] = L"テスト並び";
    static const wchar_t* const Labels[] = {
        L"a", L"b", L"ab", L"abc", L"abcdefgh", L"abcdefgi", L"bbcdefgh", L"abcdXfgh", L"abcdefghijklmnop",
        L"abcdefghijklmnoq", L"xbcdefghijklmnop", L"abcdefghijklmnopq", L"abcdefghijklmnopr", L"幅", L"幅X",
    };
    // std::size gives a size_t, which is cast once so the int loop counters compare without sign
    // warnings.
    constexpr int Count = static_cast<int>(std::size(Labels));
    struct Many : EffectBase {
        Many() : EffectBase(Name, KindFilter, MediaVideo) {
            for (const wchar_t* label : Labels)
                numbers.push_back(std::make_unique<EffectItemInteger>(items, label, -1, -100000, 100000));
        }
        std::shared_ptr<EffectBase> create() override { return nullptr; }
        std::vector<std::unique_ptr<EffectItemInteger>> numbers;
    };
    // A fixed seed makes every round repeat the same way on each run.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        // Lines: each item's key with a value (some left out), and keys of no item.
        std::vector<std::pair<std::string, int>> lines;
        std::vector<int> expected(Count, -1);
        for (int i = 0; i < Count; ++i) {
            // Rounds where round % 3 is 0 keep every item line. The others drop about one line in
            // four, and a dropped item must keep -1.
            if (round % 3 != 0 && random() % 4 == 0)
                continue;
            // The value tells the item and round apart, so item 3 of round 4 expects 403.
            expected[i] = round * 100 + i;
            lines.emplace_back(System::toUtf8(Labels[i]), expected[i]);
        }
        // These keys differ from item keys only in a last byte or by extra bytes, and their value
        // 99999 must never reach an item.
        for (const char* other : {"abcdefgj", "abcdefghijklmnopqr", "c", "幅Y"})
            if (random() % 3 == 0)
                lines.emplace_back(other, 99999);
        if (round % 3 == 1)
            std::shuffle(lines.begin(), lines.end(), random);
        else if (round % 3 == 2) // mostly in order, a few lines moved
            for (int swaps = 0; swaps < 2 && lines.size() > 1; ++swaps)
                std::swap(lines[random() % lines.size()], lines[random() % lines.size()]);
        // effect.name is not an item key, so no item may take its value.
        std::string text = "[Effect.0]\neffect.name=x\n";
        for (const auto& [key, value] : lines)
            text += key + "=" + std::to_string(value) + "\n";
        System::IniFile file;
        file.loadMemory(text.c_str());
        // Both reads share one file, so the second read checks any per-name state left behind by
        // the first.
        for (int read = 0; read < 2; ++read) { // the first read of the name, then one of a name met before
            Many effect;
            effect.loadIniSectionParameter(file.getSection("Effect", 0));
            for (int i = 0; i < Count; ++i)
                ASSERT_EQ(effect.numbers[i]->value, expected[i]) << round << " " << read << " " << System::toUtf8(Labels[i]) << "\n"
                                                                 << text;
        }
    }
}

TEST_F(ParameterText, MissingKeysKeepValuesButClearHiddenAndBadValuesAreSkipped) {
    TestBlur blur;
    // The value and hidden flag of サイズ固定 are set, but the section has no line for that key, so
    // only the hidden flag should change.
    blur.fixed.value = 1;
    blur.fixed.hidden = 1;
    System::IniFile file;
    file.loadMemory(u8(u8"[Effect.0]\n範囲=abc\n色=00ff00\n").c_str());
    ::Test::LogCapture log;
    blur.loadIniSectionParameter(file.getSection("Effect", 0));
    EXPECT_EQ(blur.fixed.value, 1);
    EXPECT_EQ(blur.fixed.hidden, 0);
    EXPECT_EQ(blur.color.toString(), "00ff00");
    // 範囲=abc cannot be parsed, so the amount keeps its default of 5, and this is the single
    // warning expected below.
    EXPECT_EQ(blur.amount.toString(), "5");
    auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].tag, "Effect::EffectBase::loadIniSectionParameter");
    // An rfind at position 0 only matches a prefix, so this checks how the warning text begins and
    // ignores the detail after the parenthesis.
    EXPECT_EQ(warnings[0].text.rfind("ini file effect parameter invalid. (", 0), 0u) << warnings[0].text;

    System::IniFile bad;
    bad.loadMemory("[Effect.0]\neffect.disable=yes\n");
    // An unparsable flag value throws, unlike an item value, which only warns.
    EXPECT_THROW(blur.loadIniSectionParameter(bad.getSection("Effect", 0)), std::exception);
}

TEST_F(ParameterText, PresetSectionsHoldOnlyIncludedItems) {
    TestBlur blur;
    blur.disabled = 1;
    blur.fixed.hidden = 1;
    EffectPresetTarget target;
    target.effectName = blur.name;
    // 詳細 and メモ are absent from the target and サイズ固定 is excluded, so none of them is written, not
    // even the ".hide" line of サイズ固定.
    target.items = {{L"範囲", true}, {L"サイズ固定", false}, {L"色", true}};
    ::Test::TempDir dir;
    auto path = System::toWide((dir / "p.ini").string());
    {
        System::IniFile::Save writer(path.c_str());
        writer.writeSection("Effect.0");
        blur.savePresetSectionParameter(writer, target);
        // The writer is closed inside the scope so the file is complete before it is read back.
        writer.close();
    }
    EXPECT_EQ(::Test::readFile(dir / "p.ini"),
              u8(u8"[Effect.0]\r\neffect.name=テストぼかし\r\neffect.disable=1\r\n範囲=5\r\n色=ffffff\r\n"));
}

TEST_F(ParameterText, OldZnoSectionsMapKeysThroughOldScript) {
    // Keys under OldScript.<effect name> map old key names to current item labels.
    effectConf.loadMemory(u8(u8"[OldScript.テストぼかし]\nold_color=色\nbroken=範囲\n").c_str());
    TestBlur blur;
    System::IniFile zno;
    // _name and _disable are read as the effect's own fields. unknown=3 maps to nothing and is
    // dropped without a warning, and broken maps to 範囲 with the unparsable value "x".
    zno.loadMemory(u8(u8"[0.0]\n_name=ぼかし\n_disable=1\nサイズ固定=1\nold_color=0000ff\nunknown=3\n"
                      u8"broken=x\n")
                       .c_str());
    ::Test::LogCapture log;
    blur.loadZnoSectionParameter(zno.getSection("0.0"));
    EXPECT_EQ(blur.disabled, 1);
    EXPECT_EQ(blur.fixed.value, 1);
    EXPECT_EQ(blur.color.toString(), "0000ff");
    auto warnings = log.ofType("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    // The warning names the effect in brackets and the old key in parentheses.
    EXPECT_EQ(warnings[0].text, u8(u8"ini file effect parameter invalid. [テストぼかし](broken)"));
    EXPECT_EQ(blur.findOldScriptItem(L"old_color"), &blur.color);
    EXPECT_EQ(blur.findOldScriptItem(L"none"), nullptr);
}

// setItemData copies item values and hidden flags from an effect of the same kind, but not the
// effect's own flags.
TEST_F(ParameterText, CopyingValuesNeedsTheSameEffect) {
    TestBlur a, b;
    a.amount.setValue(42, 0);
    a.note.hidden = 1;
    a.disabled = 1;
    b.setItemData(a);
    EXPECT_TRUE(b.amount.equals(a.amount));
    EXPECT_EQ(b.note.hidden, 1);
    EXPECT_EQ(b.disabled, 0); // the effect's own flags are not copied
    TestShift other;
    // A different effect type throws, and TestShift keeps its default distance of 10.
    EXPECT_THROW(other.setItemData(a), std::exception);
    EXPECT_EQ(other.distance.value, 10);
}

} // namespace
