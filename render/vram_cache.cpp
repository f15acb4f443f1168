/*
 * Keeps GPU textures of still images (keyed by path) and per-effect temporaries (keyed by effect
 * id) in a byte-budgeted LRU table guarded by mutex_. Texture requests go through findOrLoad,
 * which returns a kept texture or runs loadSharedResource to fetch, upload and store the image.
 * Each fetch adds width x height x 8 bytes to the frame count; beginFrame moves it to the last
 * frame's, and inUse compares that with the budget to decide whether the table is used at all.
 */
#include "render/vram_cache.h"

#include "core/ini_file.h"
#include "effect/effect_base.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "render/image_cache.h"

#include <algorithm>

namespace Cache {

namespace {

// Set by the first cache built while none is current, and cleared only by that same instance's
// destructor.
std::atomic<VramCache*> g_current{nullptr};

// A 1920 x 1080 image counts as 16,588,800 bytes.
uint64_t bytesOf(uint64_t width, uint64_t height) { return width * height * 8; }

} // namespace

VramCache::VramCache(ImageCache* images, System::IniFile* settings) : images_(images) {
    if (settings)
        binding_ = std::make_unique<System::Config::Binding>(settings_, *settings);
    setCacheSize(cacheSize);
    VramCache* none = nullptr;
    g_current.compare_exchange_strong(none, this);
}

VramCache::~VramCache() {
    VramCache* self = this;
    // Unregistered before the table is emptied, so current() stops returning an object being torn
    // down.
    g_current.compare_exchange_strong(self, nullptr);
    std::lock_guard lock(mutex_);
    table_.clear();
}

VramCache* VramCache::current() { return g_current.load(); }

bool VramCache::inUse() const { return bytesLastFrame_.load() < budgetBytes_.load() && cacheSize > 0; }

size_t VramCache::size() const {
    std::lock_guard lock(mutex_);
    return table_.size();
}

// exchange reads and zeroes the running count in one step, so each concurrently added byte lands
// in one frame or the other.
void VramCache::beginFrame() { bytesLastFrame_.store(bytesThisFrame_.exchange(0)); }

void VramCache::setCacheSize(int32_t megabytes) {
    cacheSize = megabytes;
    const uint64_t budget = budgetOfMegabytes(megabytes);
    budgetBytes_.store(budget);
    std::lock_guard lock(mutex_);
    table_.setBudget(budget);
}

void VramCache::clear() {
    std::lock_guard lock(mutex_);
    table_.clear();
}

std::shared_ptr<Media::ResourceBuffer> VramCache::createSharedResource(const Media::ImageBuffer& image) {
    const int32_t yuv[2] = {0, 0};
    auto resource = std::make_shared<Media::ResourceBuffer>(image, yuv);
    resource->dropRows();  // kept pictures hold no second copy
    // Made on this thread's context: published for the other render contexts.
    Media::Direct3DService::Get().context()->flush();
    return resource;
}

std::unique_ptr<Media::ResourceBuffer> VramCache::createResourceBuffer(const std::shared_ptr<Media::ImageBuffer>& image,
                                                                       const int32_t yuv[2]) {
    if (!image)
        return nullptr;
    return std::make_unique<Media::ResourceBuffer>(*image, yuv);
}

std::shared_ptr<Media::ResourceBuffer> VramCache::findOrLoad(const MediaCacheKey& key, const Loader& loader) {
    std::lock_guard lock(mutex_);
    // The lock stays held while the loader runs, so two threads that miss on the same key upload
    // it only once.
    if (auto kept = table_.get(key))
        return kept;
    if (!loader)
        return {};
    return loader(key);
}

std::shared_ptr<Media::ResourceBuffer> VramCache::loadSharedResource(const MediaCacheKey& key) {
    auto image = images_ ? images_->getImage(key.name) : nullptr;
    if (!image)
        return {};
    auto resource = createSharedResource(*image);
    // Writes the table without taking mutex_ and relies on the caller holding it, as findOrLoad
    // does.
    table_.put(key, resource, bytesOf(static_cast<uint64_t>(image->width), static_cast<uint64_t>(image->height)));
    return resource;
}

std::unique_ptr<Media::ResourceBuffer> VramCache::getResource(const std::wstring& path) {
    if (inUse()) {
        auto kept = findOrLoad({path, 0}, [this](const MediaCacheKey& key) { return loadSharedResource(key); });
        if (!kept)
            return nullptr;
        // The kept texture's size is counted on every request, hits included, and the caller gets
        // a clone rather than the shared texture.
        bytesThisFrame_ += bytesOf(kept->width, kept->height);
        return kept->clone();
    }
    auto image = images_ ? images_->getImage(path) : nullptr;
    if (!image)
        return nullptr;
    bytesThisFrame_ += bytesOf(static_cast<uint64_t>(image->width), static_cast<uint64_t>(image->height));
    const int32_t yuv[2] = {0, 0};
    return std::make_unique<Media::ResourceBuffer>(*image, yuv);
}

std::shared_ptr<Media::ResourceBuffer> VramCache::getSharedResource(const std::wstring& path) {
    if (inUse())
        return findOrLoad({path, 0}, [this](const MediaCacheKey& key) { return loadSharedResource(key); });
    auto image = images_ ? images_->getImage(path) : nullptr;
    if (!image)
        return {};
    bytesThisFrame_ += bytesOf(static_cast<uint64_t>(image->width), static_cast<uint64_t>(image->height));
    return createSharedResource(*image);
}

void VramCache::preLoadResource(const std::wstring& path) {
    if (!images_)
        return;
    // With the cache off the table is not consulted; otherwise the lock is dropped before the
    // image cache is asked to load.
    if (cacheSize <= 0) {
        images_->preLoadImage(path);
        return;
    }
    bool kept;
    {
        std::lock_guard lock(mutex_);
        kept = table_.contains({path, 0});
    }
    if (!kept)
        images_->preLoadImage(path);
}

void VramCache::setObjectResource(const Effect::EffectBase& effect, uint32_t width, uint32_t height) {
    auto resource = std::make_shared<Media::ResourceBuffer>(width, height);
    const float transparent[4] = {0, 0, 0, 0};
    // The texture is made and cleared before the lock is taken, so this GPU work does not block
    // other table users.
    resource->clear(transparent);
    const uint64_t cost = bytesOf(width, height);
    std::lock_guard lock(mutex_);
    table_.put({makeObjectKeyName(static_cast<uint64_t>(effect.id)), 0}, std::move(resource), cost);
}

std::shared_ptr<Media::ResourceBuffer> VramCache::getObjectResource(const Effect::EffectBase& effect, uint32_t width,
                                                                    uint32_t height) {
    auto kept = findOrLoad({makeObjectKeyName(static_cast<uint64_t>(effect.id)), 0}, nullptr);
    if (!kept)
        return {};
    // A 0 x 0 request accepts any kept size; otherwise both sides must match, so a 0 x 5 request
    // matches only a kept 0 x 5 texture.
    if ((width != 0 || height != 0) && (kept->width != width || kept->height != height))
        return {};
    return kept;
}

} // namespace Cache
