#pragma once
// Counts the seeks and the opens this process makes on files while an object lives: a reader that
// seeks once per small record, or opens its file again to seek, shows in the count, however fast the
// machine. The suites that use it compile seek_counter.cpp into their executable, whose lseek and
// open then stand in for the C library's.

namespace Test {

class SeekCounter {
public:
    SeekCounter();
    ~SeekCounter();
    SeekCounter(const SeekCounter&) = delete;
    SeekCounter& operator=(const SeekCounter&) = delete;

    // Seeks since the object was made.
    long seeks() const;
    // Files opened since the object was made.
    long opens() const;
};

} // namespace Test
