// The row helpers: every part runs once, on the helpers and the asking thread, and a batch's wait
// returns only when its own parts have run, whoever else posts at the same time.

#include "media/row_workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Media::RowWorkers;

namespace {

// Work long enough that a helper is still busy when the caller finishes its own part.
uint64_t spin(unsigned n) {
    volatile uint64_t x = n;
    for (unsigned i = 0; i < 200000; ++i)
        x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x;
}

} // namespace

TEST(RowWorkers, RunCallsEveryPartOnceOnTheHelpersAndTheCaller) {
    for (const unsigned helpers : {0u, 1u, 3u}) {
        RowWorkers workers(helpers);
        ASSERT_EQ(workers.helpers(), helpers);
        for (const unsigned count : {1u, 2u, 7u, 16u}) {
            std::vector<std::atomic<int>> calls(count);
            std::mutex mutex;
            std::set<std::thread::id> threads;
            workers.run(count, [&](unsigned i) {
                spin(i);
                {
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                calls[i].fetch_add(1);
            });
            // Every part has run by the time run returns, each once.
            for (unsigned i = 0; i < count; ++i)
                EXPECT_EQ(calls[i].load(), 1) << "part " << i << " of " << count << " with " << helpers << " helpers";
            // The caller and the helpers take the parts as each is free: never more threads than
            // parts or than the helpers and the caller.
            EXPECT_LE(threads.size(), size_t(std::min(count, helpers + 1)))
                << count << " parts on " << helpers << " helpers";
            if (helpers == 0) {
                EXPECT_TRUE(threads.count(std::this_thread::get_id())) << "without helpers the caller runs them";
            }
        }
    }
}

TEST(RowWorkers, EachBatchWaitsForItsOwnPartsWhileOthersPost) {
    RowWorkers workers(3);
    constexpr int Askers = 4, Parts = 24;
    std::atomic<int> unfinished{0};
    std::vector<std::thread> askers;
    for (int a = 0; a < Askers; ++a)
        askers.emplace_back([&] {
            std::vector<std::atomic<int>> done(Parts);
            {
                RowWorkers::Batch batch(workers);
                for (int i = 0; i < Parts; ++i)
                    batch.post([&done, i] {
                        spin(unsigned(i));
                        done[size_t(i)].store(1);
                    });
                batch.wait();
                for (const auto& d : done)
                    unfinished += d.load() == 0;
                // Posting again after a wait: the batch counts anew.
                batch.post([&done] { done[0].store(2); });
            } // the destructor waits for the last part
            unfinished += done[0].load() != 2;
        });
    for (auto& asker : askers)
        asker.join();
    EXPECT_EQ(unfinished.load(), 0);
}

TEST(RowWorkers, APartThatThrowsStillLetsTheBatchEnd) {
    RowWorkers workers(2);
    std::atomic<int> ran{0};
    RowWorkers::Batch batch(workers);
    batch.post([] { throw std::runtime_error("row part failed"); });
    batch.post([&ran] { ran += 1; });
    batch.wait();
    EXPECT_EQ(ran.load(), 1);
}

// A helper that has no core (here: one held by another batch's part) must not hold a run or a
// batch: the caller and the other helpers take its parts, and the helper, when it comes to its
// turn, finds none left and touches nothing of the finished work.
TEST(RowWorkers, AHelperThatCannotStartHoldsNothing) {
    enum class Way { Run, Batch };
    for (const Way way : {Way::Run, Way::Batch})
        for (const unsigned helpers : {1u, 3u}) {
            RowWorkers workers(helpers);
            std::mutex mutex;
            std::condition_variable changed;
            bool released = false;
            unsigned started = 0, gaveUp = 0;
            // Every helper held: each gets a part that waits until released (or gives up after a
            // long while, so that a failing run ends instead of hanging).
            RowWorkers::Batch blockers(workers);
            for (unsigned h = 0; h < helpers; ++h)
                blockers.post([&] {
                    std::unique_lock lock(mutex);
                    ++started;
                    changed.notify_all();
                    if (!changed.wait_for(lock, std::chrono::seconds(5), [&] { return released; }))
                        ++gaveUp;
                });
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return started == helpers; });
            }
            constexpr unsigned Count = 16;
            auto calls = std::make_shared<std::vector<std::atomic<int>>>(Count);
            if (way == Way::Run) {
                workers.run(Count, [calls](unsigned i) { (*calls)[i].fetch_add(1); });
            } else {
                RowWorkers::Batch batch(workers);
                for (unsigned i = 0; i < Count; ++i)
                    batch.post([calls, i] { (*calls)[i].fetch_add(1); });
                batch.wait();
            }
            {
                std::lock_guard lock(mutex);
                released = true;
            }
            changed.notify_all();
            // Wait on the blockers by hand: the batch's own wait would run nothing (all taken).
            blockers.wait();
            // A barrier through every helper (each of its parts waits until all are in one, so no
            // helper passes it before its earlier turns ran): the held helpers' turns of the finished
            // work have come by then.
            {
                std::atomic<unsigned> entered{0};
                RowWorkers::Batch after(workers);
                for (unsigned h = 0; h < helpers; ++h)
                    after.post([&] {
                        entered += 1;
                        std::unique_lock lock(mutex);
                        changed.notify_all();
                        changed.wait_for(lock, std::chrono::seconds(5), [&] { return entered == helpers; });
                    });
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::seconds(5), [&] { return entered == helpers; });
            }
            const char* name = way == Way::Run ? "run" : "batch";
            EXPECT_EQ(gaveUp, 0u) << name << ", " << helpers << " helpers: it waited for the held helpers";
            for (unsigned i = 0; i < Count; ++i)
                EXPECT_EQ((*calls)[i].load(), 1) << name << ", part " << i << " with " << helpers << " helpers";
        }
}

