/*
 * Reads the layout of a stored audio stream from a wave format record, turns one-second block
 * numbers into a stored byte position plus a count of samples to skip, and hands decoded PCM out
 * of a decompressor's output. AudioSourceLayout is a plain value. DecodedAudio keeps a read
 * offset, a count of waiting bytes and a count of bytes still to skip. restart clears them,
 * takeDecoded refills them after each decode, and drain consumes them.
 */
#include "plugin/audio_block_reader.h"

#include "platform/codec/codec_formats.h"
#include "plugin/little_endian.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

namespace {

constexpr uint16_t FormatMsAdpcm = 2;
constexpr uint16_t FormatImaAdpcm = 0x11;


constexpr uint16_t FormatExtensible = 0xFFFE;

} // namespace

uint16_t storedFormatTag(const void* format, uint32_t size) {
    if (!format || size < 2)
        return 0;
    const auto* p = static_cast<const uint8_t*>(format);
    uint16_t tag = u16(p);
    // The sub-format GUID begins at byte 24 with the tag it stands for.
    if (tag == FormatExtensible && size >= 40)
        return u16(p + 24);
    return tag;
}

AudioSourceLayout AudioSourceLayout::fromFormat(const void* format, uint32_t size) {
    AudioSourceLayout layout;
    if (!format || size < 16)
        return layout;
    const auto* p = static_cast<const uint8_t*>(format);
    uint16_t tag = storedFormatTag(format, size);
    uint32_t channels = u16(p + 2);
    layout.sampleRate = u32(p + 4);
    layout.avgBytesPerSec = u32(p + 8);
    layout.blockAlign = u16(p + 12);
    uint32_t bits = u16(p + 14);
    // A zero alignment is derived from the channels and bits: 2 channels of 16 bits give 4.
    if (layout.blockAlign == 0)
        layout.blockAlign = bits * channels / 8;
    if (tag == Platform::WaveFormatPcm || tag == Platform::WaveFormatFloat) {
        // Stored PCM: a sample frame is a block of the channels' samples, whatever the header says
        // about the alignment and the byte rate.
        layout.samplesPerBlock = 1;
        // For example, 16-bit stereo gives 2 × 2 = 4 bytes a frame, which at 48000 Hz is 192000
        // bytes a second, capped at UINT32_MAX.
        layout.blockAlign = bits / 8 * channels;
        layout.avgBytesPerSec = uint32_t(std::min<uint64_t>(uint64_t(layout.blockAlign) * layout.sampleRate, UINT32_MAX));
    } else if ((tag == FormatMsAdpcm || tag == FormatImaAdpcm) && size >= 20) {
        layout.samplesPerBlock = u16(p + 18); // the ADPCM extra bytes begin with the samples per block
    }
    if (layout.avgBytesPerSec == 0)
        layout.avgBytesPerSec = uint32_t(std::min<uint64_t>(uint64_t(channels) * bits / 8 * layout.sampleRate, UINT32_MAX));
    return layout;
}

AudioSourceLayout::Start AudioSourceLayout::startOf(int64_t block) const {
    Start start;
    if (block <= 0)
        return start;
    if (samplesPerBlock > 0 && blockAlign > 0) {
        // block × sampleRate is the block's first sample. With IMA ADPCM at 44100 Hz, 1017 samples
        // per block and 2048-byte blocks, block 2 is sample 88200. That falls in codec block 86,
        // which starts at sample 87462 and byte 176128, so 738 samples are skipped.
        uint64_t first = uint64_t(block) * sampleRate;
        uint64_t codecBlock = first / samplesPerBlock;
        start.bytePosition = codecBlock * blockAlign;
        start.skipSamples = first - codecBlock * samplesPerBlock;
    } else {
        // Without codec blocks, the position is whole seconds at the byte rate and nothing is
        // skipped.
        start.bytePosition = uint64_t(block) * avgBytesPerSec;
    }
    return start;
}

uint64_t AudioSourceLayout::samplesHeldBy(uint64_t dataBytes) const {
    if (samplesPerBlock > 0 && blockAlign > 0)
        return (dataBytes / blockAlign + (dataBytes % blockAlign != 0 ? 1 : 0)) * samplesPerBlock;
    // Speech codecs at their lowest rates come to some 64 samples a byte (6 kbit/s at 48 kHz).
    constexpr uint64_t MaxSamplesPerByte = 128;
    // The min keeps the product within 64 bits.
    return std::min<uint64_t>(dataBytes, UINT64_MAX / MaxSamplesPerByte) * MaxSamplesPerByte;
}

void DecodedAudio::restart(uint64_t skipBytes) {
    if (decoder_.stream)
        decoder_.stream->reset();
    // With the decoded count at zero, nothing decoded before the jump is handed out by the next
    // takeDecoded.
    decoder_.header.sourceLength = 0;
    decoder_.decodedBytes = 0;
    offset_ = waiting_ = 0;
    skip_ = skipBytes;
}

void DecodedAudio::takeDecoded() {
    offset_ = 0;
    waiting_ = decoder_.decodedBytes;
    // skip_ can outlast one decode: each output gives up as much as it holds until the skip is
    // spent.
    uint32_t skipped = uint32_t(std::min<uint64_t>(skip_, waiting_));
    offset_ += skipped;
    waiting_ -= skipped;
    skip_ -= skipped;
}

uint32_t DecodedAudio::drain(uint8_t* out, uint32_t room) {
    // Copies from the read offset, so calls made in turn walk through the output until nothing is
    // waiting.
    uint32_t n = std::min(room, waiting_);
    if (n > 0)
        std::memcpy(out, static_cast<const uint8_t*>(decoder_.output.data) + offset_, n);
    offset_ += n;
    waiting_ -= n;
    return n;
}

} // namespace Plugin
