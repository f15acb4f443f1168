#pragma once
// Counts the allocations the calling thread makes through operator new, and the blocks it gives
// back through operator delete, while an object lives: a reader that allocates once per key shows in
// the count, however fast the machine. The suites that
// use it compile allocation_counter.cpp into their executable, whose operator new then stands in for
// the C++ library's.

namespace Test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Allocations of this thread since the object was made.
    long allocations() const;
    // Blocks this thread freed since the object was made (whoever allocated them).
    long frees() const;
    // Bytes this thread's allocations asked for since the object was made (nothing given back counts).
    long long bytes() const { return bytes_; }

private:
    long* previous_;
    long* previousFrees_;
    long long* previousBytes_;
    long count_ = 0;
    long frees_ = 0;
    long long bytes_ = 0;
};

} // namespace Test
