#pragma once
// The blocks effects live in. A project of many objects makes and frees one block per effect (the
// standard output's is about 2 kB, above the sizes malloc keeps per thread, so each one made and freed
// goes through malloc's bins and merges of free neighbours). Effects made by makeEffect take their
// block (the effect and its shared count) from slabs of their own size instead: 128 kB slabs cut from
// 2 MB mappings of their own, outside malloc's heap. A slab whose blocks are all free goes back to the
// mappings' free slabs, for any size; a mapping none of whose slabs is used is unmapped once more
// than RetainedMappings such mappings are kept.
//
// Threads: any thread may make or free a block (effects are freed wherever their last reference
// goes); each size has a lock of its own, the free slabs another.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace Effect {

namespace EffectBlocks {

// Blocks up to this size come from the slabs; larger ones from operator new.
inline constexpr size_t MaxSize = 8192;
inline constexpr size_t SlabSize = size_t{128} << 10;
inline constexpr size_t MappingSize = size_t{2} << 20;
// Mappings with no slab in use that are kept for the next blocks (a load after a project was closed
// then writes to pages already there: a fresh page costs a fault).
inline constexpr size_t RetainedMappings = 32;

// A block of at least size bytes, aligned to 16; throws std::bad_alloc when no memory is left.
void* allocate(size_t size);
// size: as given to allocate.
void deallocate(void* block, size_t size) noexcept;

// False in builds with the address sanitizer: every block then comes from operator new, so that a
// use of a freed effect is caught; the counts below stay at zero.
bool fromSlabs();

struct Stats {
    size_t liveBlocks;   // blocks made and not freed, from the slabs
    size_t usedSlabs;    // slabs holding a live block (or being filled)
    size_t mappings;     // 2 MB mappings held
};
Stats stats();

} // namespace EffectBlocks

// The allocator of makeEffect's blocks.
template <class T>
struct EffectBlockAllocator {
    using value_type = T;
    EffectBlockAllocator() noexcept = default;
    template <class U>
    EffectBlockAllocator(const EffectBlockAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if constexpr (alignof(T) > 16)
            return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{alignof(T)}));
        else
            return static_cast<T*>(EffectBlocks::allocate(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) noexcept {
        if constexpr (alignof(T) > 16)
            ::operator delete(block, std::align_val_t{alignof(T)});
        else
            EffectBlocks::deallocate(block, n * sizeof(T));
    }
    template <class U>
    friend bool operator==(const EffectBlockAllocator&, const EffectBlockAllocator<U>&) noexcept {
        return true;
    }
};

// std::make_shared for effects (and their create()): one block with the shared count, from the slabs.
template <class T, class... Args>
std::shared_ptr<T> makeEffect(Args&&... args) {
    return std::allocate_shared<T>(EffectBlockAllocator<T>{}, std::forward<Args>(args)...);
}

} // namespace Effect
