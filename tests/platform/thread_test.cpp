/*
 * Tests the platform's thread helpers: naming the calling thread, mapping priority numbers to nice
 * values and applying them, and loading shared libraries through Platform::Library. Tests that
 * change thread state do so on a fresh std::thread and read the result inside it, so the runner's
 * own thread keeps its name and niceness.
 */
#include "platform/system/thread.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(ThreadName, LongNamesAreCutToWhatTheSystemKeeps) {
    std::string seen;
    std::thread t([&] {
        // Linux keeps at most 15 characters of a thread name plus the terminator, so this
        // 23-character name comes back as its first 15.
        Platform::setCurrentThreadName("RenderObjectWorkerVideo");
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        seen = name;
    });
    t.join();
    EXPECT_EQ(seen, "RenderObjectWor");
}

TEST(ThreadPriority, NumbersMapToNiceValues) {
    struct Case {
        int priority;
        bool known;
        int nice;
    } cases[] = {{-15, true, 19}, {-2, true, 10}, {-1, true, 5}, {0, true, 0},
                 {1, true, -5},   {2, true, -10}, {15, true, -20}, {3, false, 0}, {-3, false, 0}};
    for (const auto& c : cases) {
        // 1234 lies outside the nice range, so a mapping that wrote nothing still fails; it is
        // compared only for known numbers, since unknown ones (3 and -3 here) just return false.
        int nice = 1234;
        EXPECT_EQ(Platform::niceForPriority(c.priority, nice), c.known) << c.priority;
        if (c.known) {
            EXPECT_EQ(nice, c.nice) << c.priority;
        }
    }
}

// A priority number is an absolute nice value, whatever niceness the process started with (tests
// may run under nice): "lowest" is nice 10. A process already nicer than that may not be allowed to
// go back up; the thread then keeps its niceness.
TEST(ThreadPriority, LoweringAppliesToTheCallingThreadOnly) {
    int before = getpriority(PRIO_PROCESS, 0);
    int inside = 0;
    bool ok = false;
    std::thread t([&] {
        ok = Platform::setCurrentThreadPriority(-2);
        errno = 0;
        // On Linux niceness is per thread, and PRIO_PROCESS with a thread id reads that one
        // thread.
        inside = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    });
    t.join();
    // Priority -2 maps to nice 10; a process already nicer than 10 may lack the right to lower its
    // niceness, so success is required only from 10 or below.
    if (before <= 10) {
        ASSERT_TRUE(ok);
    }
    EXPECT_EQ(inside, ok ? 10 : before);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), before);
}

TEST(ThreadPriority, UnknownNumberFailsWithoutChange) {
    errno = 0;
    EXPECT_FALSE(Platform::setCurrentThreadPriority(7));
    EXPECT_EQ(errno, EINVAL);
}

TEST(Library, OpensAndFindsSymbols) {
    Platform::Library math;
    ASSERT_TRUE(math.open("libm.so.6")) << math.errorText();
    auto cosine = reinterpret_cast<double (*)(double)>(math.symbol("cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(math.symbol("no_such_symbol_here"), nullptr);
    EXPECT_NE(math.errorText().find("no_such_symbol_here"), std::string::npos);
    Platform::Library moved = std::move(math);
    EXPECT_FALSE(math.isOpen());
    EXPECT_TRUE(moved.isOpen());
}

TEST(Library, MissingFileGivesItsReason) {
    Platform::Library missing;
    EXPECT_FALSE(missing.open("/nonexistent/libnothing.kvx2"));
    EXPECT_FALSE(missing.isOpen());
    EXPECT_NE(missing.errorText().find("libnothing.kvx2"), std::string::npos);
    EXPECT_EQ(missing.symbol("x"), nullptr);
}

} // namespace
