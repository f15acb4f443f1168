#pragma once
// The heap of the start-up on large pages. On the virtual machines this program runs on, a page
// touched for the first time costs about 50 us, and the start touches some thousand fresh pages of
// the UI thread's heap: much of the difference to a bare Qt window's start. prepare() sets the top
// of the main heap on 2 MB pages, which the kernel backs whole on the first touch where transparent
// huge pages are on or on advice, so those megabytes cost a few faults.
//
// Call prepare() first thing in main, before any thread starts; release() once the start is done.
// UI thread only. Each step checks the heap's layout and stops, leaving the heap as it is, when
// the layout is not the one expected (another allocator, a heap not made by brk).

#include <cstddef>

namespace Platform {

class StartHeap {
public:
    // Sets `bytes` (rounded to 2 MB pages) of the main heap's top on large pages; false when it
    // could not (the heap is left working as before).
    static bool prepare(std::size_t bytes);
    // Backs now the span's 2 MB pages that the next `bytes` of the heap will take (each is cleared by
    // the kernel at its first touch), for a thread that would otherwise wait idle. The blocks' contents
    // are kept. Returns the bytes of the span asked for (0 without a prepared span, or past its end).
    static std::size_t touchAhead(std::size_t bytes);
    // Gives the heap below the span, held unused by prepare() so the start's blocks come from the
    // span, back to the allocator.
    static void release();
};

} // namespace Platform
