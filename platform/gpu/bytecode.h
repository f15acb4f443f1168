#pragma once
// A compiled shader embedded in the program (SPIR-V words, see cmake/KorvelShaders.cmake).

#include <cstddef>

namespace Platform::Gpu {

struct Bytecode {
    const void* data;
    size_t size;  // bytes
};

} // namespace Platform::Gpu
