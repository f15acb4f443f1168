#pragma once
// What the AVI and WAV readers share for audio: where a one-second block starts in the stored
// bytes, and the hand-over of decoded PCM from the decompressor into the block.
//
// Threads: used under the shared audio read buffer's mutex only.

#include "media/decompressor.h"

#include <cstdint>

namespace Plugin {

// The format tag of a wave format record; an extensible record (0xFFFE) gives the tag of its
// sub-format, so extensible PCM and float are read as stored.
uint16_t storedFormatTag(const void* format, uint32_t size);

// The layout of a stored audio stream, from its format record.
struct AudioSourceLayout {
    uint32_t blockAlign = 0;      // bytes of one codec block (one sample frame for PCM)
    uint32_t avgBytesPerSec = 0;  // stored bytes per second
    uint32_t samplesPerBlock = 0; // samples a codec block decodes to; 0 when unknown
    uint32_t sampleRate = 0;

    // Reads the layout of a wave format record of size bytes (the fields are checked by the caller).
    // PCM and float take their alignment and byte rate from the channels and bits alone.
    static AudioSourceLayout fromFormat(const void* format, uint32_t size);

    // Where block n starts: the stored byte position of the codec block that holds the block's first
    // sample, and how many decoded samples precede that sample inside the codec block. Without a
    // known codec block the second's byte position is used.
    struct Start {
        uint64_t bytePosition = 0;
        uint64_t skipSamples = 0;
    };
    Start startOf(int64_t block) const;

    // The most samples dataBytes of the stream can decode to: whole codec blocks when their samples
    // are known, else a bound no audio codec goes beyond.
    uint64_t samplesHeldBy(uint64_t dataBytes) const;
};

// Decoded PCM waiting in the decompressor's output, handed out in order; skipBytes are dropped first.
class DecodedAudio {
public:
    explicit DecodedAudio(Media::AudioDecompressor& decoder) : decoder_(decoder) {}
    // Drops the decoder's source, its state and what was decoded (a jump in the stream).
    void restart(uint64_t skipBytes);
    // After decoder.decode(): what it produced becomes the waiting PCM.
    void takeDecoded();
    // Copies waiting PCM into out (at most room bytes); returns the bytes copied.
    uint32_t drain(uint8_t* out, uint32_t room);

private:
    Media::AudioDecompressor& decoder_;
    uint32_t offset_ = 0;
    uint32_t waiting_ = 0;
    uint64_t skip_ = 0;
};

} // namespace Plugin
