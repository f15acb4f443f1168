// The AVI header and index parser.

#include "plugin/avi_file_reader.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/log.h"
#include "platform/codec/codec_formats.h"
#include "plugin/little_endian.h"

#include <algorithm>
#include <cstring>

namespace Plugin {

namespace {

using Media::RiffFile;
// The place named in this parser's exceptions and log lines.
constexpr const char* ParsePlace = "Plugin::AviFileInput::FileParse::open";
// Format chunks larger than this are refused before any memory is sized from them.
constexpr uint32_t MaxFormatSize = 65535;
// The largest video width or height accepted.
constexpr uint32_t MaxSide = 16384;

// A little-endian 64-bit value, low 32 bits first.
uint64_t u64(const uint8_t* p) { return uint64_t(u32(p)) | uint64_t(u32(p + 4)) << 32; }

// The four-character code of a literal such as "AVI ", as the RIFF reader builds it.
constexpr uint32_t code(const char (&text)[5]) { return RiffFile::makeCode(text[0], text[1], text[2], text[3]); }

// Chunk and type codes pass through AviFileInput::upperCode before they are compared with the
// upper-case literals below.
uint32_t upper(uint32_t fourcc) { return AviFileInput::upperCode(fourcc); }

// For example, streamCode(3) is '0' | '3' << 8, the "03" that begins the chunk ids of stream 3.
uint16_t streamCode(uint32_t n) { return uint16_t('0' | ('0' + n) << 8); }
// The low 16 bits of a chunk id, its first two characters, which are compared with streamCode.
uint16_t streamOf(uint32_t chunkCode) { return uint16_t(chunkCode & 0xFFFF); }

bool validSide(int64_t side) { return side >= 1 && side <= MaxSide; }

// The longest audio stream taken: as many one-second blocks as a block number counts.
constexpr uint64_t MaxAudioSeconds = INT32_MAX;

// The "movi" scan reads the chunk headers through a window of this many bytes.
constexpr int64_t ScanWindow = 64 * 1024;
// After a chunk of at least this size, the scan reads only the next 8-byte header instead of a
// full window.
constexpr uint32_t SmallChunk = 4096;

// The samples of an audio stream header: length x scale / rate seconds at samplesPerSec, or length
// entries of samplesPerEntry; exact in 128 bits. False when the stream lasts longer than the reader takes.
bool audioSamples(uint32_t length, uint32_t rate, uint32_t scale, uint32_t samplesPerSec, uint32_t samplesPerEntry,
                  uint64_t& out) {
    using Wide = unsigned __int128;
    // Worked cases: with scale 1, rate 44100 and 44100 Hz, length counts samples directly. With
    // scale 1152, rate 44100 and 44100 Hz, a length of 10 gives 11520. 128 bits hold the product
    // of three 32-bit values exactly.
    Wide samples;
    if (samplesPerEntry != 0)
        samples = Wide(length) * samplesPerEntry;
    else if (uint64_t(rate) == uint64_t(scale) * samplesPerSec)
        samples = length;
    else
        samples = Wide(length) * scale * samplesPerSec / rate;
    // The limit is MaxAudioSeconds whole seconds at the stream's own sample rate.
    if (samples > Wide(MaxAudioSeconds) * samplesPerSec)
        return false;
    out = uint64_t(samples);
    return true;
}

} // namespace

void AviFileInput::FileParse::open(const std::wstring& path) {
    RiffFile riff;
    // fileSize_ bounds every index position that is checked later.
    riff.open(System::FileName::expanded(path).c_str(), System::File::ModeRead);
    fileSize_ = riff.size();
    target_.fileSize = fileSize_;
    RiffFile::Chunk body, hdrl, chunk;
    if (!riff.getRiffChunk(code("AVI "), body))
        throw System::makeException(ParsePlace, "AVI chunk not found.");
    if (!riff.findChunk(code("hdrl"), body, hdrl))
        throw System::makeException(ParsePlace, "hdrl chunk not found.");
    // An odml list in hdrl makes readStream also read each stream's indx super-index.
    openDml_ = riff.findChunk(code("odml"), hdrl, chunk);
    // The odml search moved hdrl.position, so it is rewound to let the strl search start at the
    // beginning of hdrl.
    hdrl.position = hdrl.start;
    RiffFile::Chunk strl;
    // Streams are numbered in strl order; n gives the two digits of their chunk ids.
    for (uint32_t n = 0; riff.findChunk(code("strl"), hdrl, strl); ++n)
        readStream(riff, n, strl);

    // Standard indexes listed by super-indexes come first. Otherwise idx1 is read, and without
    // idx1 every chunk header in movi is scanned.
    if (!indexChunks_.empty()) {
        readStandardIndexes(riff);
    } else {
        RiffFile::Chunk movi, idx1;
        if (!riff.findChunk(code("movi"), body, movi))
            throw System::makeException(ParsePlace, "movi chunk not found.");
        // The movi search moved body.position; it is rewound so that idx1 is searched from the
        // start of the body.
        body.position = body.start;
        if (riff.findChunk(code("idx1"), body, idx1))
            readLegacyIndex(riff, idx1.start, idx1.size, movi.start);
        else
            scanMovi(riff, movi.start, movi.size);
    }
    // Variable-size audio counts one block per index entry. Fixed-size audio divides the indexed
    // bytes by the alignment, so 176400 bytes of 4-byte frames give 44100 blocks.
    if (target_.samplesPerEntry != 0)
        target_.indexedAudioBlocks = int64_t(target_.audioIndex.size());
    else if (audioBytes_ != 0 && target_.audioBlockAlign != 0)
        target_.indexedAudioBlocks = audioBytes_ / target_.audioBlockAlign;

    // A declared frame count above the indexed frames is cut down to the index size.
    if (target_.hasVideo() && int64_t(target_.videoIndex.size()) < target_.frameCount) {
        System::Log::info(ParsePlace, "invalid video frame num info.");
        target_.frameCount = int32_t(target_.videoIndex.size());
    }
    // A shortfall of audio blocks is only logged; the counts stay as they are.
    if (target_.hasAudio() && uint64_t(target_.indexedAudioBlocks) < target_.declaredAudioBlocks)
        System::Log::info(ParsePlace, "invalid audio sample num info.");
}

// Fills the target's video or audio fields from stream n's strh and strf. Any failed check returns
// early and leaves that stream's flag cleared.
void AviFileInput::FileParse::readStream(RiffFile& riff, uint32_t n, RiffFile::Chunk& strl) {
    RiffFile::Chunk strh, strf;
    // Kept so the strf and indx searches can restart from the start of strl after strh has moved
    // strl.position.
    uint32_t start = strl.start;
    if (!riff.findChunk(code("strh"), strl, strh) || strh.size < 56)
        return;
    uint8_t h[56];
    riff.seek(strh.start);
    riff.readBlock(h, 56);
    uint32_t type = upper(u32(h));
    uint32_t headerHandler = u32(h + 4);
    // Stream header fields by offset: type at 0, handler at 4, scale at 20, rate at 24, length at
    // 32, sample size at 44.
    uint32_t scale = u32(h + 20), rate = u32(h + 24), length = u32(h + 32), sampleSize = u32(h + 44);
    AviFileInput& t = target_;

    if (type == code("VIDS")) {
        // The code is set before the checks, so index entries of this stream are still collected
        // even when the stream ends up unused.
        videoCode_ = streamCode(n);
        // Cleared first: a later video stream replaces an earlier one, and a failed check below
        // leaves no video at all.
        t.flags &= ~FlagVideo;
        strl.position = start;
        if (!riff.findChunk(code("strf"), strl, strf))
            return;
        if (strf.size > MaxFormatSize || strf.size < 40) {
            System::Log::info("Plugin::AviFileInput::FileParse::getVideoStreamHeader", "invalid stream format size.");
            return;
        }
        auto& format = t.videoDecoder.sourceFormat;
        format.allocMemory(strf.size);
        riff.seek(strf.start);
        riff.readBlock(format.data, strf.size);
        const auto* bi = static_cast<const uint8_t*>(format.data);
        // The bitmap header's signed width and height; a negative height marks rows stored
        // top-down.
        int64_t width = int32_t(u32(bi + 4));
        int64_t height = int32_t(u32(bi + 8));
        // A damaged header must not size anything: odd sides and rates leave the stream unused.
        if (!validSide(width) || !validSide(height < 0 ? -height : height) || rate == 0 || scale == 0)
            return;
        uint32_t compression = u32(bi + 16);
        t.width = int32_t(width);
        t.height = int32_t(height < 0 ? -height : height);
        t.topDown = height < 0;
        t.rate = int32_t(std::min<uint32_t>(rate, INT32_MAX));
        t.scale = int32_t(std::min<uint32_t>(scale, INT32_MAX));
        t.frameCount = int32_t(std::min<uint32_t>(length, INT32_MAX));
        // A nonzero handler in the stream header wins; otherwise the bitmap's compression code is
        // used.
        t.handler = headerHandler != 0 ? headerHandler : compression;
        t.flags |= FlagVideo;
        if (openDml_)
            readSuperIndex(riff, strl);
    } else if (type == code("AUDS")) {
        audioCode_ = streamCode(n);
        t.flags &= ~FlagAudio;
        strl.position = start;
        if (!riff.findChunk(code("strf"), strl, strf))
            return;
        if (strf.size > MaxFormatSize || strf.size < 16) {
            System::Log::info("Plugin::AviFileInput::FileParse::getAudioStreamHeader", "invalid stream format size.");
            return;
        }
        auto& format = t.audioDecoder.sourceFormat;
        // At least a WaveFormatEx is allocated and zeroed, so a 16-byte record reads as one with
        // zero extra fields. size is then set back to the stored length.
        format.allocMemory(std::max<uint32_t>(strf.size, sizeof(Platform::WaveFormatEx)));
        std::memset(format.data, 0, format.size);
        riff.seek(strf.start);
        riff.readBlock(format.data, strf.size);
        format.size = strf.size;
        const auto* wf = static_cast<const uint8_t*>(format.data);
        uint32_t channels = u16(wf + 2), samplesPerSec = u32(wf + 4);
        if (channels < 1 || channels > 8 || samplesPerSec < 1 || samplesPerSec > 768000 || rate == 0 || scale == 0)
            return;
        uint16_t tag = storedFormatTag(format.data, format.size);
        if (sampleSize == 0) {
            // Variable-size audio (MP3 frames): each chunk is one codec frame of scale / rate seconds.
            uint64_t perEntry = uint64_t(samplesPerSec) * scale / rate;
            if (tag == Platform::WaveFormatPcm || tag == Platform::WaveFormatFloat || perEntry == 0 ||
                perEntry * rate != uint64_t(samplesPerSec) * scale)
                return;
            t.samplesPerEntry = uint32_t(std::min<uint64_t>(perEntry, UINT32_MAX));
        }
        uint64_t samples = 0;
        // On failure, the samplesPerEntry set above is cleared again, so no part of the audio
        // setup remains.
        if (!audioSamples(length, rate, scale, samplesPerSec, t.samplesPerEntry, samples)) {
            System::Log::warn(ParsePlace, "audio stream %02u is longer than the reader takes (length %u, scale %u, rate %u, %u Hz); it is not used.",
                              n, length, scale, rate, samplesPerSec);
            t.samplesPerEntry = 0;
            return;
        }
        t.bitsPerSample = u16(wf + 14);
        t.sampleRate = int32_t(samplesPerSec);
        t.channels = int32_t(channels);
        t.sampleCount = int64_t(samples);
        // The header's length, compared with the index at the end of open and used to cap the
        // entries taken from standard indexes.
        t.declaredAudioBlocks = length;
        t.audioRate = int32_t(std::min<uint32_t>(rate, INT32_MAX));
        t.audioScale = int32_t(std::min<uint32_t>(scale, INT32_MAX));
        t.audioLayout = AudioSourceLayout::fromFormat(format.data, format.size);
        t.audioBlockAlign = t.audioLayout.blockAlign;
        // indexedAudioBlocks divides by this alignment, so a zero one leaves the stream without
        // FlagAudio.
        if (t.audioBlockAlign == 0)
            return;
        t.flags |= FlagAudio;
        if (openDml_)
            readSuperIndex(riff, strl);
    }
}

// Collects the file positions of the standard index chunks that a stream's indx lists. Entries are
// 16 bytes after a 24-byte header, with the 64-bit offset in their first 8 bytes.
void AviFileInput::FileParse::readSuperIndex(RiffFile& riff, RiffFile::Chunk& strl) {
    RiffFile::Chunk indx;
    strl.position = strl.start;
    if (!riff.findChunk(code("indx"), strl, indx) || indx.size < 24)
        return;
    uint8_t header[24];
    riff.seek(indx.start);
    riff.readBlock(header, 24);
    // The count in use can promise no more entries than the chunk holds.
    uint32_t entries = std::min<uint32_t>(u32(header + 4), (indx.size - 24) / 16);
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t entry[16];
        riff.readBlock(entry, 16);
        // Offsets above INT64_MAX are clamped; the position check in readStandardIndexes then
        // skips them.
        indexChunks_.push_back(int64_t(std::min<uint64_t>(u64(entry), INT64_MAX)));
    }
}

