// What the recent-project list's file leaves out of the fuzz tree, answered neutrally: the thread
// timer of the automatic backup (never started here), the abnormal-end flag and the edit counter.
#include "core/timer.h"

#include <atomic>
#include <cstdint>

namespace System {

Timer::~Timer() = default;
void Timer::set(uint32_t, std::function<void()>) {}
void Timer::clear() {}

} // namespace System

namespace Core {
std::atomic<bool> abnormalEnd{false};
} // namespace Core

namespace Edit {
uint64_t editCounter = 0;
} // namespace Edit
