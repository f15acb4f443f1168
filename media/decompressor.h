#pragma once
// Decoders for the compressed streams of AVI and WAV files: AudioDecompressor turns a compressed
// audio byte stream into 16-bit PCM, VideoDecompressor turns compressed frames into YUY2 or RGB rows.
// Both run over the codecs of platform/codec; a codec failure becomes an ordinary error.
//
// Ownership and threads: a decompressor belongs to one open media file, whose reader serialises
// every call on it. The reader fills sourceFormat before open or begin and reads output afterwards.

#include "core/data_buffer.h"
#include "platform/codec/audio_codec.h"
#include "platform/codec/codec_formats.h"
#include "platform/codec/video_codec.h"

#include <cstdint>
#include <memory>

namespace System {
class File;
}

namespace Media {

class AudioDecompressor {
public:
    AudioDecompressor() = default;
    ~AudioDecompressor();
    AudioDecompressor(const AudioDecompressor&) = delete;
    AudioDecompressor& operator=(const AudioDecompressor&) = delete;

    // Sets outputFormat to 16-bit PCM with the source's channels and rate, then opens a stream with
    // the first codec (in ascending priority) that takes the source format. false when sourceFormat
    // is empty or shorter than a wave format record, when no codec reads its tag, or when the format
    // is beyond the limits (1..8 channels, 1..768000 Hz).
    bool open();
    // Appends compressed bytes behind the ones waiting in source; throws "not enough source buffer."
    // when they do not fit.
    void insertSourceData(const void* bytes, uint32_t n);
    // The same, reading the n bytes from the file's current position straight into the buffer.
    void insertSourceData(System::File& file, uint32_t n);
    // Converts what source holds; decodedBytes bytes of PCM are then at the start of output, and the
    // source bytes the codec did not take wait at the start of source. Does nothing unless open.
    // A codec error throws "acmStreamConvert failed.".
    void decode();
    // Bytes waiting in source.
    uint32_t getSourceLength() const { return header.sourceLength; }

    System::DataBuffer sourceFormat; // the stream's wave format record with its extra bytes
    Platform::WaveFormatEx outputFormat{};
    std::unique_ptr<Platform::AudioStream> stream;
    Platform::AudioStreamHeader header;
    bool prepared = false;
    System::DataBuffer source;
    System::DataBuffer output;
    uint32_t decodedBytes = 0;

private:
    void close();
};

class VideoDecompressor {
public:
    VideoDecompressor() = default;
    ~VideoDecompressor() { close(); }
    VideoDecompressor(const VideoDecompressor&) = delete;
    VideoDecompressor& operator=(const VideoDecompressor&) = delete;

    // Opens the codec for a four-character code (the stream's handler or its compression); false
    // when none exists.
    bool openCodec(uint32_t handler);
    // Opens a codec that reads sourceFormat; false when none does.
    bool locateCodec();
    // Asks the open codec for an output of this compression and bit count (0: the source's) at the
    // source's size; true when it accepted and began.
    bool begin(uint32_t compression, uint16_t bitCount);
    // Decodes one frame; true when the codec succeeded. frameDecoded then tells whether output holds
    // a new picture: a codec that reorders frames (B-frames) gives nothing for its first frames and
    // every picture later, in display order, one per call; a dropped frame (size 0) gives a picture
    // only when one is waiting. Without a new picture output keeps the previous one. The frame's tag
    // (its number in the file) comes back as decodedTag with the picture decoded from it.
    bool decode(const void* data, uint32_t size, bool notKeyFrame, int64_t tag = -1);
    // At the end of the stream: puts the next picture the codec still holds into output; false when
    // none is left (or on failure). Call until false to get the last frames.
    bool flush();
    // Forgets the pictures the codec holds, before decoding from another position.
    void reset();
    // With keepPictures set, decode and flush keep each new picture unconverted (frameDecoded still
    // tells that one came) and output changes only through convertKept, which converts the last one:
    // a reader that passes pictures on its way to a frame converts the one it stops at.
    bool convertKept();
    // The same last picture straight into the caller's rows (top first, pitch bytes apart) instead of
    // output, which stays as it was: a reader that copied output into an image of its own saves that
    // copy. False when no picture is kept or the rows do not fit.
    bool convertKeptInto(uint8_t* rows, size_t size, uint32_t pitch);

    bool keepPictures = false;
    uint64_t convertedPictures = 0; // pictures converted into output since the decompressor was made
    // Ends decompression and closes the codec.
    void close();

    System::DataBuffer sourceFormat; // the stream's bitmap header with its extra bytes
    Platform::BitmapInfoHeader outputFormat{};
    System::DataBuffer output;
    std::unique_ptr<Platform::VideoCodec> codec;
    bool begun = false;
    bool frameDecoded = false; // output holds the picture of the last decode or flush
    int64_t decodedTag = -1;   // the tag of the frame that picture was decoded from
};

} // namespace Media
