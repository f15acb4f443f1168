#include "platform/text/font_collection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Platform::FontCollection;
using Platform::Ref;

bool lists(FontCollection& collection, const wchar_t* family) {
    uint32_t index = 0;
    return collection.findFamilyName(family, index) && index < collection.familyCount();
}

// The listing made on a thread of its own is the one every later caller shares, and a font added
// after it is listed by the next collection, prepared or not.
TEST(FontCollectionPreparation, LaterCallersShareThePreparedListingUntilAFontIsAdded) {
    FontCollection::prepareSystem();
    FontCollection::prepareSystem(); // under way or done: no second listing
    Ref<FontCollection> first(FontCollection::getSystem());
    Ref<FontCollection> second(FontCollection::getSystem());
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(lists(*first, L"DejaVu Sans"));

    ASSERT_TRUE(FontCollection::addApplicationFont(KORVEL_TEST_DATA_DIR "/colr_test.ttf"));
    FontCollection::prepareSystem();
    Ref<FontCollection> prepared(FontCollection::getSystem());
    ASSERT_TRUE(prepared);
    EXPECT_NE(prepared.get(), first.get());
    EXPECT_TRUE(lists(*prepared, L"Korvel Colour Test"));
    EXPECT_TRUE(lists(*prepared, L"DejaVu Sans"));
    // The earlier holders keep the listing they had.
    EXPECT_TRUE(lists(*first, L"DejaVu Sans"));
}

} // namespace
