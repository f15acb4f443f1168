#pragma once
// Growable byte buffers for media and plug-in data. allocMemory never shrinks and does not keep the
// contents when it grows. One thread uses a buffer at a time. A failed allocation throws (error 14).

#include <cstdint>

namespace System {

// Plain heap memory.
class DataBuffer {
public:
    DataBuffer() = default;
    ~DataBuffer();
    DataBuffer(const DataBuffer&) = delete;
    DataBuffer& operator=(const DataBuffer&) = delete;

    void allocMemory(uint32_t n);

    uint32_t size = 0;     // bytes in use
    uint32_t capacity = 0; // bytes allocated
    void* data = nullptr;
};

// Memory aligned to 32 bytes (pixel rows, audio samples).
class AlignedBuffer {
public:
    static constexpr uint32_t Alignment = 32;

    AlignedBuffer() = default;
    ~AlignedBuffer() { freeMemory(); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;

    void allocMemory(uint32_t n);
    void freeMemory();

    void* data = nullptr;
    uint32_t capacity = 0;
    uint32_t size = 0;
};

} // namespace System