void AviFileInput::FileParse::readStandardIndexes(RiffFile& riff) {
    // Each standard index is read once: the byte ranges the listed chunks would be read from may not
    // meet, so no index is counted twice and the entries stay as many as the file has room for.
    struct Listed {
        int64_t position;
        uint8_t header[32];
        uint32_t entries;
    };
    std::vector<Listed> listed;
    for (int64_t position : indexChunks_) {
        if (position < 0 || position > fileSize_ - 32) // a super-index entry may hold any 64-bit offset
            continue;
        Listed chunk{position, {}, 0};
        riff.seek(position);
        riff.readBlock(chunk.header, 32);
        // The chunk size from its header, cut at the file end. After 24 bytes of index header come
        // 8-byte entries, so 1000 bytes available hold (1000 - 24) / 8 = 122 of them.
        int64_t available = std::min<int64_t>(u32(chunk.header + 4), fileSize_ - position - 8);
        chunk.entries = available >= 24 ? std::min<uint32_t>(u32(chunk.header + 8 + 4), uint32_t((available - 24) / 8)) : 0;
        listed.push_back(chunk);
    }
    std::vector<std::pair<int64_t, int64_t>> ranges;
    ranges.reserve(listed.size());
    for (const Listed& chunk : listed)
        ranges.emplace_back(chunk.position, chunk.position + 32 + int64_t(chunk.entries) * 8);
    // Sorted by start. Two chunks listed at the same position also overlap and throw.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        if (ranges[i].first < ranges[i - 1].second)
            throw System::makeException(ParsePlace, "index chunks overlap.");

    // Entries beyond the streams' declared lengths are never read: they are left out.
    const auto videoLimit = size_t(std::max(target_.frameCount, 0));
    const auto audioLimit = size_t(target_.declaredAudioBlocks);
    bool cut = false;
    for (const Listed& chunk : listed) {
        // From byte 16 of the header comes the id of the indexed stream's chunks, and from byte 20
        // the 64-bit base that entry offsets count from.
        uint16_t stream = streamOf(u32(chunk.header + 8 + 8));
        uint64_t base = u64(chunk.header + 8 + 12);
        bool video = videoCode_ != 0 && stream == videoCode_;
        bool audio = audioCode_ != 0 && stream == audioCode_;
        if (!video && !audio)
            continue;
        // room is what the declared length still allows after earlier chunks: 100 frames declared
        // with 90 already indexed leave 10.
        size_t room = video ? videoLimit - std::min(videoLimit, target_.videoIndex.size())
                            : audioLimit - std::min(audioLimit, target_.audioIndex.size());
        uint32_t entries = uint32_t(std::min<size_t>(chunk.entries, room));
        cut = cut || entries < chunk.entries;
        std::vector<uint8_t> block(size_t(entries) * 8);
        if (!block.empty()) {
            riff.seek(chunk.position + 32);
            riff.readBlock(block.data(), int64_t(block.size()));
        }
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* e = block.data() + size_t(i) * 8;
            // Bit 31 of the size marks a frame that is not a key frame; the low 31 bits hold the
            // size.
            uint32_t rawSize = u32(e + 4);
            // A base beyond the file wraps nothing: positions past the end read as empty entries.
            int64_t at = base > uint64_t(fileSize_) ? fileSize_ : int64_t(base) + u32(e);
            if (video)
                addVideo(at, rawSize & 0x7FFFFFFFu, (rawSize & 0x80000000u) != 0);
            else
                addAudio(at, rawSize & 0x7FFFFFFFu);
        }
    }
    if (cut)
        System::Log::info(ParsePlace, "index entries beyond the stream length are left out.");
}

