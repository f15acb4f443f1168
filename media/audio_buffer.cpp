/*
 * Stores and converts audio held as float planes. allocate sizes the planes, and getChannel picks
 * one: a mono buffer answers channel 1 with its left plane, so copyFrom and mix can treat every
 * buffer as two channels. convertTo packs the planes into one of three interleaved layouts, and
 * AudioBlockBuffer's constructor unpacks decoded file bytes into planes. WaveformBuffer reduces
 * each block of a source to 128 minimum and maximum byte pairs. Volume turns a layer's volume and
 * balance into gains for each side.
 */
#include "media/audio_buffer.h"

#include "core/exception.h"
#include "core/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Media {

namespace {

constexpr int32_t FormatPcm = 1;
constexpr int32_t FormatFloat = 3;

// Bytes are counted in 64 bits and rounded up to a multiple of 32; a size that does not fit in 32
// bits throws rather than allocating a truncated amount. For example, 10 samples give size 40 in a
// 64-byte allocation.
void allocatePlane(System::AlignedBuffer& plane, int32_t samples) {
    uint64_t bytes = uint64_t(samples) * 4u;
    uint64_t rounded = (bytes + 31u) & ~uint64_t(31);
    if (rounded > std::numeric_limits<uint32_t>::max())
        throw System::makeErrorCodeException("System::AlignedBuffer::allocMemory", System::ErrorNotEnoughMemory);
    plane.allocMemory(static_cast<uint32_t>(rounded));
    plane.size = static_cast<uint32_t>(bytes);
}

void clearPlane(System::AlignedBuffer& plane, uint32_t from, uint32_t samples) {
    // Nothing is cleared when from is at or past the end or when the plane was never allocated.
    if (from >= samples || !plane.data)
        return;
    std::memset(static_cast<float*>(plane.data) + from, 0, size_t(samples - from) * sizeof(float));
}

} // namespace

void AudioBuffer::allocate(int32_t sampleCount, int32_t channelCount) {
    // A negative count allocates empty planes. Any channel count other than 2 keeps only the left
    // plane and frees the right one.
    sampleCount = std::max(sampleCount, 0);
    allocatePlane(left, sampleCount);
    if (channelCount == 2)
        allocatePlane(right, sampleCount);
    else
        right.freeMemory();
    channels = channelCount;
    samples = sampleCount;
}

float* AudioBuffer::getChannel(int32_t channel) {
    return static_cast<float*>(channel != 0 && channels == 2 ? right.data : left.data);
}

const float* AudioBuffer::getChannel(int32_t channel) const {
    return static_cast<const float*>(channel != 0 && channels == 2 ? right.data : left.data);
}

void AudioBuffer::clear() { clearFrom(0); }

void AudioBuffer::clearFrom(uint32_t index) {
    // Clears from index to the end of each plane in use; an index at or past samples clears
    // nothing.
    uint32_t count = static_cast<uint32_t>(std::max(samples, 0));
    clearPlane(left, index, count);
    if (channels == 2)
        clearPlane(right, index, count);
}

std::unique_ptr<AudioBuffer> AudioBuffer::clone() const {
    auto copy = std::make_unique<AudioBuffer>();
    // allocate gives the copy the same sample and channel counts; sample bytes are copied only
    // when there are any.
    copy->allocate(samples, channels);
    size_t bytes = size_t(std::max(samples, 0)) * sizeof(float);
    if (bytes > 0) {
        std::memcpy(copy->left.data, left.data, bytes);
        if (channels == 2)
            std::memcpy(copy->right.data, right.data, bytes);
    }
    return copy;
}

