#pragma once
// Sound output during preview playback: one stream of interleaved 32-bit float stereo at the
// project's rate. Every buffer handed to the output is kept here until the output has played it.
//
// Threads: every member runs on the UI thread (the playback ticks, start and stop of playback); the
// output plays the buffers on its own thread. The service exists once, held by the entry function.

#include "core/data_buffer.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace Platform {
class AudioOutput;
}

namespace Media {

class XAudio2Service {
public:
    XAudio2Service();
    ~XAudio2Service();
    XAudio2Service(const XAudio2Service&) = delete;
    XAudio2Service& operator=(const XAudio2Service&) = delete;

    // Prepares the output for a rate; an existing stream only changes its rate and keeps its queue.
    // Never throws: a failure logs "audio player initialize failed." and leaves the service without
    // output, so every other call does nothing until a later createPlayer succeeds.
    void createPlayer(int32_t sampleRate);
    void play();
    void stop();
    // 0..100 (clamped) as gain 0.0..1.0.
    void setVolume(int32_t volume);
    // Keeps the buffer (counted in queuedBytes) and returns it; the service owns it from now on.
    System::AlignedBuffer& pushBuffer(std::unique_ptr<System::AlignedBuffer> buffer);
    // Frees played buffers, keeps this one and queues it for output. Without output it is freed.
    void submitBuffer(std::unique_ptr<System::AlignedBuffer> buffer);
    // Frees buffers from the oldest on until no more remain than the output still holds queued.
    void releasePlayedBuffers();
    // Drops everything queued and frees every buffer.
    void clearBuffer();

    bool hasPlayer() const { return sourceVoice; }
    bool isPlaying() const { return playing; }
    int32_t getSampleRate() const { return sampleRate; }
    size_t getQueueCount() const { return queue.size(); }
    // Buffers the output has not finished playing (the one playing counts); 0 without output. The
    // player reads the voice's state from it.
    uint32_t getVoiceQueuedCount() const;
    int32_t getQueuedBytes() const { return queuedBytes; }
    // The output underneath, null before the first createPlayer; for inspection only.
    const Platform::AudioOutput* getOutput() const { return xaudio.get(); }

private:
    void initialize();
    void destroyVoices();

    std::deque<std::unique_ptr<System::AlignedBuffer>> queue;
    int32_t queuedBytes = 0;
    bool playing = false;
    std::unique_ptr<Platform::AudioOutput> xaudio;
    bool masteringVoice = false;
    bool sourceVoice = false;
    int32_t sampleRate = 0;
};

} // namespace Media
