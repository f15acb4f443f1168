#include "platform/system/start_heap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr std::uintptr_t LargePage = std::uintptr_t{2} << 20;
// The allocator's chunk header: the previous chunk's size and this chunk's size.
constexpr std::uintptr_t ChunkHeader = 2 * sizeof(std::size_t);
void* heldHead = nullptr;
std::uintptr_t spanBegin = 0;
std::uintptr_t spanEnd = 0;

std::uintptr_t alignUp(std::uintptr_t value, std::uintptr_t to) { return (value + to - 1) / to * to; }
std::uintptr_t alignDown(std::uintptr_t value, std::uintptr_t to) { return value / to * to; }

// The address of the main heap's top chunk (it ends at the program break); 0 when the heap is
// not a brk heap or the allocator does not say.
std::uintptr_t topChunk() {
    const struct mallinfo2 info = mallinfo2();
    void* end = sbrk(0);
    const auto endAddress = reinterpret_cast<std::uintptr_t>(end);
    if (end == reinterpret_cast<void*>(-1) || info.keepcost == 0 || info.keepcost > endAddress)
        return 0;
    return endAddress - info.keepcost;
}

// The chunk a block of the allocator starts at.
std::uintptr_t chunkOf(const void* block) { return reinterpret_cast<std::uintptr_t>(block) - ChunkHeader; }

} // namespace

bool StartHeap::prepare(std::size_t bytes) {
    const std::uintptr_t span = alignUp(bytes, LargePage);
    if (heldHead || span == 0)
        return false;
    // A freed block of its own mapping raises the allocator's threshold for such blocks to its size,
    // as the program's first large buffer freed would later: the span then comes from the heap, and
    // so do the window's buffers of the start. (Through a volatile pointer: the compiler drops a
    // block freed unused.)
    void* volatile large = std::malloc(span + 4096);
    std::free(large);
    const std::uintptr_t top = topChunk();
    if (top == 0)
        return false;
    // The head block ends one header short of a 2 MB boundary: the top chunk's header then sits in
    // the page below the span, and nothing inside the span is touched before it is advised.
    const std::uintptr_t boundary = alignUp(top + 4 * ChunkHeader, LargePage);
    void* head = std::malloc(boundary - ChunkHeader - top - sizeof(std::size_t));
    if (!head)
        return false;
    if (chunkOf(head) != top || topChunk() != boundary - ChunkHeader) {
        std::free(head); // served from a free list, or not from this heap: the heap stays as it is
        return false;
    }
    // A block over the whole span moves the top chunk's header past its end; freed, the block
    // joins the top chunk again, whose header is below the span.
    void* body = std::malloc(span + 2 * ChunkHeader - sizeof(std::size_t));
    const bool inPlace = body && chunkOf(body) == boundary - ChunkHeader;
    if (inPlace)
        ::madvise(reinterpret_cast<void*>(boundary), span, MADV_HUGEPAGE);
    std::free(body);
    if (!inPlace) {
        std::free(head);
        return false;
    }
    heldHead = head;
    spanBegin = boundary;
    spanEnd = boundary + span;
    return true;
}

std::size_t StartHeap::touchAhead(std::size_t bytes) {
    if (!heldHead || bytes == 0)
        return 0;
    const std::uintptr_t top = topChunk();
    if (top == 0)
        return 0;
    // From the page holding the top chunk (touched already when inside the span) to the page the
    // asked bytes end in; pages already backed cost the walk of their tables only.
    const std::uintptr_t from = std::max(alignDown(top, LargePage), spanBegin);
    const std::uintptr_t to = std::min(alignUp(top + bytes, LargePage), spanEnd);
    if (from >= to)
        return 0;
    // MADV_POPULATE_WRITE faults the pages in writable without changing what they hold. A kernel
    // without it refuses the advice: the pages are then touched at their first use, as before.
    if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0)
        return 0;
    return to - from;
}

void StartHeap::release() {
    std::free(heldHead);
    heldHead = nullptr;
    spanBegin = spanEnd = 0;
}

} // namespace Platform