uint32_t AudioBuffer::copyFrom(uint32_t destIndex, const AudioBuffer& source, uint32_t from, uint32_t to) {
    if (from >= to)
        return destIndex;
    // n is the least of three counts: the room after destIndex, the count asked for, and what the
    // source holds after from. For example, a 100-sample destination with destIndex 90, a
    // 50-sample source, from 40 and to 60 give room 10, asked 20 and available 10. So 10 samples
    // move and 100 is returned.
    uint32_t room = destIndex < uint32_t(std::max(samples, 0)) ? uint32_t(samples) - destIndex : 0;
    // Never read past the source either.
    uint32_t available = from < uint32_t(std::max(source.samples, 0)) ? uint32_t(source.samples) - from : 0;
    uint32_t n = std::min({room, to - from, available});
    if (n == 0)
        return destIndex + n;
    // On a mono destination both copies land in its one plane, and the second copy, from source
    // channel 1, is written last.
    std::memcpy(getChannel(0) + destIndex, source.getChannel(0) + from, size_t(n) * sizeof(float));
    std::memcpy(getChannel(1) + destIndex, source.getChannel(1) + from, size_t(n) * sizeof(float));
    return destIndex + n;
}

void AudioBuffer::mix(const AudioBuffer& source, float leftGain, float rightGain) {
    // Only the first min(samples, source.samples) samples change; an empty buffer on either side
    // leaves this one as it was.
    int32_t n = std::min(samples, source.samples);
    if (n <= 0)
        return;
    float* l = getChannel(0);
    const float* sl = source.getChannel(0);
    for (int32_t i = 0; i < n; ++i)
        l[i] = std::fma(leftGain, sl[i], l[i]);
    // For a mono destination this is the left plane again, so it takes both sources with their
    // gains.
    float* r = getChannel(1);
    const float* sr = source.getChannel(1);
    for (int32_t i = 0; i < n; ++i)
        r[i] = std::fma(rightGain, sr[i], r[i]);
}

namespace {
// A float sample as a 16-bit one, rounded and saturated. Float files may hold anything; a NaN, which
// no comparison orders and no integer holds, is silence.
int16_t toPcm16(float sample) {
    // nearbyint rounds by the current mode, which is to nearest by default. 1.0 scales to 32768
    // and saturates to 32767, while -1.0 gives -32768.
    if (std::isnan(sample))
        return 0;
    return static_cast<int16_t>(std::clamp(std::nearbyint(sample * 32768.0f), -32768.0f, 32767.0f));
}
} // namespace

void AudioBuffer::convertTo(RawAudioBuffer& out) const {
    int32_t count = std::max(samples, 0);
    // The size is samples times the caller's blockAlign, rounded up to a multiple of 64, with a
    // negative blockAlign counted as 0. samples and data are set before the format is checked, so
    // they are already filled when an unsupported format throws.
    uint64_t bytes = uint64_t(count) * uint64_t(std::max(out.blockAlign, 0));
    uint64_t rounded = (bytes + 63u) & ~uint64_t(63);
    if (rounded > std::numeric_limits<uint32_t>::max())
        throw System::makeErrorCodeException("System::AlignedBuffer::allocMemory", System::ErrorNotEnoughMemory);
    out.samples = count;
    out.data.allocMemory(static_cast<uint32_t>(rounded));
    out.data.size = static_cast<uint32_t>(bytes);

    // The caller's block alignment must be the format's, or the writes below would leave the buffer.
    int32_t needed = out.channels * (out.bitsPerSample / 8);
    // Stereo 16-bit, for example, needs blockAlign 2 * 2 = 4; any other value reaches the throw.
    bool aligned = out.blockAlign == needed;
    const float* l = getChannel(0);
    const float* r = getChannel(1);
    if (aligned && out.channels == 2 && out.formatTag == FormatPcm && out.bitsPerSample == 16) {
        auto* o = static_cast<int16_t*>(out.data.data);
        for (int32_t i = 0; i < count; ++i) {
            o[i * 2] = toPcm16(l[i]);
            o[i * 2 + 1] = toPcm16(r[i]);
        }
        return;
    }
    if (aligned && out.channels == 2 && out.formatTag == FormatFloat && out.bitsPerSample == 32) {
        auto* o = static_cast<float*>(out.data.data);
        for (int32_t i = 0; i < count; ++i) {
            o[i * 2] = l[i];
            o[i * 2 + 1] = r[i];
        }
        return;
    }
    if (aligned && out.channels == 1 && out.formatTag == FormatFloat && out.bitsPerSample == 32) {
        auto* o = static_cast<float*>(out.data.data);
        // A stereo source gives L + R, unscaled.
        if (channels == 2) {
            for (int32_t i = 0; i < count; ++i)
                o[i] = l[i] + r[i];
        } else if (count > 0) {
            // A mono source is its one plane: adding channel 1 would count that plane twice.
            std::memcpy(o, l, size_t(count) * sizeof(float));
        }
        return;
    }
    throw System::makeExceptionFormat("Media::AudioBuffer::convertTo", "audio format not supported.",
                                      L"format = %d, bit = %d, ch = %d", out.formatTag, out.bitsPerSample,
                                      out.channels);
}

