/*
 * Replaces the global operator new and delete forms with ones over malloc and free that bump
 * counters through thread-local pointers. An AllocationCounter points these at its own fields
 * while it lives, so only the thread that made it is counted. A nested counter takes the counts
 * from the outer one until it ends.
 */
#include "tests/support/allocation_counter.h"

#include <cstdlib>
#include <new>

namespace {

thread_local long* t_count = nullptr;
thread_local long* t_frees = nullptr;
thread_local long long* t_bytes = nullptr;

void* allocate(std::size_t size) {
    if (t_count)
        ++*t_count;
    if (t_bytes)
        *t_bytes += static_cast<long long>(size);
    // A zero-byte request asks malloc for one byte, so it still gets a distinct non-null block;
    // the count and bytes rise before malloc, also when it fails.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void release(void* p) {
    if (p && t_frees)
        ++*t_frees;
    std::free(p);
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace Test {

AllocationCounter::AllocationCounter() : previous_(t_count), previousFrees_(t_frees), previousBytes_(t_bytes) {
    t_count = &count_;
    t_frees = &frees_;
    t_bytes = &bytes_;
}
// Puts back the outer counter's pointers, so counters on one thread must end in the reverse order
// of their making.
AllocationCounter::~AllocationCounter() {
    t_count = previous_;
    t_frees = previousFrees_;
    t_bytes = previousBytes_;
}
long AllocationCounter::allocations() const { return count_; }
long AllocationCounter::frees() const { return frees_; }

} // namespace Test
