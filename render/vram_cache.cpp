#include "render/vram_cache.h"

#include "core/log.h"
#include "media/image_buffer.h"
#include "media/image_service.h"
#include "media/resource_buffer.h"

#include <atomic>
#include <exception>

namespace Cache {

namespace {

std::atomic<VramCache*> g_current{nullptr};

} // namespace

VramCache::VramCache() {
    VramCache* none = nullptr;
    g_current.compare_exchange_strong(none, this);
}

VramCache::~VramCache() {
    VramCache* self = this;
    g_current.compare_exchange_strong(self, nullptr);
}

VramCache* VramCache::current() { return g_current.load(); }

std::shared_ptr<Media::ResourceBuffer> VramCache::getSharedResource(const std::wstring& path) {
    std::shared_ptr<Media::ImageBuffer> image;
    try {
        Media::ImageService service;
        image = service.loadFromFile(path.c_str());
    } catch (const std::exception& e) {
        System::Log::warn("Cache::VramCache::getSharedResource", "image not available : %s", e.what());
        return {};
    }
    if (!image)
        return {};
    return createSharedResource(*image);
}

void VramCache::preLoadResource(const std::wstring&) {}

std::shared_ptr<Media::ResourceBuffer> VramCache::createSharedResource(const Media::ImageBuffer& image) {
    const int32_t yuv[2] = {0, 0};
    return std::make_shared<Media::ResourceBuffer>(image, yuv);
}

} // namespace Cache