AudioBlockBuffer::AudioBlockBuffer(const AudioBlockData& block) {
    // A block without data counts as 0 bytes. Sample counts come from the byte count, not from
    // block.samples, and the bytes of an incomplete last frame are dropped; 10 bytes of stereo
    // 16-bit give 2 samples.
    uint32_t n = block.data.data ? block.data.size : 0;
    const auto* bytes = static_cast<const uint8_t*>(block.data.data);
    // memcpy reads each 16-bit value without relying on the alignment of the byte stream; dividing
    // by 32768 maps -32768..32767 to -1 up to just below 1.
    auto pcm16 = [&](uint32_t index) {
        int16_t v;
        std::memcpy(&v, bytes + size_t(index) * 2u, 2);
        return float(v) * (1.0f / 32768.0f);
    };
    auto pcm24 = [&](uint32_t index) {
        const uint8_t* b = bytes + size_t(index) * 3u;
        // The three little-endian bytes fill the top 24 bits of an int, so their sign becomes the
        // int's sign. Dividing by 2^31 then gives -1 up to just below 1; bytes 00 00 80 give -1.
        auto v = static_cast<int32_t>(uint32_t(b[2]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[0]) << 8);
        return float(v) * (1.0f / 2147483648.0f);
    };
    int32_t tag = block.formatTag, bits = block.bitsPerSample, ch = block.channels;
    if (tag == FormatFloat && bits == 32 && ch == 2) {
        allocate(static_cast<int32_t>(n / 8), 2);
        const auto* f = static_cast<const float*>(block.data.data);
        for (int32_t i = 0; i < samples; ++i) {
            getChannel(0)[i] = f[i * 2];
            getChannel(1)[i] = f[i * 2 + 1];
        }
    } else if (tag == FormatFloat && bits == 32 && ch == 1) {
        allocate(static_cast<int32_t>(n / 4), 1);
        if (samples > 0)
            std::memcpy(left.data, block.data.data, size_t(samples) * 4u);
    } else if (tag == FormatPcm && bits == 16 && ch == 2) {
        allocate(static_cast<int32_t>(n / 4), 2);
        for (int32_t i = 0; i < samples; ++i) {
            getChannel(0)[i] = pcm16(uint32_t(i) * 2u);
            getChannel(1)[i] = pcm16(uint32_t(i) * 2u + 1u);
        }
    } else if (tag == FormatPcm && bits == 16 && ch == 1) {
        // Mono integer sources become stereo buffers with each sample written to both planes,
        // while mono float sources stay mono.
        allocate(static_cast<int32_t>(n / 2), 2);
        for (int32_t i = 0; i < samples; ++i)
            getChannel(0)[i] = getChannel(1)[i] = pcm16(uint32_t(i));
    } else if (tag == FormatPcm && bits == 24 && ch == 2) {
        allocate(static_cast<int32_t>(n / 6), 2);
        for (int32_t i = 0; i < samples; ++i) {
            getChannel(0)[i] = pcm24(uint32_t(i) * 2u);
            getChannel(1)[i] = pcm24(uint32_t(i) * 2u + 1u);
        }
    } else if (tag == FormatPcm && bits == 24 && ch == 1) {
        allocate(static_cast<int32_t>(n / 3), 2);
        for (int32_t i = 0; i < samples; ++i)
            getChannel(0)[i] = getChannel(1)[i] = pcm24(uint32_t(i));
    } else {
        System::Log::warn("Media::AudioBlockBuffer::AudioBlockBuffer",
                          "can not convert audio data. format=%d bit=%d channel=%d", tag, bits, ch);
        // An unknown layout still leaves a usable stereo buffer with no samples.
        allocate(0, 2);
    }
}

