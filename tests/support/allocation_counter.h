#pragma once
// Counts the allocations the calling thread makes through operator new while an object lives: a
// reader that allocates once per key shows in the count, however fast the machine. The suites that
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

private:
    long* previous_;
    long count_ = 0;
};

} // namespace Test
