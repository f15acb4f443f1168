// The row helpers: every part runs once, on the helpers and the asking thread, and a batch's wait
// returns only when its own parts have run, whoever else posts at the same time.

#include "media/row_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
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
            EXPECT_TRUE(threads.count(std::this_thread::get_id())) << "part 0 runs on the caller";
            EXPECT_EQ(threads.size(), size_t(std::min(count, helpers + 1)))
                << count << " parts on " << helpers << " helpers";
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
