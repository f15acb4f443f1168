/*
 * Tests System::Timer, whose set arms a system timer for a callable that the UI message loop later
 * runs, and Sync::Timer, a waitable timer that the loop watches. SetUp makes sure a UI thread
 * exists and restarts the message queue, so no message left by an earlier test reaches this one.
 * Tests drive the loop with pumpUntil, and use flushQueue to make sure everything queued before a
 * point has been dispatched. Calling timerProc directly with the id of a cleared or destroyed
 * timer shows that such an id runs nothing.
 */
#include "core/exception.h"
#include "core/sync.h"
#include "core/timer.h"
#include "platform/window/message_loop.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

namespace {

class TimerTest : public testing::Test {
protected:
    void SetUp() override {
        ::Test::ensureUiThread();
        // Restarting drops timer messages that an earlier test left queued, so every count here
        // starts from zero.
        Platform::restartMessageQueue();
    }
    // Posts a marker behind everything queued so far and runs the UI thread until it ran.
    void flushQueue() {
        bool ran = false;
        // The procedure captures ran by reference, so the window is destroyed below, before ran
        // leaves scope.
        auto window = Platform::createWindow([&](Platform::WindowHandle, uint32_t, Platform::WPARAM, Platform::LPARAM) -> Platform::LRESULT {
            ran = true;
            return 0;
        });
        ASSERT_TRUE(Platform::postMessage(window, Platform::WM_USER, 0, 0));
        ASSERT_TRUE(::Test::pumpUntil([&] { return ran; }));
        Platform::destroyWindow(window);
    }
};

TEST_F(TimerTest, RunsItsCallableRepeatedlyOnTheUiThread) {
    System::Timer timer;
    int calls = 0;
    bool onUi = true;
    auto ui = std::this_thread::get_id();
    // An interval of 1 lets the loop see several expiries quickly. onUi stays true only if every
    // call ran on the thread that called set.
    timer.set(1, [&] {
        ++calls;
        onUi = onUi && std::this_thread::get_id() == ui;
    });
    EXPECT_TRUE(timer.isRunning());
    // pumpUntil runs the loop on this thread, and that is where the expiries are dispatched.
    ASSERT_TRUE(::Test::pumpUntil([&] { return calls >= 3; }));
    EXPECT_TRUE(onUi);
    timer.clear();
    EXPECT_FALSE(timer.isRunning());
    EXPECT_EQ(timer.id(), 0u);
}

TEST_F(TimerTest, SettingARunningTimerAgainRunsOnlyTheNewCallable) {
    System::Timer timer;
    int first = 0, second = 0;
    timer.set(1, [&] { ++first; });
    uintptr_t id = timer.id();
    // No message is pumped between the two set calls. Any expiry of the first one maps to the same
    // id and so reaches only the new callable, which is why first stays 0.
    timer.set(1, [&] { ++second; });
    EXPECT_EQ(timer.id(), id) << "the running timer is restarted, not replaced";
    ASSERT_TRUE(::Test::pumpUntil([&] { return second >= 2; }));
    EXPECT_EQ(first, 0);
}

TEST_F(TimerTest, ClearOnATimerThatNeverRanDoesNothing) {
    System::Timer timer;
    EXPECT_NO_THROW(timer.clear());
    EXPECT_FALSE(timer.isRunning());
}

TEST_F(TimerTest, TimerMessageQueuedBeforeClearRunsNothing) {
    System::Timer timer;
    int calls = 0;
    // An interval of 60000 keeps the real expiry from arriving during the test, so only the posted
    // message can reach timerProc.
    timer.set(60000, [&] { ++calls; });
    uintptr_t id = timer.id();
    // The message the system would have queued for the expiry, still waiting when clear runs.
    ASSERT_TRUE(Platform::postMessage(0, Platform::WM_TIMER, id, reinterpret_cast<Platform::LPARAM>(&System::Timer::timerProc)));
    timer.clear();
    flushQueue();
    EXPECT_EQ(calls, 0);
    // A direct call with the cleared id finds no callable.
    System::Timer::timerProc(id);
    EXPECT_EQ(calls, 0);
}

TEST_F(TimerTest, CallableMayClearItsOwnTimerWhileRunning) {
    auto timer = std::make_unique<System::Timer>();
    int calls = 0;
    std::string seen;
    auto text = std::make_shared<std::string>("still alive");
    // text is captured by value, so the string lives only as long as some copy of the callable
    // does.
    timer->set(1, [&, text] {
        ++calls;
        timer->clear();        // destroys the map's copy of this callable
        seen = *text;          // the running callable must still be intact
    });
    ASSERT_TRUE(::Test::pumpUntil([&] { return calls >= 1; }));
    // Dispatches any expiry queued before clear took effect, so calls == 1 shows the callable did
    // not run again.
    flushQueue();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "still alive");
    EXPECT_FALSE(timer->isRunning());
}

TEST_F(TimerTest, DestroyingARunningTimerStopsIt) {
    int calls = 0;
    uintptr_t id;
    {
        System::Timer timer;
        timer.set(60000, [&] { ++calls; });
        id = timer.id();
    }
    // killTimer fails for an id that has no system timer, which shows the destructor already
    // killed it.
    EXPECT_FALSE(Platform::killTimer(id)) << "the system timer is gone";
    System::Timer::timerProc(id);
    EXPECT_EQ(calls, 0);
}

TEST_F(TimerTest, SettingOffTheUiThreadFailsWithTheSystemCallsName) {
    ::Test::LogRecorder log;
    std::string text;
    bool threw = false;
    std::thread([&] {
        System::Timer timer;
        try {
            timer.set(10, [] {});
        } catch (const System::Exception& e) {
            threw = true;
            text = e.what();
        }
        EXPECT_FALSE(timer.isRunning());
    }).join();
    ASSERT_TRUE(threw);
    // rfind with position 0 returns 0 only when the text starts with the system call's name.
    EXPECT_EQ(text.rfind("SetTimer() failed.", 0), 0u) << text;
    EXPECT_NE(text.find("[Place]\nSystem::Timer::set()"), std::string::npos) << text;
}

TEST_F(TimerTest, WaitableTimerRunsItsCallbackThroughTheLoop) {
    Sync::Timer timer;
    int ticks = 0;
    // An id of 0 would mean the loop refused the waitable.
    auto id = Platform::registerWaitable(timer.waitable(), [&] { ++ticks; });
    ASSERT_NE(id, 0u);
    timer.setInterval(2);
    ASSERT_TRUE(::Test::pumpUntil([&] { return ticks >= 3; }));
    timer.clear();
    Platform::unregisterWaitable(id);
}

} // namespace
