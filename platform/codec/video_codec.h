#pragma once
// Compressed video frames to RGB or YUY2 rows on FFmpeg's decoders, in the shape of a system video
// codec manager: a codec is opened for a four-character code, asked whether it can produce an output
// format, begun, fed one compressed frame per call and ended.
//
// Outputs: "YUY2" 16 bits (top-down rows), uncompressed 32 bits (B, G, R, A, bottom-up rows) and
// uncompressed 24 bits (B, G, R, bottom-up rows padded to 4 bytes), each at the source's size.
// Status codes follow the codec-manager layout: 0 success, negative errors. A codec belongs to one
// thread at a time.

#include "platform/codec/codec_formats.h"
#include "platform/picture_limits.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Platform {

namespace VideoStatus {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t Unsupported = -1;
inline constexpr int32_t BadFormat = -2;
inline constexpr int32_t Memory = -3;
inline constexpr int32_t Internal = -4;
inline constexpr int32_t BadParam = -5;
inline constexpr int32_t Error = -100;
} // namespace VideoStatus

// A source format whose picture passes the program's largest (pictureFits) is refused before
// anything is allocated.

class VideoCodec {
public:
    ~VideoCodec();
    VideoCodec(const VideoCodec&) = delete;
    VideoCodec& operator=(const VideoCodec&) = delete;

    // A codec for the four-character code; null when FFmpeg has no decoder for it.
    static std::unique_ptr<VideoCodec> open(uint32_t handler);
    // A codec that reads the source format (its compression code); null when none does.
    static std::unique_ptr<VideoCodec> locate(const BitmapInfoHeader& source);

    // The source format is the record as the file holds it: formatSize bytes, any codec-specific
    // bytes following the 40-byte header.
    int32_t decompressQuery(const void* source, size_t formatSize, const BitmapInfoHeader& output) const;
    int32_t decompressBegin(const void* source, size_t formatSize, const BitmapInfoHeader& output);
    // What one call put into out: whether a picture, and the tag of the frame it was decoded from.
    struct Picture {
        bool produced = false;
        int64_t tag = -1;
    };
    // Decodes one compressed frame of size bytes, tagged by the caller (its number in the file), and
    // puts at most one picture into out (output.sizeImage bytes). A codec that reorders frames
    // (B-frames) holds the first pictures back: those calls produce nothing, and every picture comes
    // out later, in display order, one per call, with the tag of its own frame. A frame of 0 bytes (a
    // dropped frame) sends nothing to the codec; it delivers a picture only when the codec has one
    // waiting. Without a picture out is untouched.
    int32_t decompress(const uint8_t* data, uint32_t size, int64_t tag, uint8_t* out, size_t outSize,
                       Picture& picture);
    // At the end of the stream: the next picture the codec still holds goes into out; none is
    // produced once none is left. A later decompress starts a new stream.
    int32_t flush(uint8_t* out, size_t outSize, Picture& picture);
    // The same two with out null: the picture is kept as it came from the decoder, unconverted, in
    // place of the one kept before, and convertKept puts it into out later. A reader going forward to
    // a frame converts only the frame it stops at, not every picture it passes.
    int32_t decompressKept(const uint8_t* data, uint32_t size, int64_t tag, Picture& picture);
    int32_t flushKept(Picture& picture);
    // The kept picture into out; Error when none is kept. pitch 0: the stream's row size (RGB rows
    // bottom-up); else the rows top first, pitch bytes apart (at least the row size), for a caller that
    // has its own image to fill.
    int32_t convertKept(uint8_t* out, size_t outSize, uint32_t pitch = 0);
    // Threads that convert a picture's rows top first, each a band (1: the calling thread alone); the
    // bytes are the same for any count. Rows stored bottom-up, and rows whose size is not a multiple
    // of 64 bytes without 64 bytes to spare before the next row, are converted on the calling thread.
    // Takes effect with the next conversion.
    void setConversionThreads(unsigned threads);
    unsigned conversionThreads() const;
    // Forgets every picture the codec holds, for decoding from another position.
    void reset();
    int32_t decompressEnd();

private:
    explicit VideoCodec(int codecId);
    // decompress and flush; out null keeps the picture unconverted.
    int32_t decode(const uint8_t* data, uint32_t size, int64_t tag, uint8_t* out, size_t outSize, Picture& picture);
    int32_t drain(uint8_t* out, size_t outSize, Picture& picture);
    struct State;
    std::unique_ptr<State> state_;
};

// The conversion threads a codec starts with: the processor's threads, at most four.
unsigned defaultConversionThreads();

// Bytes of one output row.
uint32_t videoRowBytes(int32_t width, uint16_t bitCount);

} // namespace Platform
