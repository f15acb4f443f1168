/*
 * Checks the constant tables and small helpers of core: file-dialog filter strings, the brace-tag
 * and script-block scanners, the numbered file-name splitter, script name maps for blend modes,
 * object kinds and key codes, zoom steps, named colours, default window placements, waveform
 * presets, the font face map, and the choice lists for select items and scene changes. Most tests
 * compare a few entries with literal values, then check a rule across all entries, such as
 * uniqueness, ordering or edges that meet. The scanner tests call a find function in a loop, each
 * time from the previous match's end.
 */
#include "core/choice_lists.h"
#include "core/tables.h"
#include "core/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace System::Table;

// Reads a double-NUL filter list the way a file dialog does: pairs until the empty string.
std::vector<std::pair<std::wstring, std::wstring>> readFilter(const wchar_t* filter) {
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    // Each std::wstring built from the pointer stops at the next NUL, so adding size() + 1 skips
    // the string and its terminator. For example, "A\0*.a\0\0" gives label "A", moves 2, gives
    // patterns "*.a", moves 4, and then the final NUL ends the loop.
    while (*filter) {
        std::wstring label = filter;
        filter += label.size() + 1;
        std::wstring patterns = filter;
        filter += patterns.size() + 1;
        pairs.emplace_back(label, patterns);
    }
    return pairs;
}

using FilterPairs = std::vector<std::pair<std::wstring, std::wstring>>;

TEST(Tables, FilterListsReadAsLabelAndPatternPairs) {
    struct Case {
        const wchar_t* filter;
        FilterPairs expected;
    };
    // Every filter ends in the empty string, so a missing or extra pair shows up as a vector of a
    // different length.
    const Case cases[] = {
        {projectFilter, {{L"ProjectFile (*.kvp2)", L"*.kvp2"}, {L"AllFile (*.*)", L"*.*"}}},
        {sceneFilter, {{L"SceneFile (*.scene)", L"*.scene"}, {L"AllFile (*.*)", L"*.*"}}},
        {svgFilter, {{L"SvgFile (*.svg)", L"*.svg"}, {L"AllFile (*.*)", L"*.*"}}},
        {objFilter, {{L"ObjFile (*.obj)", L"*.obj"}}},
        {allFileFilter, {{L"AllFile (*.*)", L"*.*"}}},
    };
    // The streamed number is the length of the first label only, because std::wstring stops at the
    // first NUL.
    for (const auto& c : cases)
        EXPECT_EQ(readFilter(c.filter), c.expected) << std::wstring(c.filter).size();
}

TEST(Tables, BraceTagsTakeTheShortestTag) {
    // Traced: "first" spans positions 2 to 7 and its tag ends at 8; "second" spans 10 to 16 and
    // ends at 17. From 17 only "{}c" remains, which holds no tag, so the loop stops.
    std::wstring text = L"a{first}b{second}{}c";
    std::vector<std::wstring> names;
    // A while loop: GCC 12 ends a for-condition's variable before the step that reads it.
    size_t from = 0;
    // The loop ends because from moves past each closing brace, and findBraceTag returns an empty
    // optional once no tag is left.
    while (auto tag = System::findBraceTag(text, from)) {
        names.push_back(text.substr(tag->innerBegin, tag->innerEnd - tag->innerBegin));
        from = tag->end;
    }
    // "{}" is no tag (a name needs one character); "}{" must not join two tags.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"first", L"second"}));
}

TEST(Tables, ScriptBlocksSpanLinesAndStopAtFirstEnd) {
    // The first block starts at 1, its inner text keeps the newline, and it ends at 12, just after
    // the first "?>". The scan then resumes at "y" and finds "<?c?>".
    std::wstring text = L"x<?a=1\nb=2?>y<?c?>";
    std::vector<std::wstring> blocks;
    size_t from = 0;
    while (auto block = System::findScriptBlock(text, from)) {
        blocks.push_back(text.substr(block->innerBegin, block->innerEnd - block->innerBegin));
        from = block->end;
    }
    EXPECT_EQ(blocks, (std::vector<std::wstring>{L"a=1\nb=2", L"c"}));
}

