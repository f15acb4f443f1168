/*
 * Tests the Sync primitives: a manual-reset Event, a periodic Timer whose waitable is auto reset
 * and carries a file descriptor, and a Semaphore with an optional maximum and a close that
 * releases waiters. Each wait takes a timeout, where 0 returns at once with the current state, and
 * a wait with no argument blocks until signalled.
 */
#include "core/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(SyncEvent, ManualResetStaysSignalledForEveryWaiter) {
    Sync::Event event;
    // An unset event reports false when waited with a zero timeout, rather than blocking.
    EXPECT_FALSE(event.wait(0));
    event.set();
    EXPECT_TRUE(event.wait(0));
    EXPECT_TRUE(event.wait(0));
    event.reset();
    EXPECT_FALSE(event.isSet());
}

// The three waiters may begin before or after set. Because the event is manual reset and stays
// set, all three are released either way.
TEST(SyncEvent, ReleasesWaitersOnOtherThreads) {
    Sync::Event event;
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            event.wait();
            ++released;
        });
    }
    event.set();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(released, 3);
}

TEST(SyncTimer, SignalsPeriodicallyUntilCleared) {
    Sync::Timer timer;
    EXPECT_FALSE(timer.wait(0)) << "a new timer is not running";
    timer.setInterval(5);
    // The generous bound keeps slow machines passing, and two successes in a row show that the
    // timer rearms itself.
    ASSERT_TRUE(timer.wait(30000));
    ASSERT_TRUE(timer.wait(30000)) << "periodic: signals again without being set again";
    timer.clear();
    EXPECT_FALSE(timer.wait(50)) << "a cleared timer is disarmed";
}

TEST(SyncTimer, WaitableIsAutoReset) {
    Sync::Timer timer;
    EXPECT_TRUE(timer.waitable().autoReset);
    EXPECT_GE(timer.waitable().fd, 0);
    Sync::Event event;
    EXPECT_FALSE(event.waitable().autoReset);
}

TEST(SyncSemaphore, WithoutMaximumThereIsNoBound) {
    Sync::Semaphore semaphore;
    // A maximum of 0 means no bound: 100 acquires all succeed, and releasing 3 afterwards leaves
    // available at 0.
    semaphore.setMax(0);
    EXPECT_FALSE(semaphore.bounded());
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(semaphore.acquire());
    semaphore.release(3);
    EXPECT_EQ(semaphore.available(), 0);
}

TEST(SyncSemaphore, CountsWithinItsMaximumAndIgnoresASecondSetMax) {
    Sync::Semaphore semaphore;
    semaphore.setMax(2);
    // The second setMax is ignored, so the maximum stays at 2.
    semaphore.setMax(5);
    EXPECT_EQ(semaphore.maximum(), 2);
    EXPECT_TRUE(semaphore.acquire());
    EXPECT_TRUE(semaphore.acquire());
    EXPECT_FALSE(semaphore.tryAcquire(0));
    // Releasing 5 from a count of 0 is capped at the maximum of 2.
    semaphore.release(5);
    EXPECT_EQ(semaphore.available(), 2) << "never above the maximum";
}

TEST(SyncSemaphore, WaiterGetsTheReleasedCountOrIsReleasedByClose) {
    Sync::Semaphore semaphore;
    semaphore.setMax(1);
    ASSERT_TRUE(semaphore.acquire());
    bool got = false;
    // The count is 0 here, so the waiter blocks until the release on the main thread.
    std::thread waiter([&] { got = semaphore.acquire(); });
    semaphore.release();
    waiter.join();
    EXPECT_TRUE(got);

    bool second = true;
    std::thread blocked([&] { second = semaphore.acquire(); });
    // close wakes the blocked acquire with false, and every acquire after it also fails.
    semaphore.close();
    blocked.join();
    EXPECT_FALSE(second);
    EXPECT_FALSE(semaphore.acquire()) << "closed for good";
}

} // namespace
