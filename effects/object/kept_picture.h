#pragma once
// The last picture an input drew, kept with the values it was drawn from, so that a frame whose
// values are the same takes a copy of it (a copy without a shader) instead of drawing it again.
// The keeper holds its own copy: whoever takes a picture may draw into it.
//
// Threads: any (a lock guards the keeper); the copies are made on the calling thread's context.
// Copying the owner copies no picture: a copied effect draws its own.

#include "media/resource_buffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace Effect {

template <class Key>
class KeptPicture {
public:
    KeptPicture() = default;
    KeptPicture(const KeptPicture&) {}
    KeptPicture& operator=(const KeptPicture&) { return *this; }

    // A copy of the kept picture when `key` equals the key it was kept with; otherwise null.
    std::shared_ptr<Media::ResourceBuffer> find(const Key& key) {
        std::lock_guard lock(mutex_);
        if (!picture_ || !key_ || !(*key_ == key))
            return nullptr;
        return picture_->clone();
    }
    // Keeps a copy of `picture` (nothing for none) as drawn from `key`.
    void keep(const Key& key, const Media::ResourceBuffer* picture) {
        std::lock_guard lock(mutex_);
        key_ = key;
        picture_ = picture && picture->texture ? picture->clone() : nullptr;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        key_.reset();
        picture_.reset();
    }

private:
    std::mutex mutex_;
    std::optional<Key> key_;
    std::unique_ptr<Media::ResourceBuffer> picture_;
};

} // namespace Effect
