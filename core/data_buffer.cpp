/*
 * Grows two byte buffers on demand: allocMemory reallocates only when n exceeds the capacity,
 * discarding the old contents, and otherwise only records n as the size.
 */
#include "core/data_buffer.h"

#include "core/exception.h"

#include <cstdlib>

namespace System {

DataBuffer::~DataBuffer() { std::free(data); }

void DataBuffer::allocMemory(uint32_t n) {
    if (capacity < n) {
        std::free(data);
        // Cleared before malloc, so a throw leaves an empty buffer rather than a dangling pointer
        // that the destructor would free twice.
        data = nullptr;
        size = capacity = 0;
        data = std::malloc(n);
        if (!data)
            throw makeErrorCodeException("System::DataBuffer::allocMemory", ErrorNotEnoughMemory);
        capacity = n;
    }
    size = n;
}

void AlignedBuffer::allocMemory(uint32_t n) {
    if (capacity < n) {
        freeMemory();
        // aligned_alloc wants a size that is a multiple of the alignment.
        size_t rounded = (static_cast<size_t>(n) + Alignment - 1) / Alignment * Alignment;
        data = std::aligned_alloc(Alignment, rounded);
        if (!data)
            throw makeErrorCodeException("System::AlignedBuffer::allocMemory", ErrorNotEnoughMemory);
        capacity = n;
    }
    size = n;
}

void AlignedBuffer::freeMemory() {
    std::free(data);
    data = nullptr;
    capacity = size = 0;
}

} // namespace System
