#include "effect/effect_block.h"

#include "platform/system/large_pages.h"

#include <bit>
#include <mutex>
#include <sys/mman.h>

namespace Effect::EffectBlocks {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer sees blocks only through operator new: a use of a freed effect is then caught.
constexpr bool Slabs = false;
#else
constexpr bool Slabs = true;
#endif

constexpr size_t Granule = 16;
constexpr size_t Classes = MaxSize / Granule;
constexpr size_t SlabsPerMapping = MappingSize / SlabSize;
constexpr size_t HeaderSize = 64;
static_assert(SlabsPerMapping <= 32, "a mapping's free slabs are one word's bits");

struct Mapping;

// The head of a slab, at its start (a block finds it by its address).
struct Slab {
    void* free;    // freed blocks, each holding the next
    char* fresh;   // the first block never handed out
    char* end;     // past the last whole block
    Slab* prev;    // in its size's list of slabs with room
    Slab* next;
    Mapping* mapping;
    uint32_t live; // blocks handed out and not freed
    uint32_t open; // in its size's list
};
static_assert(sizeof(Slab) <= HeaderSize);

struct Mapping {
    char* base;
    Mapping* prev; // in the list of mappings with a free slab
    Mapping* next;
    uint32_t freeSlabs; // a bit per free slab
    uint32_t used;      // slabs in use
};

constexpr uint32_t AllSlabs = SlabsPerMapping == 32 ? ~0u : (1u << SlabsPerMapping) - 1;

struct SizeClass {
    std::mutex lock;
    Slab* open = nullptr; // slabs with room
    size_t live = 0;
};

struct Pool {
    SizeClass sizes[Classes];
    std::mutex slabLock; // the mappings and their free slabs
    Mapping* withFree = nullptr;
    size_t mappings = 0;
    size_t emptyMappings = 0;
    size_t usedSlabs = 0;
};

// Never destroyed: effects of static registries may be freed after any static store would be.
Pool& pool() {
    static Pool* made = new Pool;
    return *made;
}

template <class Node>
void unlink(Node*& head, Node* node) {
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    node->prev = node->next = nullptr;
}

template <class Node>
void pushFront(Node*& head, Node* node) {
    node->prev = nullptr;
    node->next = head;
    if (head)
        head->prev = node;
    head = node;
}

// A slab of no size yet, from a mapping with a free one or a new mapping; null without memory.
Slab* takeSlab(Pool& p) {
    std::lock_guard hold(p.slabLock);
    Mapping* mapping = p.withFree;
    if (!mapping) {
        uint8_t* base = Platform::mapLargePages(MappingSize);
        if (!base)
            return nullptr;
        mapping = new (std::nothrow) Mapping{reinterpret_cast<char*>(base), nullptr, nullptr, AllSlabs, 0};
        if (!mapping) {
            ::munmap(base, MappingSize);
            return nullptr;
        }
        ++p.mappings;
        ++p.emptyMappings;
        pushFront(p.withFree, mapping);
    }
    const int index = std::countr_zero(mapping->freeSlabs);
    mapping->freeSlabs &= ~(1u << index);
    if (mapping->freeSlabs == 0)
        unlink(p.withFree, mapping);
    if (mapping->used++ == 0)
        --p.emptyMappings;
    ++p.usedSlabs;
    auto* slab = reinterpret_cast<Slab*>(mapping->base + static_cast<size_t>(index) * SlabSize);
    slab->mapping = mapping;
    return slab;
}

// A slab none of whose blocks is live, back to its mapping; the mapping is unmapped when none of its
// slabs is used and more than RetainedMappings such are kept.
void giveSlab(Pool& p, Slab* slab) {
    std::lock_guard hold(p.slabLock);
    Mapping* mapping = slab->mapping;
    const auto index = static_cast<uint32_t>((reinterpret_cast<char*>(slab) - mapping->base) / SlabSize);
    if (mapping->freeSlabs == 0)
        pushFront(p.withFree, mapping);
    mapping->freeSlabs |= 1u << index;
    --p.usedSlabs;
    if (--mapping->used != 0)
        return;
    if (++p.emptyMappings <= RetainedMappings)
        return;
    unlink(p.withFree, mapping);
    ::munmap(mapping->base, MappingSize);
    delete mapping;
    --p.mappings;
    --p.emptyMappings;
}

} // namespace

void* allocate(size_t size) {
    if (!Slabs || size > MaxSize)
        return ::operator new(size);
    const size_t index = size == 0 ? 0 : (size - 1) / Granule;
    const size_t blockSize = (index + 1) * Granule;
    Pool& p = pool();
    SizeClass& sized = p.sizes[index];
    std::lock_guard hold(sized.lock);
    Slab* slab = sized.open;
    if (!slab) {
        slab = takeSlab(p);
        if (!slab)
            throw std::bad_alloc();
        char* first = reinterpret_cast<char*>(slab) + HeaderSize;
        slab->free = nullptr;
        slab->fresh = first;
        slab->end = first + (SlabSize - HeaderSize) / blockSize * blockSize;
        slab->live = 0;
        slab->open = 1;
        pushFront(sized.open, slab);
    }
    void* block;
    if (slab->free) {
        block = slab->free;
        slab->free = *static_cast<void**>(block);
    } else {
        block = slab->fresh;
        slab->fresh += blockSize;
    }
    ++slab->live;
    ++sized.live;
    if (!slab->free && slab->fresh == slab->end) {
        unlink(sized.open, slab);
        slab->open = 0;
    }
    return block;
}

void deallocate(void* block, size_t size) noexcept {
    if (!block)
        return;
    if (!Slabs || size > MaxSize) {
        ::operator delete(block);
        return;
    }
    const size_t index = size == 0 ? 0 : (size - 1) / Granule;
    Pool& p = pool();
    SizeClass& sized = p.sizes[index];
    auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~(SlabSize - 1));
    std::lock_guard hold(sized.lock);
    *static_cast<void**>(block) = slab->free;
    slab->free = block;
    --sized.live;
    if (--slab->live == 0) {
        if (slab->open)
            unlink(sized.open, slab);
        giveSlab(p, slab);
        return;
    }
    if (!slab->open) {
        slab->open = 1;
        pushFront(sized.open, slab);
    }
}

bool fromSlabs() { return Slabs; }

Stats stats() {
    Pool& p = pool();
    Stats made{};
    for (SizeClass& sized : p.sizes) {
        std::lock_guard hold(sized.lock);
        made.liveBlocks += sized.live;
    }
    std::lock_guard hold(p.slabLock);
    made.usedSlabs = p.usedSlabs;
    made.mappings = p.mappings;
    return made;
}

} // namespace Effect::EffectBlocks
