#pragma once
// Small helpers of the input and control tests: a scene and an object to render, a render context
// at a frame, and audio blocks with marked padding.

#include "edit/object.h"
#include "edit/scene.h"
#include "media/audio_buffer.h"
#include "render/rendering_object.h"

#include <memory>

namespace InputTest {

// A scene of rate / scale frames per second and one object from start to end (inclusive) with its
// section boundaries.
struct Timeline {
    Timeline(int32_t rate, int32_t scale, int32_t start, int32_t end, std::vector<int32_t> boundaries = {}) {
        scene.rate = rate;
        scene.scale = scale;
        object = std::make_shared<Edit::Object>(nullptr, 0, start, end);
        object->boundaries = std::move(boundaries);
    }
    // The context of the object at a (fractional) time.
    Render::RenderingObject at(double time) {
        Render::RenderingObject context;
        context.scene = &scene;
        context.frame = static_cast<int32_t>(time);
        context.time = time;
        context.setObject(object);
        return context;
    }

    Edit::Scene scene{0, 0};
    std::shared_ptr<Edit::Object> object;
};

// A block of n samples per channel, left[i] = f(i), right[i] = -f(i); every float of the planes
// beyond the samples holds 1000, which no filter may change.
template <typename F>
std::shared_ptr<Media::AudioBuffer> makeBlock(int n, int channels, F f) {
    auto block = std::make_shared<Media::AudioBuffer>();
    block->allocate(n, channels);
    for (int c = 0; c < channels; ++c) {
        auto& plane = c == 0 ? block->left : block->right;
        auto* samples = static_cast<float*>(plane.data);
        const uint32_t room = plane.capacity / 4;
        for (uint32_t i = 0; i < room; ++i)
            samples[i] = int(i) < n ? (c == 0 ? f(int(i)) : -f(int(i))) : 1000.0f;
    }
    return block;
}

// Whether every float of the planes beyond the samples still holds 1000.
inline bool paddingIntact(const Media::AudioBuffer& block) {
    for (int c = 0; c < block.channels; ++c) {
        const auto& plane = c == 0 ? block.left : block.right;
        const auto* samples = static_cast<const float*>(plane.data);
        for (uint32_t i = static_cast<uint32_t>(block.samples); i < plane.capacity / 4; ++i)
            if (samples[i] != 1000.0f)
                return false;
    }
    return true;
}

} // namespace InputTest
