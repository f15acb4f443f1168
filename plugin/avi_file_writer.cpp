/*
 * Lays out an uncompressed AVI file through an AviSink, appending in order and patching earlier
 * bytes in place. begin() writes the header lists, leaving JUNK placeholders where the super
 * indexes and the odml header may go later, pads so the movi data is 2048-aligned, and opens
 * "movi". Each writeFrame appends a video chunk and an optional audio chunk, records an Entry for
 * each, and past the piece limit closes the piece and opens an "AVIX" one. closePiece writes the
 * indexes, ends the sizes and rewrites the header records kept as members with the current counts.
 * Calls go begin() once, writeFrame any number of times, then finish() once.
 */
#include "plugin/avi_file_writer.h"

#include "core/exception.h"
#include "platform/system/file_system.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Plugin {

// put and get copy values byte for byte from memory, so the file's little-endian order holds only
// on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the file layout is written from memory as little-endian");

namespace {

constexpr uint32_t IdRiff = fourCC("RIFF");
constexpr uint32_t IdList = fourCC("LIST");
constexpr uint32_t IdJunk = fourCC("JUNK");
constexpr uint32_t IdVideoChunk = fourCC("00db");
constexpr uint32_t IdAudioChunk = fourCC("01wb");
// Both the movi alignment and the size of the shared zero block; writeZeroChunk writes longer runs
// in pieces of at most this many bytes.
constexpr uint32_t AlignmentUnit = 2048;

template <typename T>
void put(uint8_t* record, size_t offset, T value) {
    // memcpy stores a value at any byte offset, whatever its alignment.
    std::memcpy(record + offset, &value, sizeof(T));
}

template <typename T>
T get(const uint8_t* record, size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

// Zero bytes for the placeholder and alignment chunks (at most 2048 at a time).
const uint8_t* zeros() {
    static const uint8_t block[AlignmentUnit] = {};
    return block;
}

} // namespace

// A failed write throws, so the writer never goes on past a gap and position_ stays in step with
// the file.
void AtomicFileSink::write(const void* data, size_t size) {
    if (!file_.write(data, size))
        throw System::makeLastErrorException("WriteFile", "System::File::write");
}

void AtomicFileSink::writeAt(int64_t position, const void* data, size_t size) {
    if (!file_.writeAt(position, data, size))
        throw System::makeLastErrorException("WriteFile", "System::File::write");
}

uint32_t AviFileWriter::SuperIndex::entriesInUse() const { return get<uint32_t>(bytes, 4); }

// wLongsPerEntry 4 makes each entry 16 bytes after the 24-byte header, so the 1624 bytes hold 24 +
// 16 x 100 entries, one per piece up to MaxPieces.
void AviFileWriter::SuperIndex::init(uint32_t chunkId) {
    std::memset(bytes, 0, sizeof(bytes));
    put<uint16_t>(bytes, 0, 4); // wLongsPerEntry
    bytes[2] = 0;               // bIndexSubType
    bytes[3] = 0;               // bIndexType: an index of indexes
    put<uint32_t>(bytes, 8, chunkId);
}

// Entry n starts at 24 + 16n, e.g. the third piece's at 56; the count at offset 4 is bumped only
// after the entry is filled.
void AviFileWriter::SuperIndex::add(uint64_t offset, uint32_t size, uint32_t duration) {
    const uint32_t n = entriesInUse();
    uint8_t* entry = bytes + 24 + 16 * n;
    put<uint64_t>(entry, 0, offset);
    put<uint32_t>(entry, 8, size);
    put<uint32_t>(entry, 12, duration);
    put<uint32_t>(bytes, 4, n + 1);
}

AviFileWriter::AviFileWriter(AviSink& sink, const AviFormat& format, int64_t pieceLimit)
    : sink_(sink), format_(format), pieceLimit_(pieceLimit) {}

// Every append goes through here, because every recorded position and size is taken from
// position_.
void AviFileWriter::write(const void* data, size_t size) {
    sink_.write(data, size);
    position_ += static_cast<int64_t>(size);
}

// pos is the position just after the size field, so endChunk's size counts the list type as RIFF
// requires.
void AviFileWriter::beginList(int64_t& pos, uint32_t type, uint32_t id) {
    writeU32(id);
    writeU32(0);
    pos = position_;
    writeU32(type);
}

void AviFileWriter::beginChunk(int64_t& pos, uint32_t id) {
    writeU32(id);
    writeU32(0);
    pos = position_;
}

// An odd size gets one pad byte that the size field leaves out: size 5 writes 8 + 5 + 1 bytes.
void AviFileWriter::writeChunk(const void* data, uint32_t size, uint32_t id) {
    writeU32(id);
    writeU32(size);
    write(data, size);
    if (size & 1)
        write(zeros(), 1);
}

int64_t AviFileWriter::writeRecordChunk(const void* data, uint32_t size, uint32_t id) {
    const int64_t dataPos = position_ + 8;
    writeChunk(data, size, id);
    return dataPos;
}

void AviFileWriter::writeZeroChunk(uint32_t size, uint32_t id) {
    writeU32(id);
    writeU32(size);
    for (uint32_t left = size; left > 0;) {
        const uint32_t n = std::min(left, AlignmentUnit);
        write(zeros(), n);
        left -= n;
    }
    if (size & 1)
        write(zeros(), 1);
}

// Fills the size field left at 0 by beginList or beginChunk, four bytes before pos, with the bytes
// written since.
void AviFileWriter::endChunk(int64_t pos) {
    const auto size = static_cast<uint32_t>(position_ - pos);
    sink_.writeAt(pos - 4, &size, 4);
}

// pos is a data position, so the chunk id lies 8 bytes earlier; this turns a JUNK placeholder into
// "indx" or "LIST" once the file goes OpenDML.
void AviFileWriter::renameChunk(int64_t pos, uint32_t id) { sink_.writeAt(pos - 8, &id, 4); }

void AviFileWriter::rewriteAt(int64_t pos, const void* record, size_t size) { sink_.writeAt(pos, record, size); }

// The +20 counts this JUNK chunk's 8-byte header and the 12-byte "movi" list header. At position
// 3000: 3020 % 2048 = 972, so the size is 1076, and 3000 + 8 + 1076 + 12 = 4096. Already aligned
// input still gets 2048 bytes, never 0.
void AviFileWriter::writeAlignment() {
    // The first chunk inside the "movi" list that follows starts at a multiple of 2048.
    const auto size = static_cast<uint32_t>(AlignmentUnit - (position_ + 20) % AlignmentUnit);
    writeZeroChunk(size, IdJunk);
}

void AviFileWriter::begin() {
    const AviFormat& f = format_;
    beginList(riffPos_, fourCC("AVI "), IdRiff);
    beginList(hdrlPos_, fourCC("hdrl"), IdList);

    // Microseconds per frame: scale 1 at rate 30 gives 33333.
    put<uint32_t>(avih_, 0, static_cast<uint32_t>(static_cast<double>(f.scale) * 1000000.0 / f.rate));
    put<uint32_t>(avih_, 12, 0x810); // has index, trust chunk types
    put<uint32_t>(avih_, 24, 2);
    put<uint32_t>(avih_, 32, static_cast<uint32_t>(f.width));
    put<uint32_t>(avih_, 36, static_cast<uint32_t>(f.height));
    // The position is kept so closePiece can rewrite the total frame field at offset 16.
    avihPos_ = writeRecordChunk(avih_, sizeof(avih_), fourCC("avih"));

    beginList(strlPos_, fourCC("strl"), IdList);
    put<uint32_t>(videoStrh_, 0, fourCC("vids"));
    put<uint32_t>(videoStrh_, 4, f.compression);
    put<uint32_t>(videoStrh_, 20, static_cast<uint32_t>(f.scale));
    put<uint32_t>(videoStrh_, 24, static_cast<uint32_t>(f.rate));
    put<uint32_t>(videoStrh_, 56, static_cast<uint32_t>(f.width));
    put<uint32_t>(videoStrh_, 60, static_cast<uint32_t>(f.height));
    videoStrhPos_ = writeRecordChunk(videoStrh_, sizeof(videoStrh_), fourCC("strh"));
    // A 40-byte BITMAPINFOHEADER with positive height; for 1920 x 1080 at 24 bits biSizeImage is
    // 5760 x 1080 = 6220800.
    uint8_t bitmap[40] = {};
    put<uint32_t>(bitmap, 0, 40);
    put<int32_t>(bitmap, 4, f.width);
    put<int32_t>(bitmap, 8, f.height);
    put<uint16_t>(bitmap, 12, 1);
    put<uint16_t>(bitmap, 14, f.bitCount);
    put<uint32_t>(bitmap, 16, f.compression);
    put<uint32_t>(bitmap, 20, f.imageSize());
    writeChunk(bitmap, sizeof(bitmap), fourCC("strf"));
    // The data position of a 1624-byte JUNK placeholder that becomes the video "indx" only if the
    // file grows past its first piece.
    videoIndxPos_ = position_ + 8;
    writeZeroChunk(sizeof(videoIndx_.bytes), IdJunk);
    videoIndx_.init(IdVideoChunk);
    endChunk(strlPos_);

    // Stereo block: 4 bytes at 16 bits, 8 at 32-bit float; scale blockAlign over rate blockAlign x
    // audioRate makes one stream unit one sample frame, e.g. 4/192000 at 48000 Hz.
    const uint16_t blockAlign = f.blockAlign();
    beginList(strlPos_, fourCC("strl"), IdList);
    put<uint32_t>(audioStrh_, 0, fourCC("auds"));
    put<uint32_t>(audioStrh_, 4, f.audioTag);
    put<uint32_t>(audioStrh_, 20, blockAlign);
    put<uint32_t>(audioStrh_, 24, static_cast<uint32_t>(blockAlign) * static_cast<uint32_t>(f.audioRate));
    put<uint32_t>(audioStrh_, 44, blockAlign);
    audioStrhPos_ = writeRecordChunk(audioStrh_, sizeof(audioStrh_), fourCC("strh"));
    // An 18-byte WAVEFORMATEX: tag, 2 channels, sample rate, bytes per second, block align, bits,
    // and a zero extra size.
    uint8_t wave[18] = {};
    put<uint16_t>(wave, 0, f.audioTag);
    put<uint16_t>(wave, 2, 2);
    put<uint32_t>(wave, 4, static_cast<uint32_t>(f.audioRate));
    put<uint32_t>(wave, 8, static_cast<uint32_t>(blockAlign) * static_cast<uint32_t>(f.audioRate));
    put<uint16_t>(wave, 12, blockAlign);
    put<uint16_t>(wave, 14, f.audioBits);
    writeChunk(wave, sizeof(wave), fourCC("strf"));
    audioIndxPos_ = position_ + 8;
    writeZeroChunk(sizeof(audioIndx_.bytes), IdJunk);
    audioIndx_.init(IdAudioChunk);
    endChunk(strlPos_);

    // A 260-byte placeholder: once renamed to LIST it reads as list type "odml" plus a "dmlh"
    // chunk of 248 bytes, 4 + 8 + 248 = 260, whose first field at offset 12 is the total frame
    // count.
    odmlPos_ = position_ + 8;
    writeZeroChunk(sizeof(odml_), IdJunk);
    put<uint32_t>(odml_, 0, fourCC("odml"));
    put<uint32_t>(odml_, 4, fourCC("dmlh"));
    put<uint32_t>(odml_, 8, 248);
    endChunk(hdrlPos_);

    writeAlignment();
    beginList(moviPos_, fourCC("movi"), IdList);
    // Room for a video and an audio entry per asked frame, plus 2; a negative frameCount counts as
    // 0.
    entries_.reserve(static_cast<size_t>(std::max(f.frameCount, 0)) * 2 + 2);
}

void AviFileWriter::writeFrame(const void* video, uint32_t videoSize, const void* audio, uint32_t audioSize,
                               int32_t audioSamples) {
    const auto* bytes = static_cast<const uint8_t*>(video);
    writeFrame(videoSize, videoSize, [bytes](uint32_t offset, uint32_t) { return bytes + offset; }, audio, audioSize,
               audioSamples);
}

void AviFileWriter::writeFrame(uint32_t videoSize, uint32_t partSize, const VideoPart& part, const void* audio,
                               uint32_t audioSize, int32_t audioSamples) {
    // The entry holds the chunk header's position, taken before the id is written.
    entries_.push_back({position_, videoSize, 0});
    maxVideoChunk_ = std::max(maxVideoChunk_, videoSize);
    ++videoFrames_;
    writeU32(IdVideoChunk);
    writeU32(videoSize);
    // A part size of 0 would never advance the loop, so it is raised to 1.
    partSize = std::max(partSize, 1u);
    for (uint32_t offset = 0; offset < videoSize; offset += partSize) {
        const uint32_t size = std::min(partSize, videoSize - offset);
        write(part(offset, size), size);
    }
    if (videoSize & 1)
        write(zeros(), 1);
    // Without audio bytes no chunk and no entry are made, and the sample count is not raised.
    if (audioSize > 0) {
        entries_.push_back({position_, audioSize, 1});
        maxAudioChunk_ = std::max(maxAudioChunk_, audioSize);
        audioSamples_ += audioSamples;
        writeChunk(audio, audioSize, IdAudioChunk);
    }
    // Checked after a whole frame, so a piece may pass pieceLimit by up to one frame's chunks;
    // measured from riffStart_.
    if (position_ - riffStart_ >= pieceLimit_)
        changeRiffChunk();
}

// openDml_ is set before closePiece so even the first piece gets standard indexes and its
// placeholders renamed. entries_ is cleared because each piece indexes only its own chunks. The
// throw comes after the close, so the file stays complete and finish() returns at once.
void AviFileWriter::changeRiffChunk() {
    openDml_ = true;
    closePiece();
    ++riffCount_;
    riffStart_ = position_;
    framesAtRiffStart_ = videoFrames_;
    samplesAtRiffStart_ = audioSamples_;
    entries_.clear();
    if (riffCount_ >= MaxPieces)
        throw System::makeException("Plugin::AviFileSaveFile::changeRiffChunk", "exceeded super index entry max.");
    beginList(riffPos_, fourCC("AVIX"), IdRiff);
    writeAlignment();
    beginList(moviPos_, fourCC("movi"), IdList);
}

void AviFileWriter::finish() {
    // After the 100th piece was refused, every piece is already closed.
    if (riffCount_ >= MaxPieces)
        return;
    closePiece();
}

// The super index entry points at this ix chunk's header and gives 24 header bytes plus 8 per
// entry, with the piece's frames or samples as duration; the whole super index is rewritten each
// time.
void AviFileWriter::writeStandardIndex(uint16_t stream, uint32_t duration) {
    uint32_t count = 0;
    for (const Entry& entry : entries_)
        count += entry.stream == stream;
    SuperIndex& super = stream == 0 ? videoIndx_ : audioIndx_;
    super.add(static_cast<uint64_t>(position_), 24 + 8 * count, duration);
    rewriteAt(stream == 0 ? videoIndxPos_ : audioIndxPos_, super.bytes, sizeof(super.bytes));

    int64_t pos = 0;
    beginChunk(pos, stream == 0 ? fourCC("ix00") : fourCC("ix01"));
    // The base is the first byte after the "movi" type, and entries point 8 bytes past their
    // headers at the data: a chunk right after "movi" gets offset 8.
    const auto baseOffset = static_cast<uint64_t>(moviPos_ + 4);
    uint8_t header[24] = {};
    put<uint16_t>(header, 0, 2);
    header[3] = 1; // an index of chunks
    put<uint32_t>(header, 4, count);
    put<uint32_t>(header, 8, stream == 0 ? IdVideoChunk : IdAudioChunk);
    put<uint64_t>(header, 12, baseOffset);
    write(header, sizeof(header));
    for (const Entry& entry : entries_) {
        if (entry.stream != stream)
            continue;
        const uint32_t record[2] = {static_cast<uint32_t>(static_cast<uint64_t>(entry.position) - baseOffset + 8), entry.size};
        write(record, sizeof(record));
    }
    endChunk(pos);
}

// The standard indexes go in before endChunk(moviPos_), so they lie inside movi; idx1 goes in
// before the RIFF size is ended, so that size covers it.
void AviFileWriter::closePiece() {
    if (openDml_) {
        if (riffCount_ == 0) {
            renameChunk(videoIndxPos_, fourCC("indx"));
            renameChunk(audioIndxPos_, fourCC("indx"));
        }
        writeStandardIndex(0, static_cast<uint32_t>(videoFrames_ - framesAtRiffStart_));
        writeStandardIndex(1, static_cast<uint32_t>(audioSamples_ - samplesAtRiffStart_));
    }
    endChunk(moviPos_);
    // Only the first piece has idx1; its offsets count from the "movi" type, so a chunk right
    // after it is at 4, and every chunk is flagged as a key frame.
    if (riffCount_ == 0) {
        int64_t idx1 = 0;
        beginChunk(idx1, fourCC("idx1"));
        std::vector<uint32_t> records;
        records.reserve(entries_.size() * 4);
        for (const Entry& entry : entries_) {
            records.push_back(entry.stream == 0 ? IdVideoChunk : IdAudioChunk);
            records.push_back(0x10); // key frame
            records.push_back(static_cast<uint32_t>(entry.position - moviPos_));
            records.push_back(entry.size);
        }
        write(records.data(), records.size() * 4);
        endChunk(idx1);
    }
    endChunk(riffPos_);

    // Rewritten only at the first piece's close, so avih keeps that piece's frame count; the count
    // of every piece goes into dmlh below.
    if (riffCount_ == 0) {
        put<uint32_t>(avih_, 16, static_cast<uint32_t>(videoFrames_));
        rewriteAt(avihPos_, avih_, sizeof(avih_));
    }
    if (openDml_) {
        if (riffCount_ == 0)
            renameChunk(odmlPos_, IdList);
        // Rewritten at each close, so after finish() it holds the total of all pieces.
        put<uint32_t>(odml_, 12, static_cast<uint32_t>(videoFrames_));
        rewriteAt(odmlPos_, odml_, sizeof(odml_));
    }
    // Length and largest chunk as the suggested buffer size, rewritten at each close so the last
    // close leaves the totals.
    put<uint32_t>(videoStrh_, 32, static_cast<uint32_t>(videoFrames_));
    put<uint32_t>(videoStrh_, 36, maxVideoChunk_);
    rewriteAt(videoStrhPos_, videoStrh_, sizeof(videoStrh_));
    put<uint32_t>(audioStrh_, 32, static_cast<uint32_t>(audioSamples_));
    put<uint32_t>(audioStrh_, 36, maxAudioChunk_);
    rewriteAt(audioStrhPos_, audioStrh_, sizeof(audioStrh_));
}

} // namespace Plugin
