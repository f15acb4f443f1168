/*
 * Tests the Win32-style message queue that runs on the Qt event loop. Posts and sends from any
 * thread run window procedures on the UI thread, and posts keep each sender's order. Messages
 * queued behind a Qt call reach a nested loop that call opens. Quit ends runMessageLoop with its
 * code, after which posts and sends fail without blocking, and destroying a window releases
 * waiting senders and drops its messages. Waitable descriptors and thread timers call back on the
 * UI thread, and registering either from another thread fails with EPERM. The fixture restarts the
 * queue before each test, since one test ends the loop, and the helper pumpUntil runs events until
 * a condition holds.
 */
#include "platform/window/message_loop.h"
#include "tests/support/ui_thread.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Platform::LPARAM;
using Platform::LRESULT;
using Platform::WPARAM;

class MessageLoopTest : public testing::Test {
protected:
    void SetUp() override {
        ::Test::ensureUiThread();
        Platform::restartMessageQueue();
        uiThread = std::this_thread::get_id();
    }
    // The thread that ran SetUp, which procedures and callbacks compare themselves against.
    std::thread::id uiThread;
};

// Runs work on a new thread and says whether it finished within the time-out; a thread that did
// not is left behind so the test reports instead of hanging.
bool finishesWithin(std::function<void()> work, int timeoutMs = 10000) {
    // The promise is shared with the detached thread so it stays alive even when this function
    // returns first on a time-out.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    // On a time-out the work keeps running on its detached thread; only the result is false.
    return future.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

TEST_F(MessageLoopTest, PostsFromManyThreadsRunOnTheUiThreadInEachSendersOrder) {
    std::mutex mutex;
    // Keyed by the sender's index, carried in wParam; each vector keeps arrival order.
    std::map<WPARAM, std::vector<LPARAM>> received;
    bool allOnUiThread = true;
    auto window = Platform::createWindow([&](Platform::WindowHandle, uint32_t message, WPARAM w, LPARAM l) -> LRESULT {
        std::lock_guard lock(mutex);
        if (message == Platform::WM_USER + 5)
            received[w].push_back(l);
        allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
        return 0;
    });
    // 4 senders x 200 posts = 800 messages in all.
    constexpr int Threads = 4, Each = 200;
    std::vector<std::thread> senders;
    for (int t = 0; t < Threads; ++t) {
        // t is copied so each thread posts its own index; i is its sequence number in lParam.
        senders.emplace_back([=] {
            for (int i = 0; i < Each; ++i)
                EXPECT_TRUE(Platform::postMessage(window, Platform::WM_USER + 5, t, i));
        });
    }
    ASSERT_TRUE(::Test::pumpUntil([&] {
        std::lock_guard lock(mutex);
        size_t total = 0;
        for (auto& [sender, values] : received)
            total += values.size();
        return total == Threads * Each;
    }));
    for (auto& s : senders)
        s.join();
    EXPECT_TRUE(allOnUiThread);
    for (int t = 0; t < Threads; ++t) {
        ASSERT_EQ(received[t].size(), static_cast<size_t>(Each));
        // Position i must hold lParam i, so no sender's posts were reordered.
        for (int i = 0; i < Each; ++i)
            EXPECT_EQ(received[t][i], i);
    }
    Platform::destroyWindow(window);
}

// A message queued while a Qt event waits in front of its wake (a queued call made before it),
// whose handler then runs a nested loop (a modal box opened from a queued call, a test body waiting
// for a frame): the messages posted during that loop reach it, the first one with them, instead of
// all waiting until the handler returns.
TEST_F(MessageLoopTest, MessagesQueuedBehindAQueuedCallReachItsNestedLoop) {
    std::atomic<int> seen{0};
    auto window = Platform::createWindow([&](Platform::WindowHandle, uint32_t message, WPARAM, LPARAM) -> LRESULT {
        if (message == Platform::WM_USER + 6)
            ++seen;
        return 0;
    });
    // Draining pending events first makes the queued call below the first thing waiting.
    QCoreApplication::processEvents();
    bool reached = false, ran = false;
    int inLoop = 0;
    // Queued before the post below, so this call's event sits ahead of that message's wake.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            // A second post from another thread while the handler runs; the join makes sure it is
            // queued before the nested pump.
            std::thread([window] { Platform::postMessage(window, Platform::WM_USER + 6, 0, 0); }).join();
            // Both messages, the one queued before this call and the one just posted, must arrive
            // inside this nested loop.
            reached = ::Test::pumpUntil([&] { return seen.load() == 2; }, 5000);
            inLoop = seen.load();
            ran = true;
        },
        Qt::QueuedConnection);
    ASSERT_TRUE(Platform::postMessage(window, Platform::WM_USER + 6, 0, 0));
    ASSERT_TRUE(::Test::pumpUntil([&] { return ran; }, 20000));
    EXPECT_TRUE(reached) << inLoop << " messages in the nested loop";
    EXPECT_EQ(seen.load(), 2);
    Platform::destroyWindow(window);
}