TEST(Tables, ExtensionCharacters) {
    // Accepted are ASCII letters, digits, comma, underscore and hyphen; the failing character is
    // streamed as its code.
    for (wchar_t c : std::wstring(L"az09AZ,_-"))
        EXPECT_TRUE(System::isExtensionChar(c)) << static_cast<int>(c);
    // Dot, asterisk, space, semicolon, both slashes and a non-ASCII character must all be
    // rejected.
    for (wchar_t c : std::wstring(L".* ;/\\あ"))
        EXPECT_FALSE(System::isExtensionChar(c)) << static_cast<int>(c);
}

TEST(Tables, NumberedFileNamesSplitIntoStemNumberExtension) {
    struct Case {
        std::wstring name;
        bool matches;
        std::wstring stem, number, extension;
    };
    // In "img2_0007.tga" the "2" stays in the stem, because the number must run right up to the
    // extension. In "0012.png" the stem needs one character, so it takes "0" and leaves "012" as
    // the number.
    const Case cases[] = {
        {L"shot0012.png", true, L"shot", L"0012", L".png"},
        {L"img2_0007.tga", true, L"img2_", L"0007", L".tga"},
        {L"a1.b.png", false, L"", L"", L""},        // the number must sit right before the extension
        {L"0012.png", true, L"0", L"012", L".png"}, // the stem takes at least one character
        {L"shot.png", false, L"", L"", L""},
    };
    for (const auto& c : cases) {
        auto parts = System::splitNumberedFileName(c.name);
        // An ASSERT, so parts is never dereferenced when its presence differs from the
        // expectation.
        ASSERT_EQ(parts.has_value(), c.matches) << c.name;
        if (!c.matches)
            continue;
        EXPECT_EQ(parts->stem, c.stem);
        EXPECT_EQ(parts->number, c.number);
        EXPECT_EQ(parts->extension, c.extension);
    }
}

TEST(Tables, ScriptBlendNamesAgreeWithBlendModeChoices) {
    const auto& names = scriptBlendNames();
    // The 13 blend choices (checked below) plus the four script-only numbers 20 to 23 would make
    // these 17 names.
    EXPECT_EQ(names.size(), 17u);
    std::set<int> fromChoices;
    for (const auto& [value, label] : blendModeChoices())
        fromChoices.insert(value);
    // A multiset, so two script names sharing one number show up as a count of 2 in the check
    // below.
    std::multiset<int> numbers;
    for (const auto& [name, number] : names)
        numbers.insert(number);
    // Every choice has exactly one script name, and the only extra numbers are the script-only ones.
    for (int value : fromChoices)
        EXPECT_EQ(numbers.count(value), 1u) << value;
    for (int number : numbers)
        EXPECT_TRUE(fromChoices.count(number) || (number >= 20 && number <= 23)) << number;
    // Spot checks: "none" is the first choice value, "diff" is 12, the last blend choice, and
    // "alpha_sub" is 23, the top of the script-only range.
    EXPECT_EQ(names.at("none"), 0);
    EXPECT_EQ(names.at("diff"), 12);
    EXPECT_EQ(names.at("alpha_sub"), 23);
}

TEST(Tables, ScriptObjectKindsAreNineDistinctNames) {
    const auto& kinds = scriptObjectKinds();
    // Nine names that give nine distinct kinds means no two names map to the same kind.
    EXPECT_EQ(kinds.size(), 9u);
    std::set<ScriptObjectKind> distinct;
    for (const auto& [name, kind] : kinds)
        distinct.insert(kind);
    EXPECT_EQ(distinct.size(), 9u);
    EXPECT_EQ(kinds.at("framebuffer"), ScriptObjectKind::FrameBuffer);
    EXPECT_EQ(kinds.at("before"), ScriptObjectKind::Before);
}

