/*
 * Keeps named GPU buffers in a least-recently-used list, with a hash map from each name to its
 * list position. find moves a hit to the front. put replaces any entry of the same name, inserts
 * the new one at the front, then evicts from the back until the summed pixel cost fits the budget.
 * getOrCreate and insertImage build buffers and hand them to put. Each public method takes mutex_,
 * and trimLocked expects it to be held already.
 */
#include "render/resource_cache.h"

#include "core/hash.h"
#include "media/resource_buffer.h"

namespace Render {

size_t ResourceCache::NameHash::operator()(const std::string& name) const {
    // The 64-bit FNV-1a hash is cast to size_t, which keeps only its low bits where size_t is
    // narrower.
    return static_cast<size_t>(System::fnv1a64(name.data(), name.size()));
}

ResourceCache::ResourceCache(int64_t budget) : index_(8), budget_(budget) {
    index_.max_load_factor(1.0f);
    trim();
}

ResourceCache::~ResourceCache() = default;

std::shared_ptr<Media::ResourceBuffer> ResourceCache::find(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = index_.find(name);
    if (it == index_.end())
        return {};
    // splice relinks the node without invalidating the iterator stored in index_, so the map needs
    // no update.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->buffer;
}

void ResourceCache::put(const std::string& name, std::shared_ptr<Media::ResourceBuffer> buffer, int64_t cost) {
    std::lock_guard lock(mutex_);
    if (auto it = index_.find(name); it != index_.end()) {
        used_ -= it->second->cost;
        entries_.erase(it->second);
        index_.erase(it);
    }
    entries_.push_front({cost, std::move(buffer), name});
    index_.emplace(name, entries_.begin());
    used_ += cost;
    trimLocked();
}

std::shared_ptr<Media::ResourceBuffer> ResourceCache::getOrCreate(const std::string& name, uint32_t width,
                                                                  uint32_t height) {
    if (auto found = find(name); found && found->width == width && found->height == height)
        return found;
    auto buffer = std::make_shared<Media::ResourceBuffer>(width, height);
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in uint32_t.
    put(name, buffer, static_cast<int64_t>(width) * height);
    return buffer;
}

std::shared_ptr<Media::ResourceBuffer> ResourceCache::insertImage(const std::string& name,
                                                                  const Media::ImageBuffer& image) {
    const int32_t yuv[2] = {0, 0};
    auto buffer = std::make_shared<Media::ResourceBuffer>(image, yuv);
    buffer->dropRows();  // kept pictures hold no second copy
    put(name, buffer, static_cast<int64_t>(buffer->width) * buffer->height);
    return buffer;
}

void ResourceCache::trim() {
    std::lock_guard lock(mutex_);
    trimLocked();
}

void ResourceCache::trimLocked() {
    while (used_ > budget_ && !entries_.empty()) {
        Entry& last = entries_.back();
        used_ -= last.cost;
        // The map entry is erased while last is still alive, because the key is looked up through
        // last.name, which pop_back destroys.
        index_.erase(last.name);
        entries_.pop_back();
    }
}

int64_t ResourceCache::budget() const {
    std::lock_guard lock(mutex_);
    return budget_;
}

int64_t ResourceCache::used() const {
    std::lock_guard lock(mutex_);
    return used_;
}

size_t ResourceCache::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

} // namespace Render