TEST_F(MessageLoopTest, SendWaitsUntilTheUiThreadRanItAndReturnsItsResult) {
    std::atomic<bool> ran{false};
    auto window = Platform::createWindow([&](Platform::WindowHandle, uint32_t, WPARAM w, LPARAM l) -> LRESULT {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        ran = true;
        // With w = 4 and l = 2 this returns 4 x 10 + 2 = 42.
        return static_cast<LRESULT>(w) * 10 + l;
    });
    std::atomic<bool> done{false};
    bool ranBeforeReturn = false, delivered = false;
    LRESULT result = 0;
    // The sender blocks in sendMessage until the UI thread pumps below.
    std::thread sender([&] {
        delivered = Platform::sendMessage(window, Platform::WM_USER, 4, 2, &result);
        // Read after the send returns, so true shows the procedure had finished first.
        ranBeforeReturn = ran;
        done = true;
    });
    ASSERT_TRUE(::Test::pumpUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_EQ(result, 42);
    Platform::destroyWindow(window);
}

TEST_F(MessageLoopTest, SendOnTheUiThreadRunsAtOnce) {
    int calls = 0;
    auto window = Platform::createWindow([&](Platform::WindowHandle, uint32_t, WPARAM, LPARAM) -> LRESULT {
        return ++calls;
    });
    LRESULT result = 0;
    // On the UI thread the procedure is called directly, so the result is there without pumping.
    EXPECT_TRUE(Platform::sendMessage(window, Platform::WM_USER, 0, 0, &result));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(result, 1);
    Platform::destroyWindow(window);
}

TEST_F(MessageLoopTest, QuitEndsTheLoopWithItsCodeAndLaterSendsFailWithoutBlocking) {
    auto window = Platform::createWindow([](Platform::WindowHandle, uint32_t, WPARAM, LPARAM) -> LRESULT { return 1; });
    Platform::setMainWindow(window);
    bool laterMessageRan = false;
    auto other = Platform::createWindow([&](Platform::WindowHandle, uint32_t, WPARAM, LPARAM) -> LRESULT {
        laterMessageRan = true;
        return 0;
    });
    // Quit is queued ahead of the other post, so the loop ends with 3 before reaching that
    // message.
    Platform::postQuitMessage(3);
    Platform::postMessage(other, Platform::WM_USER, 0, 0);
    EXPECT_EQ(Platform::runMessageLoop(), 3);
    EXPECT_TRUE(Platform::messageLoopEnded());
    EXPECT_FALSE(laterMessageRan) << "nothing is dispatched after WM_QUIT";

    EXPECT_FALSE(Platform::postMessage(window, Platform::WM_USER, 0, 0));
    bool delivered = true;
    // The send runs under finishesWithin so a send that blocks fails the test instead of hanging
    // it.
    ASSERT_TRUE(finishesWithin([&] { delivered = Platform::sendMessage(window, Platform::WM_USER, 0, 0); }));
    EXPECT_FALSE(delivered);
}

TEST_F(MessageLoopTest, SenderWaitingWhenTheLoopEndsIsReleasedWithFailure) {
    auto target = Platform::createWindow([](Platform::WindowHandle, uint32_t, WPARAM, LPARAM) -> LRESULT { return 1; });
    std::promise<bool> sendResult;
    std::thread sender;
    // The first message starts a sender, waits until its message is queued, then fails: the
    // escaping exception ends the loop with the send still waiting.
    auto starter = Platform::createWindow([&](Platform::WindowHandle, uint32_t, WPARAM, LPARAM) -> LRESULT {
        // The sender blocks on the target window, which the loop never reaches before the throw.
        sender = std::thread([&] { sendResult.set_value(Platform::sendMessage(target, Platform::WM_USER, 0, 0)); });
        // Waiting until the send is queued makes sure it is pending when the exception ends the
        // loop.
        EXPECT_TRUE(::Test::waitUntil([] { return Platform::queuedMessageCount() >= 1; }));
        throw std::runtime_error("procedure failed");
    });
    ASSERT_TRUE(Platform::postMessage(starter, Platform::WM_USER, 0, 0));
    EXPECT_THROW(
        {
            try {
                Platform::runMessageLoop();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "procedure failed");
                // Rethrown after the message check so EXPECT_THROW still sees the exception type.
                throw;
            }
        },
        std::runtime_error);
    auto future = sendResult.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The released sender gets false, not a result.
    EXPECT_FALSE(future.get());
    sender.join();
}

