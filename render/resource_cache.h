#pragma once
// Named GPU buffers of one render, and the base of the buffers a render produces ahead of their use.
//
// Render::ResourceCache keeps buffers by name for the length of one render, so that scripts and
// effects asking twice for the same name ("cache:" names of scripts, masks named "*...") get the same
// texture. Each entry costs its width x height in pixels; beyond the budget the least recently used
// entries go first. A buffer handed out stays valid for its holder after the cache forgot it.
//
// Threads: the request worker prepares objects while the object worker runs their tasks; both may
// reach the cache of one render, so every operation takes the cache's own lock (never held while a
// GPU buffer is made).

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media

namespace Render {

class ResourceCache {
public:
    // Budget in pixels; 0 or less keeps no buffer between uses.
    explicit ResourceCache(int64_t budget);
    ~ResourceCache();
    ResourceCache(const ResourceCache&) = delete;
    ResourceCache& operator=(const ResourceCache&) = delete;

    // The buffer of that name, made the most recently used; empty when absent (nothing changes then).
    std::shared_ptr<Media::ResourceBuffer> find(const std::string& name);
    // Replaces an entry of that name, puts the buffer in front, adds its cost and trims. A buffer
    // dearer than the budget is dropped again at once (its holder keeps it).
    void put(const std::string& name, std::shared_ptr<Media::ResourceBuffer> buffer, int64_t cost);
    // The buffer of that name when its size matches, else a new one of width x height put with cost
    // width x height. GPU work: the object worker only.
    std::shared_ptr<Media::ResourceBuffer> getOrCreate(const std::string& name, uint32_t width, uint32_t height);
    void trim();
    // A processor image uploaded into a new buffer (converted to the pixel format when needed) and put
    // under name with cost width x height; returns the buffer. GPU work: the object worker only.
    std::shared_ptr<Media::ResourceBuffer> insertImage(const std::string& name, const Media::ImageBuffer& image);

    int64_t budget() const;
    int64_t used() const;
    size_t size() const;

private:
    struct Entry {
        int64_t cost;
        std::shared_ptr<Media::ResourceBuffer> buffer;
        std::string name;
    };
    struct NameHash {
        size_t operator()(const std::string& name) const;
    };
    using List = std::list<Entry>;

    void trimLocked();

    mutable std::mutex mutex_;
    List entries_; // most recently used first
    std::unordered_map<std::string, List::iterator, NameHash> index_;
    int64_t budget_;
    int64_t used_ = 0;
};

// A buffer a render produces ahead of its consumer (a scene frame for a scene change, scene layers
// or sub-frames for motion blur, a scene's audio); held by shared pointer by both.
class PreInputBuffer {
public:
    virtual ~PreInputBuffer() = default;
};

} // namespace Render
