#pragma once
// The shared work buffers through which the media readers read: one for video frames, one for audio
// blocks. All video reads of all readers are serialised by the video buffer's mutex, all audio reads
// by the audio buffer's, so the readers need no frame or block memory of their own.
//
// Ownership: the render engine's cache service owns the pair and publishes it (publishReadBuffers)
// for its lifetime; before that, and in programs without one, the readers use a process-wide pair.
// Threads: any thread; a user locks the buffer's mutex for the whole read, decode and conversion.

#include "core/data_buffer.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <cstdint>
#include <mutex>

namespace Media {

struct VideoReadBuffer {
    std::mutex mutex;
    System::AlignedBuffer data;
    BitmapInfoHeader header{}; // describes what data holds, as its user chooses
};

struct AudioReadBuffer {
    std::mutex mutex;
    AudioBlockData block; // data.size is the used size; the memory is 32-byte aligned and rounded

    // Sets the format and sizes the block to one second of it, zero-filled (silence for PCM and
    // float alike). A format beyond 8 channels, 32 bits or 768000 Hz throws "invalid audio format.".
    void prepare(int32_t formatTag, int32_t sampleRate, int32_t bitsPerSample, int32_t channels);
    // Bytes of one second in the prepared format.
    uint32_t bytes() const { return block.data.size; }
};

// The buffers in use: the published ones, else the process-wide pair.
VideoReadBuffer& videoReadBuffer();
AudioReadBuffer& audioReadBuffer();
// Publishes the owner's buffers unless some are published already; true when these were taken.
// The owner withdraws them (withdrawReadBuffers) before destroying them, while no read runs.
bool publishReadBuffers(VideoReadBuffer* video, AudioReadBuffer* audio);
void withdrawReadBuffers(VideoReadBuffer* video, AudioReadBuffer* audio);

} // namespace Media
