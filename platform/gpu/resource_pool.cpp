/*
 * Pools GPU textures and buffers on the thread that made the pool. The pool owns its State through
 * a shared pointer. Each object it hands out carries a deleter, ReturnTexture or ReturnBuffer,
 * that holds only a weak pointer to that State. When the last reference drops, the object joins
 * the idle list, or it is freed if the pool is gone, closed or on another thread. Acquiring takes
 * the newest exact match from the idle list before making a new object, and every return ends with
 * a trim.
 */
#include "platform/gpu/resource_pool.h"

#include "platform/gpu/context.h"

#include <epoxy/gl.h>

#include <thread>
#include <vector>

namespace Platform::Gpu {

namespace {

using Clock = std::chrono::steady_clock;

bool sameUse(const TextureDesc& a, const TextureDesc& b) {
    return a.width == b.width && a.height == b.height && a.format == b.format && a.sampleCount == b.sampleCount &&
           a.sampleQuality == b.sampleQuality && a.bindFlags == b.bindFlags && a.staging == b.staging;
}

// The bytes an idle texture counts against the budget. Staging rows count their padded pitch times
// rows; other textures count texels, bytes per texel, rows and samples, widened to 64 bits before
// multiplying. Example: 100 texels of 4 bytes, 50 rows and 4 samples give 100 * 4 * 50 * 4 =
// 80,000.
uint64_t textureBytes(const Texture2D& texture) {
    const TextureDesc& d = texture.desc();
    if (d.staging)
        return static_cast<uint64_t>(texture.rowPitch()) * d.height;
    return static_cast<uint64_t>(texelWidth(texture.info(), d.width)) * texture.info().texelBytes * d.height * d.sampleCount;
}

} // namespace

struct ResourcePool::State {
    // Put fills exactly one of texture or buffer. Bytes is fixed at the return so that drop
    // subtracts what put added, and since is the return time that trim ages.
    struct Entry {
        std::unique_ptr<Texture2D> texture;
        std::unique_ptr<Buffer> buffer;
        uint64_t bytes = 0;
        Clock::time_point since;
    };

    // The thread that built the pool; only releases on this thread give objects back.
    std::thread::id owner = std::this_thread::get_id();
    bool open = true;
    Limits limits;
    Counters counters;
    std::vector<Entry> idle;  // oldest first

    void drop(size_t index) {
        counters.idleBytes -= idle[index].bytes;
        --counters.idleCount;
        ++counters.freed;
        idle.erase(idle.begin() + static_cast<long>(index));
    }

    void trim() {
        const auto now = Clock::now();
        // Walks from the back so erasing entry i never shifts an entry not yet visited.
        for (size_t i = idle.size(); i-- > 0;)
            if (now - idle[i].since > limits.maxIdle)
                drop(i);
        // Then frees oldest first while over budget, down to an empty list if need be. A 300 MiB
        // texture returned under the default 256 MiB budget is therefore freed at once.
        while (!idle.empty() && counters.idleBytes > limits.budgetBytes)
            drop(0);
    }

    void put(Entry entry) {
        counters.idleBytes += entry.bytes;
        ++counters.idleCount;
        ++counters.returned;
        idle.push_back(std::move(entry));
        trim();
    }

