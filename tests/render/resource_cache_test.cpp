// The named GPU buffers of one render: the least recently used go first beyond the pixel budget.

#include "media/resource_buffer.h"
#include "render/resource_cache.h"
#include "tests/support/gpu_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class ResourceCacheTest : public Test::GpuFixture {
protected:
    static std::shared_ptr<Media::ResourceBuffer> buffer(uint32_t w, uint32_t h) {
        return std::make_shared<Media::ResourceBuffer>(w, h);
    }
};

// A budget of 1000 holds two entries of 400. Putting c would reach 1200, so one entry goes and 800
// remains. Looking up a first makes it the more recent, so b goes instead.
TEST_F(ResourceCacheTest, TheLeastRecentlyUsedGoFirst) {
    for (bool lookUpA : {false, true}) {
        Render::ResourceCache cache(1000);
        cache.put("a", buffer(20, 20), 400);
        cache.put("b", buffer(20, 20), 400);
        if (lookUpA) {
            ASSERT_TRUE(cache.find("a"));
        }
        cache.put("c", buffer(20, 20), 400);
        EXPECT_EQ(cache.used(), 800);
        EXPECT_EQ(cache.find("a") != nullptr, lookUpA);
        EXPECT_EQ(cache.find("b") != nullptr, !lookUpA);
        EXPECT_TRUE(cache.find("c"));
    }
}

TEST_F(ResourceCacheTest, ReplacingAndOversizedEntriesKeepTheCountsRight) {
    Render::ResourceCache cache(1000);
    cache.put("a", buffer(20, 20), 400);
    auto replacement = buffer(10, 10);
    // Replacing a takes off its old 400 before adding 100, so the count is 100 and not 500.
    cache.put("a", replacement, 100);
    EXPECT_EQ(cache.used(), 100);
    EXPECT_EQ(cache.find("a"), replacement);

    auto huge = buffer(40, 40);
    // 1600 is over the budget of 1000 on its own. Everything is evicted, then the new entry too,
    // leaving size and used at 0.
    cache.put("huge", huge, 1600);
    EXPECT_EQ(cache.find("huge"), nullptr); // dropped at once, everything else first
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.used(), 0);
    EXPECT_EQ(huge->width, 40u); // the caller keeps its buffer

    EXPECT_EQ(cache.find("absent"), nullptr);
    EXPECT_EQ(cache.used(), 0);
}

TEST_F(ResourceCacheTest, GetOrCreateReusesOnlyAMatchingSize) {
    Render::ResourceCache cache(100000);
    auto first = cache.getOrCreate("cache:x", 16, 8);
    EXPECT_EQ(cache.getOrCreate("cache:x", 16, 8), first);
    auto other = cache.getOrCreate("cache:x", 8, 8);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->width, 8u);
    // The second call, of a different size, replaced the 16 × 8 entry. Only 8 × 8 = 64 is counted.
    EXPECT_EQ(cache.used(), 64);

    Render::ResourceCache none(0);
    // With a budget of 0, getOrCreate still returns a new buffer but keeps nothing.
    auto made = none.getOrCreate("cache:y", 4, 4);
    EXPECT_TRUE(made);
    EXPECT_EQ(none.find("cache:y"), nullptr);
}

TEST_F(ResourceCacheTest, TwoThreadsMayUseOneCache) {
    // Two threads put and find 8 names against a budget of four entries. Afterwards the count must
    // stay within budget and equal 400 per entry held.
    Render::ResourceCache cache(4 * 400);
    std::vector<std::shared_ptr<Media::ResourceBuffer>> buffers;
    for (int i = 0; i < 8; ++i)
        buffers.push_back(buffer(20, 20));
    auto work = [&](int offset) {
        for (int n = 0; n < 2000; ++n) {
            const std::string name(1, static_cast<char>('a' + (n + offset) % 8));
            cache.put(name, buffers[(n + offset) % 8], 400);
            cache.find(name);
        }
    };
    std::thread other(work, 3);
    work(0);
    other.join();
    EXPECT_LE(cache.used(), 1600);
    EXPECT_EQ(cache.used(), static_cast<int64_t>(cache.size()) * 400);
}

} // namespace