// Reads idx1, whose 16-byte entries hold a chunk id, flags, an offset and a size.
void AviFileInput::FileParse::readLegacyIndex(RiffFile& riff, uint32_t start, uint32_t size, uint32_t moviStart) {
    uint32_t entries = size / 16;
    if (entries == 0)
        return;
    std::vector<uint8_t> block(size_t(entries) * 16);
    riff.seek(start);
    riff.readBlock(block.data(), int64_t(block.size()));
    // Offsets count from the "movi" list type, unless the first one is already a file position.
    int64_t origin = u32(block.data() + 8) < moviStart ? int64_t(moviStart) - 4 : 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* e = block.data() + size_t(i) * 16;
        uint16_t stream = streamOf(u32(e));
        int64_t at = origin + u32(e + 8) + 8;
        if (videoCode_ != 0 && stream == videoCode_)
            addVideo(at, u32(e + 12), (u32(e + 4) & 0x10) == 0);
        else if (audioCode_ != 0 && stream == audioCode_)
            addAudio(at, u32(e + 12));
    }
}

void AviFileInput::FileParse::scanMovi(RiffFile& riff, uint32_t start, uint32_t size) {
    // Cut at the file size, so a movi list that claims more than the file is scanned only to the
    // file's end.
    uint64_t end = std::min<uint64_t>(uint64_t(start) + size, uint64_t(fileSize_));
    uint64_t at = start;
    // Headers are taken from a window of the file: a run of small chunks costs a read per window, not
    // a seek and a read each. Behind a large chunk only the next header is read, so a file of large
    // frames is not read whole.
    std::vector<uint8_t> window;
    uint64_t windowStart = 0;
    uint32_t lastSize = 0;
    while (at + 8 <= end) {
        // A new window is read whenever the next 8-byte header is not wholly inside the current
        // one.
        if (at < windowStart || at + 8 > windowStart + window.size()) {
            uint64_t want = lastSize < SmallChunk ? uint64_t(ScanWindow) : 8;
            // Near the end, the window shrinks to the bytes that are left.
            window.resize(size_t(std::min<uint64_t>(want, end - at)));
            windowStart = at;
            riff.seek(int64_t(at));
            riff.readBlock(window.data(), int64_t(window.size()));
        }
        const uint8_t* header = window.data() + (at - windowStart);
        uint32_t id = upper(u32(header));
        uint32_t chunkSize = u32(header + 4);
        uint16_t stream = streamOf(id);
        uint16_t kind = uint16_t(id >> 16);
        // A "db" or "dc" chunk of the video stream and a "wb" chunk of the audio stream are
        // indexed, with "dc" entered as not a key frame. Any other chunk is only stepped over.
        if (videoCode_ != 0 && stream == videoCode_ && (kind == ('D' | 'B' << 8) || kind == ('D' | 'C' << 8)))
            addVideo(int64_t(at) + 8, chunkSize, kind == ('D' | 'C' << 8));
        else if (audioCode_ != 0 && stream == audioCode_ && kind == ('W' | 'B' << 8))
            addAudio(int64_t(at) + 8, chunkSize);
        // Chunks are padded to an even size: a 9-byte chunk advances 8 + 9 + 1 = 18 bytes.
        at += 8 + uint64_t(chunkSize) + (chunkSize & 1u);
        lastSize = chunkSize;
    }
}

// An unreadable entry is still pushed, with size 0, so entries stay in order one per indexed
// frame.
void AviFileInput::FileParse::addVideo(int64_t position, uint32_t size, bool notKey) {
    // An entry reaching past the end of the file holds no readable frame.
    if (position < 0 || position > fileSize_ || int64_t(size) > fileSize_ - position)
        size = 0;
    target_.videoIndex.push_back({position, size, uint8_t(notKey ? 1 : 0)});
}

void AviFileInput::FileParse::addAudio(int64_t position, uint32_t size) {
    if (position < 0 || position > fileSize_ || int64_t(size) > fileSize_ - position)
        size = 0;
    // Each audio entry records the stream bytes before it, and audioBytes_ ends as the total that
    // open divides by the alignment.
    target_.audioIndex.push_back({audioBytes_, position, size});
    audioBytes_ += size;
}

} // namespace Plugin