TEST_F(MessageLoopTest, DestroyedWindowReleasesItsSendersAndDropsItsMessages) {
    int calls = 0;
    std::vector<uint32_t> messages;
    auto window = Platform::createWindow([&](Platform::WindowHandle, uint32_t message, WPARAM, LPARAM) -> LRESULT {
        messages.push_back(message);
        ++calls;
        return 0;
    });
    ASSERT_TRUE(Platform::postMessage(window, Platform::WM_USER, 0, 0));
    std::promise<bool> sendResult;
    std::thread sender([&] { sendResult.set_value(Platform::sendMessage(window, Platform::WM_USER, 1, 0)); });
    // Two queued: the post above and the pending send.
    ASSERT_TRUE(::Test::waitUntil([] { return Platform::queuedMessageCount() >= 2; }));
    Platform::destroyWindow(window);
    auto future = sendResult.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(future.get());
    sender.join();
    EXPECT_FALSE(Platform::isWindow(window));
    EXPECT_FALSE(Platform::postMessage(window, Platform::WM_USER, 0, 0));
    // Only WM_DESTROY reached the procedure; the queued post finds no window.
    bool sentinel = false;
    // Posting to a fresh window and pumping until it runs shows the queue has moved past the
    // destroyed window's messages.
    auto other = Platform::createWindow([&](Platform::WindowHandle, uint32_t, WPARAM, LPARAM) -> LRESULT {
        sentinel = true;
        return 0;
    });
    Platform::postMessage(other, Platform::WM_USER, 0, 0);
    ASSERT_TRUE(::Test::pumpUntil([&] { return sentinel; }));
    EXPECT_EQ(messages, std::vector<uint32_t>{Platform::WM_DESTROY});
    Platform::destroyWindow(other);
}