    bool accepts() const { return open && owner == std::this_thread::get_id(); }
};

namespace {

// Gives a texture or buffer back to the pool that made it, or frees it.
struct ReturnTexture {
    std::weak_ptr<ResourcePool::State> pool;
    void operator()(Texture2D* texture) const {
        // Owned from here, so every early return below frees the texture.
        std::unique_ptr<Texture2D> owned(texture);
        owned->dropPending();  // the next owner's contents are undefined
        // The lock fails once the pool is destroyed, and the object then goes with owned.
        auto state = pool.lock();
        if (!state || !state->accepts())
            return;
        const uint64_t bytes = textureBytes(*owned);
        state->put({std::move(owned), nullptr, bytes, Clock::now()});
    }
};

struct ReturnBuffer {
    std::weak_ptr<ResourcePool::State> pool;
    void operator()(Buffer* buffer) const {
        std::unique_ptr<Buffer> owned(buffer);
        auto state = pool.lock();
        if (!state || !state->accepts())
            return;
        const uint64_t bytes = owned->size();
        state->put({nullptr, std::move(owned), bytes, Clock::now()});
    }
};

} // namespace

ResourcePool::ResourcePool() : state_(std::make_shared<State>()) {}

ResourcePool::~ResourcePool() {
    // Closed first, then the idle objects are freed here. Objects still handed out find no state
    // later and are freed by their deleters.
    state_->open = false;
    state_->idle.clear();
}

ResourcePool& ResourcePool::current() { return Device::get().context().pool(); }

HResult ResourcePool::acquireTexture(const TextureDesc& desc, TextureContents contents, const InitialData* initial,
                                     std::shared_ptr<Texture2D>& out) {
    out.reset();
    State& state = *state_;
    // Searches from the newest end, so the most recently returned match is taken.
    for (size_t i = state.idle.size(); i-- > 0;) {
        auto& entry = state.idle[i];
        if (!entry.texture || !sameUse(entry.texture->desc(), desc))
            continue;
        std::unique_ptr<Texture2D> texture = std::move(entry.texture);
        state.counters.idleBytes -= entry.bytes;
        --state.counters.idleCount;
        state.idle.erase(state.idle.begin() + static_cast<long>(i));
        ++state.counters.reused;
        Context& context = Device::get().context();
        texture->noteWrite();  // a new owner's contents
        // Given rows take precedence over the contents argument. A null data pointer falls back to
        // it. Staging textures get neither the upload nor the clear.
        if (initial && initial->data && !desc.staging)
            context.updateSubresource(*texture, initial->data, initial->pitch);
        else if (contents == TextureContents::Cleared && !desc.staging)
            glClearTexImage(texture->name(), 0, texture->info().transferFormat, texture->info().transferType, nullptr);
        if (!desc.staging && ((initial && initial->data) || contents == TextureContents::Cleared))
            context.flush();  // other contexts see the new contents, as they would a new texture's
        out = std::shared_ptr<Texture2D>(texture.release(), ReturnTexture{state_});
        return S_Ok;
    }
    std::unique_ptr<Texture2D> texture;
    const HResult result = Texture2D::make(desc, initial, texture);
    if (result != S_Ok)
        return result;
    ++state.counters.created;
    out = std::shared_ptr<Texture2D>(texture.release(), ReturnTexture{state_});
    return S_Ok;
}

HResult ResourcePool::acquireBuffer(uint32_t size, uint32_t bindFlags, const void* initial, std::shared_ptr<Buffer>& out) {
    out.reset();
    State& state = *state_;
    for (size_t i = state.idle.size(); i-- > 0;) {
        auto& entry = state.idle[i];
        if (!entry.buffer || entry.buffer->size() != size || entry.buffer->bindFlags() != bindFlags)
            continue;
        std::unique_ptr<Buffer> buffer = std::move(entry.buffer);
        state.counters.idleBytes -= entry.bytes;
        --state.counters.idleCount;
        state.idle.erase(state.idle.begin() + static_cast<long>(i));
        ++state.counters.reused;
        Context& context = Device::get().context();
        // A reused buffer is rewritten in full: with the given bytes, or with size zero bytes when
        // initial is null.
        if (initial) {
            context.updateSubresource(*buffer, initial);
        } else {
            const std::vector<uint8_t> zeros(size);
            context.updateSubresource(*buffer, zeros.data());
        }
        out = std::shared_ptr<Buffer>(buffer.release(), ReturnBuffer{state_});
        return S_Ok;
    }
    std::unique_ptr<Buffer> buffer;
    const HResult result = Buffer::make(size, bindFlags, initial, buffer);
    if (result != S_Ok)
        return result;
    ++state.counters.created;
    out = std::shared_ptr<Buffer>(buffer.release(), ReturnBuffer{state_});
    return S_Ok;
}

void ResourcePool::trim() { state_->trim(); }

void ResourcePool::clear() {
    while (!state_->idle.empty())
        state_->drop(state_->idle.size() - 1);
}

void ResourcePool::setLimits(const Limits& limits) {
    // Trimmed at once so lower limits take effect before the next return.
    state_->limits = limits;
    state_->trim();
}

const ResourcePool::Limits& ResourcePool::limits() const { return state_->limits; }
const ResourcePool::Counters& ResourcePool::counters() const { return state_->counters; }

} // namespace Platform::Gpu
