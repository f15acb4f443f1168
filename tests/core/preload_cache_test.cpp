// The pre-load cache and its entry table, on several threads: shared loads, producers, trims,
// cancellation, and that no caller is ever left waiting for a value nobody makes.

#include "core/lru_cache.h"
#include "core/preload_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using Cache = System::PreLoadCache<int, std::string>;
using Table = System::LruCache<int, std::string>;
using namespace std::chrono_literals;

// Each call makes a new shared string, so comparing pointers tells one shared load apart from two
// separate loads that happen to give equal text.
std::shared_ptr<std::string> text(const char* s) { return std::make_shared<std::string>(s); }

// Returns the keys in the table's entry order, which the LRU test reads as the most recently used
// entry first.
std::vector<int> keysOf(const Table& table) {
    std::vector<int> keys;
    for (const auto& entry : table.entries())
        keys.push_back(entry.key);
    return keys;
}

// Trace: keys 1 and 2 cost 400 each, for 800 used. get(1) moves 1 to the front, so putting 3
// reaches 1200 against the budget of 1000 and evicts 2, the least recent, leaving {3, 1} at 800.
TEST(LruCache, TrimsFromTheLeastRecentlyUsedAndReplacesEntries) {
    Table table;
    table.setBudget(1000);
    table.put(1, text("a"), 400);
    table.put(2, text("b"), 400);
    ASSERT_TRUE(table.get(1));
    table.put(3, text("c"), 400);
    EXPECT_EQ(keysOf(table), (std::vector<int>{3, 1}));
    EXPECT_EQ(table.used(), 800u);

    table.put(1, text("a2"), 100); // replaces: old cost out, new in, front
    EXPECT_EQ(keysOf(table), (std::vector<int>{1, 3}));
    // The replacement cost works out as 800 - 400 + 100 = 500.
    EXPECT_EQ(table.used(), 500u);

    table.put(4, text("huge"), 5000); // dearer than the budget: goes after everything else
    // The trim for the 5000-cost entry empties the whole table, taking the older entries 1 and 3
    // as well as the new one.
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.used(), 0u);

    table.put(5, text("e"), 10);
    table.put(6, text("f"), 10);
    table.eraseIf([](int key) { return key == 5; });
    EXPECT_EQ(keysOf(table), (std::vector<int>{6}));
    // A zero budget trims every remaining entry at once, without waiting for another put.
    table.setBudget(0);
    EXPECT_EQ(table.size(), 0u);
}

class PreLoadCacheTest : public ::testing::Test {
protected:
    Cache cache;
    // Counts the loader bodies that actually ran, on whatever thread. It is atomic because loaders
    // run on the loader thread while the test thread reads it.
    std::atomic<int> loads{0};

    // The loader hands its value to the cache through store rather than returning it, so a loader
    // that never calls store leaves the key without a value.
    Cache::Loader loaderOf(int key, const char* value, uint64_t cost = 1) {
        return [this, key, value, cost] {
            ++loads;
            cache.store(key, text(value), cost);
        };
    }
    // Holds the loader thread until opened, so that loads queue behind it; returns once the holding
    // task runs.
    std::shared_ptr<std::promise<void>> block() {
        auto gate = std::make_shared<std::promise<void>>();
        auto opened = gate->get_future().share();
        auto started = std::make_shared<std::promise<void>>();
        cache.loaderThread().addTask(0, [opened, started] {
            started->set_value();
            opened.wait();
        });
        // Waiting for started makes sure the loader thread is already inside the holding task, so
        // any load queued after this returns cannot run until the gate is set.
        started->get_future().wait();
        return gate;
    }
    void waitQueued(size_t count) {
        // Polls every millisecond until the loader queue holds at least count tasks.
        while (cache.loaderThread().queuedCount() < count)
            std::this_thread::sleep_for(1ms);
    }
    // Each test starts with a budget of 100, so the cost-1 loaders never cause a trim unless a
    // test lowers the budget.
    void SetUp() override { cache.setBudget(100); }
};

