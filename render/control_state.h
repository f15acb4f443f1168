#pragma once
// What the render sections record in the control effects and read back from them. The group control
// effects derive from these; the sections find them as the top effect of a control object.
//
// Threads: the request workers write the enclosing layer before the control's task is queued; the
// object workers read it and the gains. Several request threads may render one scene at once (a
// scene's audio for a waveform while it plays), so the layer is an atomic.

#include <atomic>
#include <cstdint>
#include <memory>

namespace Edit {
class Object;
}

namespace Render {

// "グループ制御": the layer of the group control that encloses it, -1 when none.
class GroupControlState {
public:
    std::atomic<int32_t> parentGroupLayer{-1};

    // The state of the object's top effect, or null when it has none.
    static GroupControlState* find(const Edit::Object* object);

protected:
    ~GroupControlState() = default;
};

// "グループ制御(音声)": the enclosing layer, and the gains its controlAudio computed (its own items
// times the enclosing group's gains), read by the audio outputs of the objects in its range.
class GroupAudioControlState {
public:
    std::atomic<int32_t> parentGroupLayer{-1};
    float leftGain = 1.0f;
    float rightGain = 1.0f;

    static GroupAudioControlState* find(const Edit::Object* object);

protected:
    ~GroupAudioControlState() = default;
};

} // namespace Render