TEST(Tables, KeyNames) {
    const auto& names = keyNames();
    // There are 78 names in all. The cases below include code 0 with an empty name, the digit and
    // letter ranges, function keys, numeric-pad keys and the arrow keys shown as arrow glyphs.
    EXPECT_EQ(names.size(), 78u);
    const std::pair<int, std::wstring> cases[] = {
        {0, L""},
        {65, L"A"},
        {90, L"Z"},
        {48, L"0"},
        {57, L"9"},
        {112, L"F1"},
        {123, L"F12"},
        {96, L"0 (NumPad)"},
        {105, L"9 (NumPad)"},
        {8, L"BackSpace"},
        {13, L"Enter"},
        {33, L"PageUp"},
        {34, L"PageDown"},
        {37, L"←"},
        {38, L"↑"},
        {39, L"→"},
        {40, L"↓"},
        {106, L"* (NumPad)"},
        {107, L"+ (NumPad)"},
        {109, L"- (NumPad)"},
        {110, L". (NumPad)"},
        {111, L"/ (NumPad)"},
    };
    for (const auto& [code, name] : cases) {
        // The key is asserted present first, because at() throws on a missing key.
        ASSERT_TRUE(names.count(code)) << code;
        EXPECT_EQ(names.at(code), name) << code;
    }
    EXPECT_FALSE(names.count(124)); // F13 has no name
    // Names are unique, so a shortcut shown by name maps back to one key.
    std::set<std::wstring> distinct;
    for (const auto& [code, name] : names)
        distinct.insert(name);
    // A set of names as large as the map proves that no name is repeated.
    EXPECT_EQ(distinct.size(), names.size());
}

TEST(Tables, ZoomStepsAscendFrom20To100000) {
    // is_sorted allows equal neighbours, and adjacent_find returning end rules them out, so
    // together the steps strictly ascend.
    EXPECT_TRUE(std::is_sorted(zoomSteps.begin(), zoomSteps.end()));
    EXPECT_EQ(std::adjacent_find(zoomSteps.begin(), zoomSteps.end()), zoomSteps.end());
    EXPECT_EQ(zoomSteps.front(), 20);
    EXPECT_EQ(zoomSteps.back(), 100000);
    // With 1000 meaning 100 %, the steps are in tenths of a percent, so 20 is 2 % and 100000 is
    // 10000 %.
    EXPECT_NE(std::find(zoomSteps.begin(), zoomSteps.end(), 1000), zoomSteps.end()); // 100 %
}

TEST(Tables, NamedColorsWhiteFirstBlackLast) {
    const auto& colors = namedColors();
    const std::wstring order[] = {L"white", L"red",  L"yellow",  L"green",
                                  L"aqua",  L"blue", L"magenta", L"black"};
    // Names follow the fixed order above, and every colour is fully opaque.
    for (size_t i = 0; i < colors.size(); ++i) {
        EXPECT_EQ(colors[i].name, order[i]);
        EXPECT_EQ(colors[i].alpha, 1.0f);
    }
    // Secondary colours are the sums of their primaries.
    auto sum = [&](int a, int b, int i) {
        EXPECT_EQ(colors[a].red + colors[b].red, colors[i].red) << i;
        EXPECT_EQ(colors[a].green + colors[b].green, colors[i].green) << i;
        EXPECT_EQ(colors[a].blue + colors[b].blue, colors[i].blue) << i;
    };
    sum(1, 3, 2); // red + green = yellow
    sum(3, 5, 4); // green + blue = aqua
    sum(1, 5, 6); // red + blue = magenta
    // White's components sum to 3 and black's to 0.
    EXPECT_EQ(colors[0].red + colors[0].green + colors[0].blue, 3.0f);
    EXPECT_EQ(colors[7].red + colors[7].green + colors[7].blue, 0.0f);
}

