// The calls kept for a moment (device up, device thread started): order, cancelling, and a cancel
// racing the moment.

#include "media/deferred_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(DeferredCalls, KeptCallsRunInOrderOnceAndLaterOnesAtOnce) {
    Media::DeferredCalls calls;
    std::vector<int> ran;
    calls.add([&] { ran.push_back(1); });
    const uint64_t second = calls.add([&] { ran.push_back(2); });
    calls.add([&] { ran.push_back(3); });
    EXPECT_EQ(calls.add([&] { ran.push_back(9); }, false), 0u);  // not kept: ran at once
    calls.cancel(second);
    EXPECT_EQ(ran, (std::vector<int>{9}));
    calls.runAll();
    EXPECT_EQ(ran, (std::vector<int>{9, 1, 3}));
    EXPECT_EQ(calls.add([&] { ran.push_back(4); }), 0u);
    calls.runAll();
    EXPECT_EQ(ran, (std::vector<int>{9, 1, 3, 4}));
}

// A call may cancel a later one, and cancel itself, without waiting on itself.
TEST(DeferredCalls, ACallCancelsOthersAndItselfFromInside) {
    Media::DeferredCalls calls;
    std::vector<int> ran;
    uint64_t first = 0, later = 0;
    first = calls.add([&] {
        ran.push_back(1);
        calls.cancel(later);
        calls.cancel(first);
    });
    later = calls.add([&] { ran.push_back(2); });
    calls.runAll();
    EXPECT_EQ(ran, (std::vector<int>{1}));
}

// The owner of a call frees what it uses once cancel returns: a cancel made while the call runs on
// the moment's thread must come back only after the call has ended.
TEST(DeferredCalls, CancelWaitsForTheCallRunningOnAnotherThread) {
    Media::DeferredCalls calls;
    std::promise<void> started, release;
    std::atomic<bool> ended{false};
    const uint64_t id = calls.add([&] {
        started.set_value();
        release.get_future().wait();
        ended = true;
    });
    std::thread moment([&] { calls.runAll(); });
    started.get_future().wait();
    std::atomic<bool> cancelled{false};
    bool endedAtCancel = false;
    std::thread owner([&] {
        calls.cancel(id);
        endedAtCancel = ended;
        cancelled = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(cancelled) << "cancel came back while the call was still running";
    release.set_value();
    owner.join();
    moment.join();
    EXPECT_TRUE(endedAtCancel);
}

// A call that throws still counts as ended, so a later cancel does not wait for ever.
TEST(DeferredCalls, AThrowingCallEndsAndTheRestStillRunLater) {
    Media::DeferredCalls calls;
    int ran = 0;
    const uint64_t id = calls.add([] { throw std::runtime_error("failed"); });
    calls.add([&] { ++ran; });
    EXPECT_THROW(calls.runAll(), std::runtime_error);
    std::thread other([&] { calls.cancel(id); });
    other.join();
    calls.runAll();
    EXPECT_EQ(ran, 1);
}

} // namespace