TEST_F(PreLoadCacheTest, TwoGettersShareOneLoad) {
    auto gate = block();
    auto first = std::async(std::launch::async, [&] { return cache.get(1, loaderOf(1, "one")); });
    // The second get starts only once key 1 is pending, so it has to join the queued load instead
    // of running its own "other" loader. The single load and the identical pointer prove that it
    // did.
    while (!cache.isPending(1))
        std::this_thread::sleep_for(1ms);
    auto second = std::async(std::launch::async, [&] { return cache.get(1, loaderOf(1, "other")); });
    std::this_thread::sleep_for(20ms);
    gate->set_value();
    auto a = first.get(), b = second.get();
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(*a, "one");
    EXPECT_EQ(loads, 1);
}

TEST_F(PreLoadCacheTest, StoredKeysAreServedWithoutLoadingAndRequestsKeepTheOrder) {
    // With cost-1 entries a budget of 2 holds exactly two keys, so each store of a new key evicts
    // the least recently used one.
    cache.setBudget(2);
    cache.store(1, text("one"), 1);
    cache.store(2, text("two"), 1);
    cache.request(1, loaderOf(1, "again")); // stored: no load, order unchanged
    cache.store(3, text("three"), 1);        // so 1 is the one to go
    EXPECT_FALSE(cache.find(1));
    EXPECT_EQ(*cache.get(2, loaderOf(2, "x")), "two");
    cache.store(4, text("four"), 1); // 2 was used last: 3 goes
    EXPECT_FALSE(cache.find(3));
    EXPECT_TRUE(cache.find(2));
    // Letting the loader finish any queued work first means a load that had been scheduled would
    // show up as a nonzero count.
    cache.loaderThread().waitTask();
    EXPECT_EQ(loads, 0);
}

TEST_F(PreLoadCacheTest, AValueDearerThanTheBudgetReachesItsWaitersButIsNotKept) {
    // The cost of 1000 is above the budget of 100, so the loader's store trims the value at once,
    // yet the waiting get still receives it.
    auto value = cache.get(1, loaderOf(1, "big", 1000));
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, "big");
    EXPECT_FALSE(cache.find(1));
    EXPECT_EQ(cache.used(), 0u);
    cache.get(1, loaderOf(1, "big", 1000));
    EXPECT_EQ(loads, 2); // nothing negative is remembered: it loads again
}

TEST_F(PreLoadCacheTest, ALowerBudgetTrimsAtOnce) {
    // Trace: four entries of 10 fill 40, and find(1) moves 1 to the front, giving the order 1, 4,
    // 3, 2. A budget of 20 keeps the two most recent entries, 1 and 4.
    for (int key = 1; key <= 4; ++key)
        cache.store(key, text("v"), 10);
    cache.find(1);
    cache.setBudget(20);
    EXPECT_TRUE(cache.find(1));
    EXPECT_TRUE(cache.find(4));
    EXPECT_FALSE(cache.find(2));
    EXPECT_FALSE(cache.find(3));
    EXPECT_EQ(cache.used(), 20u);
}

TEST_F(PreLoadCacheTest, EraseIfLeavesALoadUnderWayToStoreItsValue) {
    auto gate = block();
    cache.request(7, loaderOf(7, "seven"));
    // The gate keeps the load of 7 queued, so the erase meets 7 only as pending. Once the gate
    // opens the load still runs and stores its value.
    cache.eraseIf([](int) { return true; });
    gate->set_value();
    cache.loaderThread().waitTask();
    EXPECT_TRUE(cache.find(7));
}

TEST_F(PreLoadCacheTest, AThrowingOrEmptyLoaderWakesItsWaitersEmpty) {
    // Each failed load ends the pending state, so the second get and then the third each start a
    // fresh load.
    EXPECT_FALSE(cache.get(1, [] { throw std::runtime_error("no file"); }));
    EXPECT_FALSE(cache.get(1, [] {}));
    EXPECT_FALSE(cache.isPending(1));
    EXPECT_EQ(*cache.get(1, loaderOf(1, "now")), "now");
}

TEST_F(PreLoadCacheTest, AGetWithoutLoaderNeverLeavesAKeyPending) {
    // An unknown key with no loader returns empty straight away instead of waiting for a value
    // nobody will make.
    EXPECT_FALSE(cache.get(1, {}));
    EXPECT_FALSE(cache.isPending(1));

    // A producer's value: a later waiter without loader receives it.
    std::optional<Cache::Producer> producer;
    // A missing key returns empty and fills producer, and the key stays pending until the Producer
    // stores a value or is destroyed.
    EXPECT_FALSE(cache.getOrProduce(1, producer));
    ASSERT_TRUE(producer);
    auto waiter = std::async(std::launch::async, [&] { return cache.get(1, {}); });
    std::this_thread::sleep_for(20ms);
    producer->store(text("made"), 1);
    EXPECT_EQ(*waiter.get(), "made");
}

