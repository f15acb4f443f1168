// The texts the editors show and the colour field's reading, without a window.

#include "ui/setting/item_editor_texts.h"

#include "effect/effect_item.h"
#include "effect/effect_item_media.h"
#include "media/select_shared_list.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <optional>

namespace {

// The colour starts at 1,2,3, which no case expects, so the value_or check below shows that a
// refused text leaves the colour as it was.
TEST(ItemEditorTexts, HexFieldReadsOnlySixHexDigits) {
    struct Case {
        const wchar_t* text;
        std::optional<Media::RGB8> colour;
    };
    const Case cases[] = {
        {L"ff8000", Media::RGB8{255, 128, 0}},
        {L"FF8000", Media::RGB8{255, 128, 0}},
        {L"  0a0B9c ", Media::RGB8{10, 11, 156}},
        {L"1z0000", std::nullopt}, // a pair with a letter past f is no colour, not 1
        {L"zz0000", std::nullopt},
        {L"00001g", std::nullopt},
        {L"ff800", std::nullopt},
        {L"ff80000", std::nullopt},
        {L"ff 800", std::nullopt},
        {L"", std::nullopt},
        {L"      ", std::nullopt},
        {L"+f8000", std::nullopt},
    };
    for (const Case& c : cases) {
        Media::RGB8 colour{1, 2, 3};
        bool read = Component::readHexColor(c.text, colour);
        // The text is narrowed char by char for the failure message; every case text is ASCII, so
        // each wide char fits.
        EXPECT_EQ(read, c.colour.has_value())
            << "text \"" << std::string(c.text, c.text + wcslen(c.text)) << '"';
        EXPECT_EQ(colour, c.colour.value_or(Media::RGB8{1, 2, 3}));
    }
}

TEST(ItemEditorTexts, ColourTextsAndUnset) {
    std::vector<Effect::EffectItem*> items;
    // 0x0a80ff splits into the pairs 0a, 80 and ff, that is 10, 128 and 255, which are the two
    // texts checked below.
    Effect::EffectItemColor colour(items, L"色", 0x0a80ff, true);
    EXPECT_EQ(Component::colorHexText(colour), L"0a80ff");
    EXPECT_EQ(Component::colorValueText(colour), L"10,128,255");
    // With unset at 1, both texts come out empty instead of naming the stored colour.
    colour.unset = 1;
    EXPECT_EQ(Component::colorHexText(colour), L"");
    EXPECT_EQ(Component::colorValueText(colour), L"");
}

TEST(ItemEditorTexts, SwatchOutlineStandsOutFromTheFill) {
    struct Case {
        Media::RGB8 colour;
        float level;
    };
    // Dark fills get 0.66 plus their weighted brightness, light fills their brightness less 0.66,
    // and the result is held between 0.2 and 0.8. Green 60 gives 0.587 × 60 / 255 ≈ 0.138, plus
    // 0.66 ≈ 0.798, just under the top. Red 255 would give 0.959, held at 0.8.
    const Case cases[] = {
        {{0, 0, 0}, 0.66f},                        // dark: lighter outline
        {{0, 0, 100}, 0.114f * 100 / 255 + 0.66f}, // blue's weight
        {{0, 60, 0}, 0.587f * 60 / 255 + 0.66f},   // green's weight, still under the top
        {{255, 0, 0}, 0.8f},                       // 0.959 limited
        {{128, 128, 128}, 0.2f},                   // just past the half: darker, limited
        {{255, 255, 255}, 1.0f - 0.66f},           // light: darker outline
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Component::swatchOutlineLevel(c.colour), c.level, 1e-5f)
            << int(c.colour.r) << ',' << int(c.colour.g) << ',' << int(c.colour.b);
}

TEST(ItemEditorTexts, KeyMissingFromItsListShowsItsNumber) {
    // Keys 1 and 4 have names. 7 and -3 are not in the list and come back as their decimal text,
    // as any key does with a null list.
    auto list = Effect::SelectSharedList::fromChoices({{1, L"円"}, {4, L"四角形"}});
    EXPECT_EQ(Component::choiceText(list.get(), 4), L"四角形");
    EXPECT_EQ(Component::choiceText(list.get(), 7), L"7");
    EXPECT_EQ(Component::choiceText(list.get(), -3), L"-3");
    EXPECT_EQ(Component::choiceText(nullptr, 2), L"2");
}

} // namespace
