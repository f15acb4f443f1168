#pragma once
// Orders the thread sanitizer cannot see for itself: a descriptor that wakes a waiter, a queue inside
// a library that is not instrumented. What a thread did before sanitizerRelease(address) happens before
// what another thread does after a later sanitizerAcquire(address). Nothing outside sanitizer builds.

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace Platform {

inline void sanitizerRelease([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(address);
#endif
}

inline void sanitizerAcquire([[maybe_unused]] void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(address);
#endif
}

} // namespace Platform
