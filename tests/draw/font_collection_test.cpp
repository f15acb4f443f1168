#include "platform/text/font_collection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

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

// A caller may ask whether the listing's thread is still at work before waiting for it: it is from
// prepareSystem until the thread's then has returned, and not after.
TEST(FontCollectionPreparation, IsReportedUnderWayUntilItsThreadHasDone) {
    Ref<FontCollection> earlier(FontCollection::getSystem()); // no preparation left from an earlier test
    EXPECT_FALSE(FontCollection::systemPreparing());
    // A font added makes the next preparation list again.
    ASSERT_TRUE(FontCollection::addApplicationFont(KORVEL_TEST_DATA_DIR "/colr_test.ttf"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> enter;
    std::future<void> entered = enter.get_future();
    std::atomic<bool> thenDone{false};
    FontCollection::prepareSystem([released, &enter, &thenDone] {
        enter.set_value();
        released.wait();
        thenDone.store(true);
    });
    EXPECT_TRUE(FontCollection::systemPreparing());
    // Listed, its then held: still under way.
    entered.wait();
    EXPECT_TRUE(FontCollection::systemPreparing());
    release.set_value();
    // Done before anyone took the listing: no longer under way, though not yet joined. (A bound on
    // the wait only, so that a fault fails instead of hanging.)
    for (int i = 0; i < 10000 && FontCollection::systemPreparing(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(thenDone.load());
    EXPECT_FALSE(FontCollection::systemPreparing());
    Ref<FontCollection> listed(FontCollection::getSystem());
    ASSERT_TRUE(listed);
    EXPECT_FALSE(FontCollection::systemPreparing());
    EXPECT_TRUE(lists(*listed, L"Korvel Colour Test"));
}

} // namespace