TEST(RowWorkers, APartsExceptionComesBackAfterEveryPartRan) {
    RowWorkers workers(3);
    constexpr unsigned Count = 12;
    std::vector<std::atomic<int>> calls(Count);
    bool thrown = false;
    try {
        // Every part throws once it has counted: whichever thread takes a part, its exception must
        // not end the run before the parts the others took.
        workers.run(Count, [&](unsigned i) {
            spin(i);
            calls[i].fetch_add(1);
            throw std::runtime_error("part failed");
        });
    } catch (const std::runtime_error&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    for (unsigned i = 0; i < Count; ++i)
        EXPECT_EQ(calls[i].load(), 1) << "part " << i;
}

// A run asked for behind the others (work prepared ahead for a coming frame) lets what was queued to
// a helper since go first: between two of its parts the helper takes the current frame's parts, a
// batch's or a run's, before the next of its own.
TEST(RowWorkers, ARunBehindTheOthersLetsTheirPartsGoFirst) {
    for (const bool batch : {true, false}) {
        RowWorkers workers(1);
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> order;
        unsigned held = 0;
        bool aheadPosted = false, releaseHelper = false, releaseCaller = false, gaveUp = false;
        auto waitFor = [&](std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready) {
            if (!changed.wait_for(lock, std::chrono::seconds(5), ready))
                gaveUp = true;
        };
        std::thread::id behindCaller;
        std::thread behind([&] {
            behindCaller = std::this_thread::get_id();
            RowWorkers::Behind scope;
            // The first two parts are held, one on each thread (a thread holds one at a time).
            workers.run(3, [&](unsigned i) {
                std::unique_lock lock(mutex);
                order.push_back("behind " + std::to_string(i));
                changed.notify_all();
                if (order.size() > 2)
                    return;
                ++held;
                const bool onCaller = std::this_thread::get_id() == behindCaller;
                waitFor(lock, [&] { return onCaller ? releaseCaller : releaseHelper; });
            });
        });
        {
            std::unique_lock lock(mutex);
            waitFor(lock, [&] { return held == 2; });
        }
        auto aheadPart = [&] {
            std::lock_guard lock(mutex);
            order.push_back(std::this_thread::get_id() == behindCaller ? "ahead on the caller" : "ahead");
            changed.notify_all();
        };
        RowWorkers::Batch parts(workers);
        std::thread ahead;
        if (batch) {
            parts.post(aheadPart);
            std::lock_guard lock(mutex);
            aheadPosted = true;
        } else {
            // The run's caller takes its own part once the helper's turn is queued, and holds it
            // until the helper has taken the other.
            ahead = std::thread([&] {
                const auto caller = std::this_thread::get_id();
                workers.run(2, [&](unsigned) {
                    if (std::this_thread::get_id() != caller) {
                        aheadPart();
                        return;
                    }
                    std::unique_lock lock(mutex);
                    aheadPosted = true;
                    changed.notify_all();
                    waitFor(lock, [&] { return std::count(order.begin(), order.end(), "ahead") == 1; });
                });
            });
        }
        {
            std::unique_lock lock(mutex);
            waitFor(lock, [&] { return aheadPosted; });
            releaseHelper = true;
            changed.notify_all();
            waitFor(lock, [&] { return order.size() == 4; });
            releaseCaller = true;
            changed.notify_all();
        }
        behind.join();
        if (ahead.joinable())
            ahead.join();
        parts.wait();
        const char* name = batch ? "a batch" : "a run";
        EXPECT_FALSE(gaveUp) << name;
        ASSERT_EQ(order.size(), 4u) << name;
        // Whichever thread took which of the held parts, the helper's next part comes after the
        // other work queued to it.
        EXPECT_EQ(order[2], "ahead") << name;
        EXPECT_EQ(order[3], "behind 2") << name;
    }
}
