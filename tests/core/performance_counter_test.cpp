// The counter behind the render time log lines.

#include "core/performance_counter.h"
#include "tests/support/ui_thread.h"

#include <gtest/gtest.h>

#include <thread>

// The 19 ms floor leaves one millisecond of slack under the 20 ms sleep, and the 5000 ms ceiling
// only rejects a wildly wrong reading on a busy machine.
TEST(PerformanceCounter, MeasuresTheTimeBetweenStartAndStop) {
    System::PerformanceCounter counter;
    counter.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    counter.stop();
    const double ms = counter.getElapsedMilliseconds();
    EXPECT_GE(ms, 19.0);
    EXPECT_LT(ms, 5000.0);
}

// A counter that was never started reads 0.0 and writes exactly one log line, which the recorder
// catches because it is created before the counter.
TEST(PerformanceCounter, ANeverStartedCounterLogsAndGivesZero) {
    ::Test::LogRecorder recorder;
    System::PerformanceCounter counter;
    EXPECT_EQ(counter.getElapsedMilliseconds(), 0.0);
    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "[PerformanceCounter] not started or stoped");
}