void WaveformBuffer::allocate(int32_t blocks) {
    blocks = std::max(blocks, 0);
    // Each block takes 256 bytes, which is 128 byte pairs. pairCount counts the pairs of all
    // blocks, so 3 blocks give 384.
    data.allocMemory(static_cast<uint32_t>(blocks) * 256u);
    if (data.size > 0)
        std::memset(data.data, 0, data.size);
    pairCount = blocks * 128;
}

void WaveformBuffer::setBlock(const AudioBuffer* audio, int32_t block) {
    // Skips a negative block, a block whose 128 pairs would pass pairCount, or an unallocated
    // buffer. With 3 blocks, block 3 would need pairs up to 512, which is more than 384. The
    // 64-bit product keeps a large block number from wrapping.
    if (block < 0 || (int64_t(block) + 1) * 128 > pairCount || !data.data)
        return;
    auto* pairs = static_cast<uint8_t*>(data.data) + size_t(block) * 256u;
    if (!audio) {
        std::memset(pairs, 0, 256);
        return;
    }
    uint32_t count = static_cast<uint32_t>(std::max(audio->samples, 0));
    const float* channel[2] = {audio->getChannel(0), audio->getChannel(1)};
    // Clamped before the conversion: a float sample may be far beyond what an int holds.
    auto toByte = [](float v) { return static_cast<uint8_t>(int(std::clamp((v + 1.0f) * 128.0f, 0.0f, 255.0f))); };
    // The samples are cut into 128 slices, slice i - 1 running from count * (i - 1) / 128 up to
    // count * i / 128. With 1000 samples, slice 0 is 0..6 and slice 1 is 7..14.
    for (uint32_t i = 1; i <= 128; ++i) {
        uint32_t begin = (count * (i - 1)) >> 7;
        uint32_t end = (count * i) >> 7;
        // low and high start at 0, so every pair includes zero. Both channels feed the same pair,
        // and a mono buffer reads its one plane twice.
        float low = 0.0f, high = 0.0f;
        for (const float* c : channel) {
            for (uint32_t k = begin; k < end; ++k) {
                low = std::min(low, c[k]);
                high = std::max(high, c[k]);
            }
        }
        // An empty slice, which occurs with fewer than 128 samples, gets 128 for both bytes, the
        // same as a zero sample. A sample of -1 maps to 0, 0 to 128, and 1 to 255 after clamping
        // from 256.
        pairs[(i - 1) * 2] = begin < end ? toByte(low) : 128;
        pairs[(i - 1) * 2 + 1] = begin < end ? toByte(high) : 128;
    }
}

Volume Volume::fromLayer(float volume, float balance) {
    Volume result;
    // For example, volume 80 and balance 50 give both gains 0.8, then left 0.8 * 0.5 = 0.4 and
    // right 0.8; balance -50 instead gives right 0.4.
    result.left = result.right = volume * 0.01f;
    const float b = balance * 0.01f;
    if (b > 0)
        result.left *= 1.0f - b;
    else if (b < 0)
        result.right *= 1.0f + b;
    return result;
}

} // namespace Media