TEST_F(MessageLoopTest, SignalledHandleRunsItsCallbackOnTheUiThread) {
    int event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    ASSERT_GE(event, 0);
    int calls = 0;
    bool onUi = false;
    // With the flag false the loop leaves the eventfd counter alone, so the callback reads it;
    // otherwise the descriptor would stay readable.
    auto id = Platform::registerWaitable({event, false}, [&] {
        ++calls;
        onUi = std::this_thread::get_id() == uiThread;
        uint64_t value;
        ASSERT_EQ(read(event, &value, sizeof(value)), static_cast<ssize_t>(sizeof(value)));
    });
    // Zero is the failure value, as the off-thread test shows.
    ASSERT_NE(id, 0u);
    std::thread setter([&] {
        uint64_t one = 1;
        EXPECT_EQ(write(event, &one, sizeof(one)), static_cast<ssize_t>(sizeof(one)));
    });
    setter.join();
    ASSERT_TRUE(::Test::pumpUntil([&] { return calls == 1; }));
    EXPECT_TRUE(onUi);
    Platform::unregisterWaitable(id);
    close(event);
}

TEST_F(MessageLoopTest, AutoResetHandleIsConsumedAndMayUnregisterItself) {
    int timer = Platform::createTimerFd();
    ASSERT_GE(timer, 0);
    int calls = 0;
    uint64_t id = 0;
    // The callback captures id by reference, so it sees the value stored once registerWaitable
    // returns.
    id = Platform::registerWaitable({timer, true}, [&] {
        if (++calls == 3)
            Platform::unregisterWaitable(id);
    });
    ASSERT_TRUE(Platform::setTimerFd(timer, 2));
    ASSERT_TRUE(::Test::pumpUntil([&] { return calls >= 3; }));
    // Exactly three: after the callback unregisters itself, no fourth call arrives.
    EXPECT_EQ(calls, 3);
    Platform::closeFd(timer);
}

TEST_F(MessageLoopTest, RegisteringOffTheUiThreadFails) {
    // Starts non-zero so a failing call is seen to write 0.
    uint64_t id = 1;
    int error = 0;
    std::thread([&] {
        id = Platform::registerWaitable({0, false}, [] {});
        // errno is read at once on the same thread, since each thread has its own.
        error = errno;
    }).join();
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(error, EPERM);
}

// setTimer takes a plain function that cannot capture, so its state is in atomics at namespace
// scope.
std::atomic<int> timerCalls{0};
std::atomic<uintptr_t> lastTimerId{0};
void countTimer(uintptr_t id) {
    ++timerCalls;
    lastTimerId = id;
}

TEST_F(MessageLoopTest, ThreadTimersFireThroughTheQueueUntilKilled) {
    timerCalls = 0;
    // Id 0 asks for a new timer.
    uintptr_t id = Platform::setTimer(0, 1, countTimer);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(::Test::pumpUntil([] { return timerCalls >= 2; }));
    EXPECT_EQ(lastTimerId, id);
    // Restarting keeps the id.
    EXPECT_EQ(Platform::setTimer(id, 5, countTimer), id);
    EXPECT_TRUE(Platform::killTimer(id));
    // A second kill of the same id finds no timer.
    EXPECT_FALSE(Platform::killTimer(id));
    uintptr_t second = Platform::setTimer(0, 1, countTimer);
    EXPECT_NE(second, id) << "ids are not reused";
    EXPECT_TRUE(Platform::killTimer(second));
}

TEST_F(MessageLoopTest, ThreadTimersBelongToTheUiThread) {
    uintptr_t id = 1;
    int error = 0;
    std::thread([&] {
        id = Platform::setTimer(0, 10, countTimer);
        error = errno;
    }).join();
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(error, EPERM);
}

TEST_F(MessageLoopTest, WindowEnabledStateAndMainWindow) {
    auto window = Platform::createWindow([](Platform::WindowHandle, uint32_t, WPARAM, LPARAM) -> LRESULT { return 0; });
    EXPECT_TRUE(Platform::isWindowEnabled(window));
    Platform::enableWindow(window, false);
    EXPECT_FALSE(Platform::isWindowEnabled(window));
    Platform::setMainWindow(window);
    EXPECT_EQ(Platform::mainWindow(), window);
    Platform::destroyWindow(window);
    EXPECT_EQ(Platform::mainWindow(), 0u) << "a destroyed main window is no owner any more";
    EXPECT_FALSE(Platform::isWindowEnabled(window));
}

} // namespace
