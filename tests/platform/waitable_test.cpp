/*
 * Exercises the eventfd and timerfd helpers with waitReadable, which returns 1 when the descriptor
 * is readable, 0 when the timeout passes and -1 on error; a timeout of 0 polls without blocking.
 * The Fd holder closes each descriptor when its test leaves scope.
 */
#include "platform/system/waitable.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

struct Fd {
    int fd;
    ~Fd() { Platform::closeFd(fd); }
};

TEST(EventFd, StaysSignalledUntilReset) {
    Fd event{Platform::createEventFd()};
    ASSERT_GE(event.fd, 0);
    EXPECT_EQ(Platform::waitReadable(event.fd, 0), 0);
    ASSERT_TRUE(Platform::setEventFd(event.fd));
    ASSERT_TRUE(Platform::setEventFd(event.fd));
    // Manual reset: every wait sees it until it is reset, however often it was set.
    EXPECT_EQ(Platform::waitReadable(event.fd, 0), 1);
    EXPECT_EQ(Platform::waitReadable(event.fd, 0), 1);
    ASSERT_TRUE(Platform::resetEventFd(event.fd));
    EXPECT_EQ(Platform::waitReadable(event.fd, 0), 0);
    // Resetting an unsignalled event is harmless.
    EXPECT_TRUE(Platform::resetEventFd(event.fd));
}

TEST(EventFd, WakesWaiterOnAnotherThread) {
    Fd event{Platform::createEventFd()};
    int result = -2;
    // 30000 bounds the wait, so a lost wake-up fails the test instead of hanging it; -2 matches
    // none of waitReadable's results.
    std::thread waiter([&] { result = Platform::waitReadable(event.fd, 30000); });
    ASSERT_TRUE(Platform::setEventFd(event.fd));
    waiter.join();
    EXPECT_EQ(result, 1);
}

TEST(TimerFd, FiresAndIsConsumedByTheWait) {
    Fd timer{Platform::createTimerFd()};
    ASSERT_GE(timer.fd, 0);
    EXPECT_EQ(Platform::waitReadable(timer.fd, 0), 0);
    ASSERT_TRUE(Platform::setTimerFd(timer.fd, 5));
    ASSERT_EQ(Platform::waitReadable(timer.fd, 30000), 1);
    EXPECT_TRUE(Platform::consumeTimerFd(timer.fd));
    // Periodic: it fires again without being set again.
    ASSERT_EQ(Platform::waitReadable(timer.fd, 30000), 1);
    EXPECT_TRUE(Platform::consumeTimerFd(timer.fd));
    ASSERT_TRUE(Platform::cancelTimerFd(timer.fd));
    // Once cancelled, no expiry is pending, so consuming reports false.
    EXPECT_FALSE(Platform::consumeTimerFd(timer.fd));
}

TEST(Waitable, ClosedDescriptorIsAnError) {
    int fd = Platform::createEventFd();
    Platform::closeFd(fd);
    EXPECT_EQ(Platform::waitReadable(fd, 0), -1);
}

} // namespace
