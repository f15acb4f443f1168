#pragma once
// GPU copies of still images that objects show, kept between frames so that an image shown frame
// after frame is uploaded once, and per-effect GPU temporaries an effect wants back on the next frame
// (motion blur). No loader thread: a miss is filled at once, on the asking thread, from the image
// cache. Budget "VramCacheSize" (MB; 0 or less turns the cache off).
//
// The cache counts the image bytes each frame render uses (8 bytes a pixel). When the previous frame
// used the whole budget or more, it steps aside for the current frame: every image is uploaded fresh
// and nothing is kept, so a working set larger than the budget does not churn the table.
//
// Lifetime: built by the cache service after the image cache; while it lives it is the process's
// current one (the model drawing finds it so). Threads: the render threads; the lock guards the
// table and is held through a load (which waits for the image cache's loader, never the reverse).
// A texture kept here is flushed when made, so another thread's context can read it.

#include "core/config.h"
#include "core/lru_cache.h"
#include "render/cache_keys.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Effect {
class EffectBase;
}
namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media
namespace System {
class IniFile;
}

namespace Cache {

class ImageCache;

class VramCache {
public:
    using Loader = std::function<std::shared_ptr<Media::ResourceBuffer>(const MediaCacheKey&)>;

    VramCache(ImageCache* images, System::IniFile* settings);
    virtual ~VramCache();
    VramCache(const VramCache&) = delete;
    VramCache& operator=(const VramCache&) = delete;

    // The current cache, or null when none exists.
    static VramCache* current();

    // A new caller-owned texture of the image (a copy of the kept one while the cache is in use);
    // null when the image cannot be had.
    std::unique_ptr<Media::ResourceBuffer> getResource(const std::wstring& path);
    // The kept texture itself while the cache is in use (shared by every user), else a new one;
    // empty when the image cannot be had.
    virtual std::shared_ptr<Media::ResourceBuffer> getSharedResource(const std::wstring& path);
    // Has the image cache load the file ahead unless its texture is kept.
    virtual void preLoadResource(const std::wstring& path);
    // Keeps a new cleared texture of width x height for the effect instance.
    void setObjectResource(const Effect::EffectBase& effect, uint32_t width, uint32_t height);
    // The effect's kept texture when its size matches (any size for 0 x 0); empty otherwise.
    std::shared_ptr<Media::ResourceBuffer> getObjectResource(const Effect::EffectBase& effect, uint32_t width,
                                                             uint32_t height);
    // A caller-owned texture of the image (yuv: colour table, full range); null for no image.
    std::unique_ptr<Media::ResourceBuffer> createResourceBuffer(const std::shared_ptr<Media::ImageBuffer>& image,
                                                                const int32_t yuv[2]);
    std::shared_ptr<Media::ResourceBuffer> createSharedResource(const Media::ImageBuffer& image);
    // The kept texture of the key; else, with a loader, what it loads (with the lock held).
    std::shared_ptr<Media::ResourceBuffer> findOrLoad(const MediaCacheKey& key, const Loader& loader);
    std::shared_ptr<Media::ResourceBuffer> loadSharedResource(const MediaCacheKey& key);
    void setCacheSize(int32_t megabytes);
    // Empties the table; the frame counts stay.
    void clear();
    // A frame render begins: the bytes counted so far become the last frame's.
    void beginFrame();

    bool inUse() const;
    uint64_t bytesThisFrame() const { return bytesThisFrame_.load(); }
    uint64_t bytesLastFrame() const { return bytesLastFrame_.load(); }
    size_t size() const;

    int32_t cacheSize = 384; // "VramCacheSize", MB

private:
    ImageCache* images_;
    System::Config::ParameterList settings_{"Cache"};
    System::Config::Int cacheSizeParameter_{settings_, "VramCacheSize", cacheSize, 384};
    std::unique_ptr<System::Config::Binding> binding_;
    System::LruCache<MediaCacheKey, Media::ResourceBuffer, MediaCacheKeyHash> table_;
    mutable std::mutex mutex_;
    std::atomic<uint64_t> bytesThisFrame_{0};
    std::atomic<uint64_t> bytesLastFrame_{0};
    std::atomic<uint64_t> budgetBytes_{0};
};

} // namespace Cache
