#pragma once
// What /proc/self/smaps says of the mapping that holds an address: whether it is advised for large
// pages and how much of it the kernel backs with them.

namespace Test {

struct Mapping {
    bool found = false;
    bool advised = false; // "hg" among its flags
    long hugeKb = 0;      // AnonHugePages
};

// The mapping of /proc/self/smaps holding address.
Mapping mappingOf(const void* address);

// Whether the kernel gives large pages to advised memory ("always" or "madvise").
bool largePagesOnAdvice();

} // namespace Test