TEST(Tables, WindowPlacementsTileTheMainWindow) {
    const WindowPlacement* all[] = {
        &explorerPlacement,     &furtherExplorerPlacement, &sceneListPlacement,    &objectListPlacement,
        &settingPlacement,      &colorSettingPlacement,    &previewPlacement,      &editPlacement,
        &timeSettingPlacement,  &textSettingPlacement,     &layerSettingPlacement, &logPlacement,
        &pluginWindowPlacement,
    };
    // Every placement must have positive width and height, horizontal edges within 0 to 1, and an
    // area value from 0 to 4.
    for (const auto* p : all) {
        EXPECT_LT(p->left, p->right);
        EXPECT_LT(p->top, p->bottom);
        EXPECT_GE(p->left, 0.0f);
        EXPECT_LE(p->right, 1.0f);
        EXPECT_GE(p->area, 0);
        EXPECT_LE(p->area, 4);
    }
    // The left column, the preview and the right column meet edge to edge.
    EXPECT_EQ(explorerPlacement.right, previewPlacement.left);
    EXPECT_EQ(previewPlacement.right, objectListPlacement.left);
    EXPECT_EQ(explorerPlacement.bottom, sceneListPlacement.top);
    EXPECT_EQ(objectListPlacement.bottom, settingPlacement.top);
    EXPECT_EQ(settingPlacement.bottom, colorSettingPlacement.top);
    EXPECT_EQ(editPlacement.right, timeSettingPlacement.left);
    // Shown on the first start: one explorer, scene list, object list, setting, preview, timeline.
    int shown = 0;
    // Adding shown as an int counts the placements visible on the first start.
    for (const auto* p : all)
        shown += p->shown;
    EXPECT_EQ(shown, 6);
    // Explorer 0 is shown and explorer 1 is not. Explorer 2 returns the very object
    // furtherExplorerPlacement (addresses are compared), not a copy of it.
    EXPECT_EQ(explorerPlacementOf(0).shown, 1);
    EXPECT_EQ(explorerPlacementOf(1).shown, 0);
    EXPECT_EQ(&explorerPlacementOf(2), &furtherExplorerPlacement);
}

TEST(Tables, WaveformPresetsInOrder) {
    // Preset i must be named "Type" followed by i + 1, so the presets stay in order; the a and f
    // fields are spot checks of two presets.
    for (size_t i = 0; i < waveformPresets.size(); ++i)
        EXPECT_EQ(std::wstring(waveformPresets[i].name), L"Type" + std::to_wstring(i + 1));
    EXPECT_EQ(waveformPresets[1].a, 200);
    EXPECT_EQ(waveformPresets[4].f, 1);
}

TEST(Tables, FontFaceMapStartsEmpty) {
    // The map is read under its own mutex; the test expects nothing in this process to have filled
    // it yet.
    std::lock_guard lock(fontFaceMutex());
    EXPECT_TRUE(fontFaceNames().empty());
}

