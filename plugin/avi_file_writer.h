#pragma once
// The RIFF layout of an uncompressed AVI file: one video stream of DIB frames and one stereo PCM or
// float audio stream, interleaved frame by frame. A file stays one plain RIFF piece with an "idx1"
// index up to the piece limit; past it the file goes on in "AVIX" pieces with the OpenDML two-level
// index ("indx" super indexes, "ix00"/"ix01" standard indexes) and the "odml" header list.
//
// The writer lays out bytes only: the caller renders and converts the frames and owns the sink (the
// export writes into a temporary file that replaces the target when the writer has finished).
// One thread uses a writer at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Platform {
class AtomicFile;
}

namespace Plugin {

// Where the writer's bytes go: appended in order, and earlier bytes rewritten in place (headers,
// sizes). Failures throw.
class AviSink {
public:
    virtual ~AviSink() = default;
    virtual void write(const void* data, size_t size) = 0;
    virtual void writeAt(int64_t position, const void* data, size_t size) = 0;
};

// An AviSink over an open Platform::AtomicFile, throwing the file layer's exceptions.
class AtomicFileSink : public AviSink {
public:
    explicit AtomicFileSink(Platform::AtomicFile& file) : file_(file) {}
    void write(const void* data, size_t size) override;
    void writeAt(int64_t position, const void* data, size_t size) override;

private:
    Platform::AtomicFile& file_;
};

struct AviFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rate = 0;       // frames per `scale` seconds
    int32_t scale = 1;
    uint16_t bitCount = 24; // DIB bits per pixel
    uint32_t compression = 0; // biCompression: 0 (BI_RGB) or a FOURCC
    int32_t audioRate = 0;
    uint16_t audioTag = 1;  // 1 PCM, 3 IEEE float
    uint16_t audioBits = 16;
    int32_t frameCount = 0; // frames the export asks for: the index room reserved up front

    uint16_t blockAlign() const { return static_cast<uint16_t>(audioBits / 8 * 2); }
    // Bytes of one DIB row: rounded down to a multiple of 4 after adding 3.
    uint32_t rowSize() const { return (static_cast<uint32_t>(bitCount) / 8 * static_cast<uint32_t>(width) + 3) & ~3u; }
    uint32_t imageSize() const { return rowSize() * static_cast<uint32_t>(height); }
};

// A FOURCC as the little-endian number of its four ASCII bytes.
constexpr uint32_t fourCC(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) | static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

class AviFileWriter {
public:
    // A RIFF piece is closed once it holds this many bytes or more.
    static constexpr int64_t PieceLimit = 0x7E000000;
    static constexpr int MaxPieces = 100;

    // pieceLimit: tests lower it to cross pieces with small files.
    AviFileWriter(AviSink& sink, const AviFormat& format, int64_t pieceLimit = PieceLimit);

    // The headers and the alignment, up to the open "movi" list. Once, before anything else.
    void begin();
    // One frame's DIB rows ("00db") and the audio of exactly that frame ("01wb", may be absent: size 0
    // and 0 samples write no chunk); then a new piece when the current one reached the limit. Throws
    // "exceeded super index entry max." when a 101st piece would begin; what was written before stays
    // complete and indexed once finish() ran.
    void writeFrame(const void* video, uint32_t videoSize, const void* audio, uint32_t audioSize, int32_t audioSamples);
    // The same with the DIB rows asked for in parts, in order: part(offset, size) gives bytes offset ..
    // offset + size - 1 of the frame's videoSize, each part partSize bytes but the last (a writer that
    // converts a band at a time into a buffer the processor's cache still holds when it is written).
    using VideoPart = std::function<const void*(uint32_t offset, uint32_t size)>;
    void writeFrame(uint32_t videoSize, uint32_t partSize, const VideoPart& part, const void* audio, uint32_t audioSize,
                    int32_t audioSamples);
    // Closes the current piece and brings every header up to date.
    void finish();

    int32_t videoFrames() const { return videoFrames_; }
    int32_t audioSamples() const { return audioSamples_; }
    int32_t pieces() const { return riffCount_ + 1; }

private:
    struct Entry {
        int64_t position; // of the chunk header
        uint32_t size;
        uint16_t stream;  // 0 video, 1 audio
    };
    struct SuperIndex {
        uint8_t bytes[1624];
        uint32_t entriesInUse() const;
        void init(uint32_t chunkId);
        void add(uint64_t offset, uint32_t size, uint32_t duration);
    };

    void write(const void* data, size_t size);
    void writeU32(uint32_t value) { write(&value, 4); }
    void beginList(int64_t& pos, uint32_t type, uint32_t id);
    void beginChunk(int64_t& pos, uint32_t id);
    void writeChunk(const void* data, uint32_t size, uint32_t id);
    int64_t writeRecordChunk(const void* data, uint32_t size, uint32_t id); // returns the data position
    void writeZeroChunk(uint32_t size, uint32_t id);
    void endChunk(int64_t pos);
    void renameChunk(int64_t pos, uint32_t id);
    void rewriteAt(int64_t pos, const void* record, size_t size);
    void writeAlignment();
    void closePiece();
    void changeRiffChunk();
    void writeStandardIndex(uint16_t stream, uint32_t duration);

    AviSink& sink_;
    AviFormat format_;
    int64_t pieceLimit_;
    int64_t position_ = 0;

    int64_t riffPos_ = 0, hdrlPos_ = 0, strlPos_ = 0, moviPos_ = 0;
    int64_t avihPos_ = 0, videoStrhPos_ = 0, audioStrhPos_ = 0, odmlPos_ = 0;
    int64_t videoIndxPos_ = 0, audioIndxPos_ = 0;
    uint8_t avih_[56] = {};
    uint8_t videoStrh_[64] = {};
    uint8_t audioStrh_[64] = {};
    uint8_t odml_[260] = {};
    SuperIndex videoIndx_{};
    SuperIndex audioIndx_{};
    int64_t riffStart_ = 0;
    int32_t riffCount_ = 0;
    int32_t framesAtRiffStart_ = 0;
    int32_t samplesAtRiffStart_ = 0;
    bool openDml_ = false;
    int32_t videoFrames_ = 0;
    int32_t audioSamples_ = 0;
    uint32_t maxVideoChunk_ = 0;
    uint32_t maxAudioChunk_ = 0;
    std::vector<Entry> entries_;
};

} // namespace Plugin
