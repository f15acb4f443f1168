#pragma once
// Compressed audio to 16-bit PCM on FFmpeg's decoders, in the shape of a system audio codec manager:
// drivers, each a decoder for one or more RIFF wave format tags, and conversion streams that turn
// a byte stream of the source format into interleaved PCM.
//
// Status codes follow the multimedia layout: 0 success, 1 general error, 7 out of memory, 11 invalid
// parameter, 512 conversion not possible. A stream belongs to one thread at a time.

#include "platform/codec/codec_formats.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Platform {

namespace AudioStatus {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t Error = 1;
inline constexpr int32_t NoMemory = 7;
inline constexpr int32_t InvalidParam = 11;
inline constexpr int32_t NotPossible = 512;
} // namespace AudioStatus

struct AudioDriverInfo {
    uint32_t id = 0;       // identifies the driver for openAudioStream
    uint32_t priority = 0; // lower values are tried first
    std::vector<uint16_t> formatTags;
};

// Every decoder of this machine that reads a RIFF wave format tag other than PCM (1) and float (3).
// Thread-safe; the list is the same for the whole run.
const std::vector<AudioDriverInfo>& enumerateAudioDrivers();

// The conversion header: the caller owns both buffers; convert reports what it used.
struct AudioStreamHeader {
    const uint8_t* source = nullptr;
    uint32_t sourceLength = 0;
    uint32_t sourceLengthUsed = 0;
    uint8_t* dest = nullptr;
    uint32_t destLength = 0;
    uint32_t destLengthUsed = 0;
};

class AudioStream {
public:
    ~AudioStream();
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Opens a stream of the driver from the source format record (formatSize bytes, its extra bytes
    // included) to dest, which must be 16-bit PCM with the source's channels and rate.
    static int32_t open(uint32_t driverId, const void* sourceFormat, size_t formatSize,
                        const WaveFormatEx& dest, std::unique_ptr<AudioStream>& out);

    // Converts source bytes until the destination is full or the source holds no further whole
    // packet. Bytes that did not make a whole packet stay unused for the next call; PCM that did not
    // fit is kept inside the stream and delivered first by the next call. Packets a decoder rejects
    // as invalid are skipped.
    int32_t convert(AudioStreamHeader& header);

    // Drops the decoder's state and the PCM it still holds (a jump in the stream).
    void reset();

private:
    AudioStream();
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace Platform
