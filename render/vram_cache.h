#pragma once
// GPU copies of still image files for the objects that show them.
//
// This is the part the media layer draws through: a cache that keeps nothing, so every request
// decodes the file and uploads it (what the cache does while it is switched off or full). Keeping
// pictures between frames, the byte budget and the per-effect temporaries come with the cache
// service.
//
// Lifetime: a cache made while no cache is current becomes the process's current one until it is
// destroyed. Threads: any render thread may ask; each request uses its own decoder.

#include <memory>
#include <string>

namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Cache {

class VramCache {
public:
    VramCache();
    virtual ~VramCache();
    VramCache(const VramCache&) = delete;
    VramCache& operator=(const VramCache&) = delete;

    // The current cache, or null when none exists.
    static VramCache* current();

    // The GPU picture (pixel format, premultiplied) of a still image file; empty when the file
    // cannot be read or decoded (the failure is logged).
    virtual std::shared_ptr<Media::ResourceBuffer> getSharedResource(const std::wstring& path);
    // A frame render begins: the bytes counted for the frame before are the last frame's.
    void beginFrame() {}
    // Asks for the picture ahead of its use; a cache that keeps nothing has nothing to do.
    virtual void preLoadResource(const std::wstring& path);
    // A new GPU picture of the image in the pipeline's pixel format.
    std::shared_ptr<Media::ResourceBuffer> createSharedResource(const Media::ImageBuffer& image);
};

} // namespace Cache
