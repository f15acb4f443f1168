#pragma once
// 64-bit FNV-1a, the hash of the caches' keys.

#include <cstddef>
#include <cstdint>

namespace System {

inline constexpr uint64_t Fnv1aOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t Fnv1aPrime = 0x100000001b3ull;

// Continues the hash h over size bytes.
inline uint64_t fnv1a64(const void* data, size_t size, uint64_t h = Fnv1aOffsetBasis) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= Fnv1aPrime;
    }
    return h;
}

} // namespace System
