#pragma once
// Mappings of their own for large pixel stores, advised for 2 MB pages: a walk down the columns of
// such a store meets a new 4 KB page at every row, and its first touch costs a fault per page.

#include <cstddef>
#include <cstdint>

namespace Platform {

// The mapped length for `bytes`: whole 2 MB pages where they add at most an eighth, else whole
// 4 KB pages (the 2 MB pages it covers are still large; the rest stays small).
size_t largePageLength(size_t bytes);
// A new mapping of `length` bytes starting on a 2 MB boundary, advised for 2 MB pages (only advice:
// without them it works on small ones); null when the address space or memory is short. Freed by
// munmap with the same length.
uint8_t* mapLargePages(size_t length);

} // namespace Platform
