#pragma once
// Counts the bytes the calling thread reads from files through read() while an object lives: a check
// that reads a whole file where its head would do shows in the count, however fast the machine. The
// suites that use it compile read_counter.cpp into their executable, whose read then stands in for
// the C library's (other threads read as before, uncounted).

namespace Test {

class ReadCounter {
public:
    ReadCounter();
    ~ReadCounter();
    ReadCounter(const ReadCounter&) = delete;
    ReadCounter& operator=(const ReadCounter&) = delete;

    // Bytes this thread read since the object was made.
    long long bytes() const { return bytes_; }

private:
    long long* previous_;
    long long bytes_ = 0;
};

} // namespace Test
