#pragma once
// An object created on first use from a stored generator and kept until the owner goes (blend,
// rasterizer and sampler states, noise tables, drawing resources).
//
// Threads: createResource may be called from any thread; the first creation is serialised by the
// entry's own mutex, later calls read the held object without locking.

#include "core/exception.h"
#include "platform/gpu/resources.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace Media {

template <typename T>
struct ComResourcePlace {
    static constexpr const char* value = "Media::ComResource::createResource";
};
template <>
struct ComResourcePlace<Platform::Gpu::BlendState> {
    static constexpr const char* value = "Media::ComResource<struct ID3D11BlendState>::createResource";
};
template <>
struct ComResourcePlace<Platform::Gpu::RasterizerState> {
    static constexpr const char* value = "Media::ComResource<struct ID3D11RasterizerState>::createResource";
};
template <>
struct ComResourcePlace<Platform::Gpu::SamplerState> {
    static constexpr const char* value = "Media::ComResource<struct ID3D11SamplerState>::createResource";
};

template <typename T>
class ComResource {
public:
    // Fills the slot; throws to report a failed creation (the entry then stays empty).
    using Generator = std::function<void(std::shared_ptr<T>&)>;

    ComResource() = default;
    explicit ComResource(Generator generator) : generator_(std::move(generator)) {}
    ComResource(const ComResource&) = delete;
    ComResource& operator=(const ComResource&) = delete;

    void setGenerator(Generator generator) {
        std::lock_guard lock(mutex_);
        generator_ = std::move(generator);
    }

    // The object, created through the generator on first use. Throws "resource generator not set."
    // when there is no generator.
    T* createResource() {
        if (T* held = pointer_.load(std::memory_order_acquire))
            return held;
        std::lock_guard lock(mutex_);
        if (resource_)
            return resource_.get();
        Generator generator = generator_;
        if (!generator)
            throw System::makeException(ComResourcePlace<T>::value, "resource generator not set.");
        std::shared_ptr<T> created;
        generator(created);
        resource_ = std::move(created);
        pointer_.store(resource_.get(), std::memory_order_release);
        return resource_.get();
    }

    // The object when it exists, else null (never creates).
    T* get() const { return pointer_.load(std::memory_order_acquire); }
    const std::shared_ptr<T>& shared() {
        createResource();
        return resource_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        pointer_.store(nullptr, std::memory_order_release);
        resource_.reset();
    }

private:
    std::mutex mutex_;
    Generator generator_;
    std::shared_ptr<T> resource_;
    std::atomic<T*> pointer_{nullptr};
};

} // namespace Media
