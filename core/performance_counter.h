#pragma once
// Measures the time between a start and a stop on the steady clock: the render workers log how long
// a frame took with it.
//
// Threads: one thread uses a counter at a time; no lock.

#include <cstdint>

namespace System {

class PerformanceCounter {
public:
    // Ticks of the steady clock now, and ticks per second.
    static int64_t now();
    static int64_t frequency();

    void start() { start_ = now(); }
    void stop() { stop_ = now(); }
    // (stop - start) x 1000 / frequency. When neither start nor stop was recorded it logs
    // "[PerformanceCounter] not started or stoped" and gives 0.
    double getElapsedMilliseconds() const;

private:
    int64_t start_ = 0;
    int64_t stop_ = 0;
};

} // namespace System