TEST_F(PreLoadCacheTest, AProducerThatGivesUpReleasesItsKey) {
    std::optional<Cache::Producer> producer;
    cache.getOrProduce(1, producer);
    auto waiter = std::async(std::launch::async, [&] { return cache.get(1, {}); });
    std::this_thread::sleep_for(20ms);
    producer.reset(); // the render failed, or its task was dropped
    // Destroying the Producer without a store wakes the waiter with an empty result and clears the
    // key, so the next getOrProduce hands out a new Producer.
    EXPECT_FALSE(waiter.get());
    EXPECT_FALSE(cache.isPending(1));
    std::optional<Cache::Producer> next;
    cache.getOrProduce(1, next);
    EXPECT_TRUE(next); // the next preload produces it again
}

TEST_F(PreLoadCacheTest, AProducedValueEvictedBeforeItsReadIsProducedAgain) {
    cache.setBudget(0);
    std::optional<Cache::Producer> producer;
    cache.getOrProduce(1, producer);
    // The cost of 10 against a budget of 0 means the store succeeds but the value is trimmed
    // straight away.
    producer->store(text("frame"), 10); // stored and trimmed at once
    producer.reset();
    EXPECT_FALSE(cache.get(1, {})); // reads empty, leaves nothing pending
    std::optional<Cache::Producer> again;
    EXPECT_FALSE(cache.getOrProduce(1, again));
    EXPECT_TRUE(again);
}

TEST_F(PreLoadCacheTest, ALoadDroppedUnrunWakesItsWaiters) {
    auto gate = block();
    auto waiter = std::async(std::launch::async, [&] { return cache.get(1, loaderOf(1, "one")); });
    // The blocker keeps the load queued, so removeTask takes it before it ever runs.
    waitQueued(1);
    // The queued load is dropped: its waiter must not wait for ever.
    EXPECT_EQ(cache.loaderThread().removeTask(0), 1);
    EXPECT_FALSE(waiter.get());
    EXPECT_FALSE(cache.isPending(1));
    // Opening the gate releases the loader thread from the blocker before the fixture's cache is
    // destroyed.
    gate->set_value();
}

TEST_F(PreLoadCacheTest, CancelAllWakesEveryWaiterAndEndsLoading) {
    cache.store(9, text("kept"), 1);
    auto gate = block();
    auto loading = std::async(std::launch::async, [&] { return cache.get(1, loaderOf(1, "one")); });
    std::optional<Cache::Producer> producer;
    cache.getOrProduce(2, producer);
    auto produced = std::async(std::launch::async, [&] { return cache.get(2, {}); });
    waitQueued(1);
    // cancelAll runs on its own thread so the test can open the gate while cancellation is under
    // way. cancelling.get() then returns only after the blocker has ended.
    auto cancelling = std::async(std::launch::async, [&] { cache.cancelAll(); });
    while (!cache.isCancelled())
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms); // the loader is being stopped while its task still runs
    gate->set_value();
    cancelling.get();
    EXPECT_FALSE(loading.get());
    EXPECT_FALSE(produced.get());
    EXPECT_EQ(*cache.find(9), "kept");
    // After cancellation both get and request return without loading or leaving the key pending,
    // while the stored entry 9 and store from a Producer keep working.
    EXPECT_FALSE(cache.get(3, loaderOf(3, "three"))); // at once: nothing loads any more
    cache.request(3, loaderOf(3, "three"));
    EXPECT_FALSE(cache.isPending(3));
    producer->store(text("late"), 1); // store still works
    EXPECT_EQ(*cache.find(2), "late");
}

TEST_F(PreLoadCacheTest, ClearWaitsForQueuedLoadsAndEmptiesTheTable) {
    cache.store(1, text("one"), 1);
    cache.request(2, loaderOf(2, "two"));
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.used(), 0u);
    // The queued load of 2 ran, since loads is 1, yet size and used are both zero afterwards, so
    // clear waited for the load and then emptied the table, including the value it stored.
    EXPECT_EQ(loads, 1);
}

} // namespace
