#pragma once
// Sound output on SDL2's audio subsystem, in the shape of a voice-based audio engine: the engine
// (the audio subsystem), a mastering voice (the default output device is available) and one source
// voice that plays caller buffers of interleaved 32-bit float stereo in the order they were submitted.
//
// Threads: every member is called from one thread (the UI thread); SDL plays on its own thread and
// reads the submitted buffers there. A submitted buffer stays owned by the caller, who must keep it
// alive until buffersQueued() says it is no longer queued, or until flush() or destruction.
// Status codes are in the HRESULT layout (0 = success).

#include <cstdint>
#include <memory>

namespace Platform {

namespace AudioOutputStatus {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t Fail = static_cast<int32_t>(0x80004005u);
inline constexpr int32_t InvalidCall = static_cast<int32_t>(0x88960001u);
inline constexpr int32_t DeviceInvalidated = static_cast<int32_t>(0x88960004u);
} // namespace AudioOutputStatus

class AudioOutput {
public:
    AudioOutput();
    ~AudioOutput(); // closes the device and leaves the audio subsystem
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Joins the audio subsystem (the engine).
    int32_t initialize();
    // Checks that an output device is available (the mastering voice).
    int32_t createMaster();
    void destroyMaster();
    // Opens the device for float stereo at the rate, paused (the source voice).
    int32_t createSource(int32_t sampleRate);
    void destroySource();
    bool hasSource() const;

    // Changes the rate of the source voice; buffers still queued stay queued.
    int32_t setSampleRate(int32_t sampleRate);
    int32_t start();
    int32_t stop();
    // Gain 0.0 .. 1.0 applied to every sample played from now on.
    int32_t setVolume(float volume);
    // Queues size bytes (whole frames of 8 bytes; a rest is not played) behind the buffers already
    // queued. Every accepted buffer counts in buffersQueued(), an empty one too.
    int32_t submit(const void* data, uint32_t size);
    // Drops every queued buffer; none is read after this returns.
    int32_t flush();
    // Buffers not yet played to their end (the one playing counts).
    uint32_t buffersQueued() const;
    // Sample frames played since the source voice was created.
    uint64_t samplesPlayed() const;
    float getVolume() const;
    int32_t getSampleRate() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Platform
