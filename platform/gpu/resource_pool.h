#pragma once
// Reuse of GPU textures (sampled pictures, render targets, staging copies) and buffers on one
// thread: a texture or buffer handed out by a pool goes back to it when its last reference is
// dropped, and the next request of the same size, format and use takes it again instead of making a
// new one (which the driver would allocate and zero-fill). Idle objects are freed when they have
// waited longer than the age limit or when the idle bytes pass the budget, oldest first.
//
// Threads: each thread has its own pool (ResourcePool::current(), kept with the thread's context).
// An object goes back to the pool of the thread that made it only when that thread drops the last
// reference; dropped on another thread it is freed as usual. A thread that used a pooled texture
// made by another thread flushes before it lets go of it (the rule for any texture handed between
// threads), so the maker never reuses it under pending commands.

#include "platform/gpu/resources.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace Platform::Gpu {

// What a texture holds when a pool hands it out.
enum class TextureContents {
    Cleared,    // zero in every byte, as a new texture
    Undefined,  // whatever its last user left: the caller overwrites all of it
};

class ResourcePool {
public:
    struct Limits {
        uint64_t budgetBytes = 256ull << 20;         // idle bytes kept at most
        std::chrono::milliseconds maxIdle{3000};     // idle objects older than this are freed
    };
    struct Counters {
        uint64_t created = 0;    // objects made new (a texture or buffer allocation)
        uint64_t reused = 0;     // requests served from the idle objects
        uint64_t returned = 0;   // objects that came back
        uint64_t freed = 0;      // idle objects freed by the limits or clear()
        uint64_t idleBytes = 0;
        uint32_t idleCount = 0;
    };

    ResourcePool();
    ~ResourcePool();
    ResourcePool(const ResourcePool&) = delete;
    ResourcePool& operator=(const ResourcePool&) = delete;

    // The calling thread's pool (creates the thread's context when it has none).
    static ResourcePool& current();

    // A texture of the description: an idle one of the same size, format and use, else a new one.
    // Initial rows, when given, are uploaded (`initial->pitch` bytes apart) and the contents
    // argument is ignored. Returns the result of Texture2D::create on failure.
    HResult acquireTexture(const TextureDesc& desc, TextureContents contents, const InitialData* initial,
                           std::shared_ptr<Texture2D>& out);
    // A buffer of `size` bytes and these bind flags holding `initial` (zeros when null).
    HResult acquireBuffer(uint32_t size, uint32_t bindFlags, const void* initial, std::shared_ptr<Buffer>& out);

    // Frees the idle objects past the age limit, then the oldest while over the budget. Runs on every
    // return; callers may also run it when the thread goes idle.
    void trim();
    // Frees every idle object.
    void clear();
    void setLimits(const Limits& limits);
    const Limits& limits() const;
    const Counters& counters() const;

    struct State;  // shared with the objects handed out, which find their way back through it

private:
    std::shared_ptr<State> state_;
};

} // namespace Platform::Gpu