TEST(ChoiceLists, CountsAndEnds) {
    struct Case {
        const char* name;
        const ChoiceList& list;
        size_t count;
        const wchar_t* first;
        const wchar_t* last;
    };
    const Case cases[] = {
        {"blend", blendModeChoices(), 13, L"通常", L"差分"},
        {"composite", imageCompositeChoices(), 5, L"前方から合成", L"輝度をアルファ値として乗算"},
        {"decoration", textDecorationChoices(), 7, L"標準文字", L"縁取り文字(角)"},
        {"alignment", textAlignmentChoices(), 18, L"左寄せ[上]", L"縦書 下寄[左]"},
        {"flash", flashModeChoices(), 3, L"前方に合成", L"光成分のみ"},
        {"glow", glowShapeChoices(), 7, L"通常", L"ライン"},
        {"luminance", luminanceKeyChoices(), 6, L"暗い部分を透過", L"基準部分を透過(補間無し)"},
        {"displacement", displacementKindChoices(), 3, L"移動変形", L"回転変形"},
        {"noise composition", noiseCompositionChoices(), 2, L"アルファ値と乗算", L"明るさと乗算"},
        {"noise type", noiseTypeChoices(), 6, L"Type1", L"Type6"},
        {"colour shift", colorShiftChoices(), 6, L"赤緑A", L"緑青B"},
        {"gradation", gradationShapeChoices(), 4, L"線形", L"凸形"},
        {"deinterlace", deinterlaceChoices(), 3, L"奇数", L"二重化"},
    };
    for (const auto& c : cases) {
        // Asserted first, so a wrong-sized or empty list never reaches the begin(), rbegin() and
        // at() calls below.
        ASSERT_EQ(c.list.size(), c.count) << c.name;
        // Values run 0..count-1 without gaps, so the select item's value is the display position.
        int expected = 0;
        // Iteration is in key order, so each value must equal its position.
        for (const auto& [value, label] : c.list)
            EXPECT_EQ(value, expected++) << c.name;
        EXPECT_EQ(std::wstring(c.list.begin()->second), c.first) << c.name;
        EXPECT_EQ(std::wstring(c.list.rbegin()->second), c.last) << c.name;
        // Labels must be distinct, so no two items in a list look the same.
        std::set<std::wstring> distinct;
        for (const auto& [value, label] : c.list)
            distinct.insert(label);
        EXPECT_EQ(distinct.size(), c.count) << c.name;
    }
    // Vertical alignments follow the nine horizontal ones.
    EXPECT_EQ(std::wstring(textAlignmentChoices().at(8)), L"右寄せ[下]");
    EXPECT_EQ(std::wstring(textAlignmentChoices().at(9)), L"縦書 上寄[右]");
}

TEST(ChoiceLists, ObjectOrientationOffersOnlyZeroAndThree) {
    // Only keys 0 and 3 exist here, so, unlike the lists above, a value is not the display
    // position.
    const auto& list = objectOrientationChoices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::wstring(list.at(0)), L"標準");
    EXPECT_EQ(std::wstring(list.at(3)), L"カメラの方を向く");
    EXPECT_FALSE(list.count(1));
    EXPECT_FALSE(list.count(2));
}

TEST(ChoiceLists, SceneChangeListOrderAndFlags) {
    auto& list = Effect::sceneChangeList();
    // There are 13 transitions; entries are checked by position, with the first, the fourth and
    // the last.
    ASSERT_EQ(list.size(), 13u);
    EXPECT_EQ(std::wstring(list.front().label), L"クロスフェード");
    EXPECT_EQ(std::wstring(list[3].label), L"スライス");
    EXPECT_EQ(std::wstring(list.back().label), L"ぼかし");
    // Which transitions use which items: divisions (bit 2) only slice and random lines; the angle
    // (bit 1) only slide; no built-in uses blur (bit 3) or keep-aspect (bit 4).
    std::vector<std::wstring> divisions, angle;
    for (const auto& entry : list) {
        // Only the low six bits may be set, and 0x18 (bits 3 and 4) must be clear in every entry.
        EXPECT_EQ(entry.flags & ~0x3F, 0) << entry.label;
        EXPECT_EQ(entry.flags & 0x18, 0) << entry.label;
        if (entry.flags & 4)
            divisions.push_back(entry.label);
        if (entry.flags & 2)
            angle.push_back(entry.label);
        // draw is empty for every entry, since nothing in this test fills the list.
        EXPECT_FALSE(entry.draw) << entry.label;
    }
    EXPECT_EQ(divisions, (std::vector<std::wstring>{L"スライス", L"ランダムライン"}));
    EXPECT_EQ(angle, (std::vector<std::wstring>{L"スライド"}));
    // The list is the one shared instance the effect fills with its drawing functions.
    EXPECT_EQ(&Effect::sceneChangeList(), &list);
}

} // namespace
