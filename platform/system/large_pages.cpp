/*
 * Maps anonymous memory that starts on a 2 MB boundary and sizes it so large pages pay off:
 * largePageLength picks the length, and mapLargePages maps extra, trims both ends to the boundary
 * and advises huge pages.
 */
#include "platform/system/large_pages.h"

#include <sys/mman.h>

namespace Platform {

namespace {

constexpr size_t SmallPageBytes = 4096;
constexpr size_t LargePageBytes = size_t{2} << 20;

size_t roundUpTo(size_t value, size_t to) { return (value + to - 1) / to * to; }

} // namespace

size_t largePageLength(size_t bytes) {
    const size_t large = roundUpTo(bytes, LargePageBytes);
    // Example: 17 MB rounds up to 18 MB, and 1 MB extra is within 17/8 MB, so 2 MB pages; 1 MB
    // rounds up to 2 MB, and 1 MB extra exceeds 1/8 MB, so 4 KB pages.
    return large - bytes <= bytes / 8 ? large : roundUpTo(bytes, SmallPageBytes);
}

uint8_t* mapLargePages(size_t length) {
    // mmap returns a 4 KB-aligned address, so the next 2 MB boundary is at most 2 MB less 4 KB in,
    // leaving room for length bytes after it.
    const size_t span = length + LargePageBytes - SmallPageBytes;
    void* area = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(area);
    const uintptr_t aligned = roundUpTo(start, LargePageBytes);
    if (aligned > start)
        ::munmap(area, aligned - start);
    if (const size_t tail = start + span - (aligned + length); tail > 0)
        ::munmap(reinterpret_cast<void*>(aligned + length), tail);
    auto* block = reinterpret_cast<uint8_t*>(aligned);
    ::madvise(block, length, MADV_HUGEPAGE);
    return block;
}

} // namespace Platform
