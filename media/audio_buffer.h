#pragma once
// Audio as 32-bit float planes (left, right), the interleaved output formats made from them, the
// timeline waveform of a source and the two frequency analyses.
//
// Threads: a buffer belongs to one thread at a time; nothing here locks. Only allocate, clone,
// convertTo and the analyses allocate memory, so mixing and clearing are safe on the audio workers.

#include "core/data_buffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

// Interleaved audio for playback and file output. The caller sets formatTag, bitsPerSample, channels
// and blockAlign; AudioBuffer::convertTo fills samples and data.
struct RawAudioBuffer {
    System::AlignedBuffer data;
    int32_t samples = 0;
    int32_t blockAlign = 0;
    int32_t formatTag = 0;
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
};

class AudioBuffer {
public:
    AudioBuffer() = default;
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Planes of (samples * 4 + 31) & ~31 bytes, 32-byte aligned, size samples * 4; the right plane
    // only for 2 channels. Contents are undefined.
    void allocate(int32_t samples, int32_t channels);
    // Channel 1 of a mono buffer is its left plane.
    float* getChannel(int32_t channel);
    const float* getChannel(int32_t channel) const;
    void clear();
    void clearFrom(uint32_t index);
    std::unique_ptr<AudioBuffer> clone() const;
    // Copies source samples [from, to) of both channels to destIndex, as many as fit; returns the
    // index behind the last sample written.
    uint32_t copyFrom(uint32_t destIndex, const AudioBuffer& source, uint32_t from, uint32_t to);
    // channel 0 += leftGain * source channel 0, channel 1 += rightGain * source channel 1, over the
    // shorter of the two buffers, each as one fused multiply-add.
    void mix(const AudioBuffer& source, float leftGain, float rightGain);
    // Stereo PCM 16, stereo float 32 or mono float 32 by out's fields; anything else throws
    // "audio format not supported.". A mono buffer gives its one plane as mono output; a stereo
    // buffer gives L + R.
    void convertTo(RawAudioBuffer& out) const;
    // Levels of min(bands, 1024) frequency bands, 0..32767; empty for bands <= 0.
    std::vector<float> getSpectrum(int32_t bands) const;
    // 1024 magnitudes (x 48, clamped to 32767) of the last 2048-sample window of the mono mix.
    std::vector<float> getFourier() const;

    int32_t getChannels() const { return channels; }
    int32_t getSamples() const { return samples; }

    System::AlignedBuffer left;
    System::AlignedBuffer right;
    int32_t channels = 0;
    int32_t samples = 0;
};

// One decoded block of a media file as the built-in readers deliver it: bytes in the stored layout.
struct AudioBlockData {
    System::AlignedBuffer data; // size = the byte count
    int32_t formatTag = 0;      // 1 PCM, 3 IEEE float
    int32_t samples = 0;
    int32_t bitsPerSample = 0;
    int32_t channels = 0;
};

// An AudioBuffer made from a decoded block; unconvertible layouts give an empty stereo buffer and a
// warning.
class AudioBlockBuffer : public AudioBuffer {
public:
    // An empty block, for a block rendered rather than read (allocate() sizes it).
    AudioBlockBuffer() = default;
    explicit AudioBlockBuffer(const AudioBlockData& block);
};

// The gains of a layer's volume (percent) and balance (-100 .. 100): both sides volume / 100, then
// with b = balance / 100 the left side times (1 - b) when b > 0, the right side times (1 + b) when b < 0.
struct Volume {
    float left = 1.0f;
    float right = 1.0f;

    static Volume fromLayer(float volume, float balance);
};

// Per block of a source, 128 (minimum, maximum) byte pairs at byte block * 256.
struct WaveformBuffer {
    System::AlignedBuffer data;
    int32_t pairCount = 0;

    // Room for blocks blocks, all pairs (0, 0).
    void allocate(int32_t blocks);
    // Fills the pairs of the block from audio (all zero without audio); nothing for a block beyond
    // pairCount.
    void setBlock(const AudioBuffer* audio, int32_t block);
};

} // namespace Media
