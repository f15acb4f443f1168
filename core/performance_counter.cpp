/*
 * Counts steady-clock time in nanoseconds, so frequency() is 1e9 ticks per second and elapsed
 * milliseconds come from scaling the tick difference.
 */
#include "core/performance_counter.h"

#include "core/log.h"

#include <chrono>

namespace System {

int64_t PerformanceCounter::now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t PerformanceCounter::frequency() { return 1000000000; }

double PerformanceCounter::getElapsedMilliseconds() const {
    if (start_ == 0 && stop_ == 0) {
        Log::warn("System::PerformanceCounter::getElapsedMilliseconds", "[PerformanceCounter] not started or stoped");
        return 0.0;
    }
    // Example: start 2,000,000 and stop 7,000,000 give 5,000,000 × 1000 / 1,000,000,000 = 5 ms.
    return static_cast<double>(stop_ - start_) * 1000.0 / static_cast<double>(frequency());
}

} // namespace System
