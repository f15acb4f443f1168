/*
 * Parses a RIFF WAVE file into its format record, data chunk and sample count, then serves audio
 * one block at a time. open runs parse. It keeps PCM and float as stored, opens the decompressor
 * for any other tag and reports that as 16-bit PCM, and refuses bit depths it cannot deliver.
 * readAudio fills the shared read buffer under its mutex. Stored audio is read straight from the
 * data chunk at avgBytesPerSec times the block index. Compressed audio goes through readDecoded,
 * which continues from sourcePosition when blocks come in order and restarts the decoder
 * otherwise.
 */
#include "plugin/wave_file_reader.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/log.h"
#include "media/read_buffer.h"
#include "media/riff_file.h"
#include "platform/codec/codec_formats.h"
#include "plugin/little_endian.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Plugin {

namespace {

using Media::RiffFile;
// Names the place in the log lines and exceptions of parse.
constexpr const char* ParsePlace = "Plugin::WaveFileReader::WavFileInput::FileParse::open";
// A format record beyond this is no wave format.
constexpr uint32_t MaxFormatSize = 65535;


} // namespace

WaveFileReader::WaveFileReader() {
    name = L"Wave File Reader";
    flags = FlagAudio;
    static constexpr wchar_t filter[] = L"WavFile (*.wav)\0*.wav\0";
    // std::size counts the literal's implicit final NUL; subtracting one drops only that. The
    // inner NULs and the one written after *.wav are kept, so the filter keeps its parts.
    fileFilter.assign(filter, std::size(filter) - 1);
}

// The track number is not used.
std::shared_ptr<InputFile> WaveFileReader::openFile(const std::wstring& path, int32_t) {
    return openRefusingErrors<WavFileInput>(path);
}

// Reads the fmt, data and, for compressed audio, fact chunks, and sets the layout, rate, channels,
// bit depth and sampleCount. A missing WAVE, fmt or data chunk throws; a format outside the
// accepted ranges returns false.
bool WaveFileReader::WavFileInput::parse(const std::wstring& path) {
    RiffFile riff;
    riff.open(System::FileName::expanded(path).c_str(), System::File::ModeRead);
    RiffFile::Chunk body, chunk;
    if (!riff.getRiffChunk(RiffFile::makeCode('W', 'A', 'V', 'E'), body))
        throw System::makeException(ParsePlace, "WAVE chunk not found.");
    if (!riff.findChunk(RiffFile::makeCode('f', 'm', 't', ' '), body, chunk))
        throw System::makeException(ParsePlace, "fmt chunk not found.");
    // A fmt chunk under 16 bytes cannot hold the base format fields. One above MaxFormatSize is
    // refused, so a damaged size never drives the allocation below.
    if (chunk.size > MaxFormatSize || chunk.size < 16) {
        System::Log::info(ParsePlace, "invalid wav fmt size.");
        return false;
    }
    auto& format = audioDecoder.sourceFormat;
    // The buffer is at least one full WaveFormatEx and is zeroed, so fields past a short record
    // read as 0. format.size is then set back to the bytes the file actually stored.
    format.allocMemory(std::max<uint32_t>(chunk.size, sizeof(Platform::WaveFormatEx)));
    std::memset(format.data, 0, format.size);
    riff.seek(chunk.start);
    riff.readBlock(format.data, chunk.size);
    format.size = chunk.size;
    Platform::WaveFormatEx header{};
    // Copies no more than the chunk holds; the rest of header stays zero.
    std::memcpy(&header, format.data, std::min<size_t>(chunk.size, sizeof header));

    // findChunk moves body.position, so it is rewound before each search to scan the whole WAVE
    // body again.
    body.position = body.start;
    if (!riff.findChunk(RiffFile::makeCode('d', 'a', 't', 'a'), body, chunk))
        throw System::makeException(ParsePlace, "data chunk not found.");
    dataPosition = chunk.start;
    dataSize = chunk.size;

    // Channels must be 1 to 8 and the rate 1 to 768000; otherwise the file is refused.
    if (header.channels < 1 || header.channels > 8 || header.samplesPerSec < 1 || header.samplesPerSec > 768000)
        return false;
    bitsPerSample = header.bitsPerSample;
    sampleRate = int32_t(header.samplesPerSec);
    channels = header.channels;
    uint16_t tag = storedFormatTag(format.data, format.size);
    // Only PCM and float count as stored; every other tag is decoded.
    bool stored = tag == Platform::WaveFormatPcm || tag == Platform::WaveFormatFloat;
    uint32_t factSamples = 0;
    body.position = body.start;
    // Only a compressed stream consults the fact chunk, whose first four bytes are read as a
    // little-endian sample count.
    if (!stored && riff.findChunk(RiffFile::makeCode('f', 'a', 'c', 't'), body, chunk) && chunk.size >= 4) {
        uint8_t count[4];
        riff.seek(chunk.start);
        riff.readBlock(count, 4);
        factSamples = u32(count);
    }
    layout = AudioSourceLayout::fromFormat(format.data, format.size);
    // For stored audio the header's block align and byte rate are checked against the layout built
    // from the record. A mismatch is only logged, and the layout's values are kept.
    if (stored && ((header.blockAlign != 0 && header.blockAlign != layout.blockAlign) ||
                   (header.avgBytesPerSec != 0 && header.avgBytesPerSec != layout.avgBytesPerSec)))
        System::Log::warn(ParsePlace, L"[%ls] block align %u and byte rate %u do not match %u channels of %u bits; %u and %u are used.",
                          path.c_str(), unsigned(header.blockAlign), unsigned(header.avgBytesPerSec),
                          unsigned(header.channels), unsigned(header.bitsPerSample), layout.blockAlign,
                          layout.avgBytesPerSec);
    // A sample count says no more than the data can hold.
    uint64_t held = layout.samplesHeldBy(uint64_t(dataSize));
    // A fact count above held, the number of samples the layout says the data chunk can hold, is
    // cut down to held.
    if (factSamples > held) {
        System::Log::warn(ParsePlace, L"[%ls] fact sample count %u is more than the data holds; %llu is used.",
                          path.c_str(), factSamples, static_cast<unsigned long long>(held));
        factSamples = uint32_t(held);
    }
    // A compressed stream without a byte rate (MP3 written before its rate was known) takes it from
    // its sample count.
    if (layout.avgBytesPerSec == 0 && factSamples > 0)
        layout.avgBytesPerSec = uint32_t(std::clamp<uint64_t>(uint64_t(dataSize) * header.samplesPerSec / factSamples,
                                                              1, UINT32_MAX));
    // The byte rate derived above works like this: 4,000,000 data bytes at 44100 Hz with a fact
    // count of 441000 give 4,000,000 × 44100 / 441000 = 400,000 bytes per second. Reads cannot be
    // positioned without a block align and a byte rate, so their absence refuses the file.
    if (layout.blockAlign == 0 || layout.avgBytesPerSec == 0)
        return false;
    // Stored audio counts whole blocks: a 1000-byte chunk of 4-byte frames holds 250 samples.
    // Compressed audio uses the fact count; failing that, it uses the duration estimated from the
    // byte rate, capped at held.
    if (stored)
        sampleCount = dataSize / layout.blockAlign;
    else if (factSamples > 0)
        sampleCount = factSamples;
    else
        sampleCount = int64_t(std::min(held, uint64_t(dataSize) * header.samplesPerSec / layout.avgBytesPerSec));
    return true;
}

bool WaveFileReader::WavFileInput::open(const std::wstring& path) {
    // parse can succeed with zero samples; such a file is refused too.
    if (!parse(path) || sampleCount == 0)
        return false;
    // Stored PCM or float keeps its own tag; anything else must open the decompressor.
    uint16_t tag = storedFormatTag(audioDecoder.sourceFormat.data, audioDecoder.sourceFormat.size);
    if (tag == Platform::WaveFormatPcm || tag == Platform::WaveFormatFloat) {
        audioFormat = tag;
    } else {
        // Compressed audio needs its decoder: read as PCM it would only be noise.
        if (!audioDecoder.open())
            return false;
        // Decoded output is reported as 16-bit PCM whatever the source depth.
        audioFormat = Platform::WaveFormatPcm;
        bitsPerSample = 16;
    }
    // Only 16- and 24-bit PCM and 32-bit float pass, so an 8-bit PCM file, for one, is refused
    // here.
    bool usable = (audioFormat == Platform::WaveFormatPcm && (bitsPerSample == 16 || bitsPerSample == 24)) ||
                  (audioFormat == Platform::WaveFormatFloat && bitsPerSample == 32);
    if (!usable)
        return false;
    // audioFile, the handle the reads use, is opened only after every check has passed.
    audioFile.open(System::FileName::expanded(path).c_str(), System::File::ModeRead);
    flags = FlagAudio;
    return true;
}

std::shared_ptr<Media::AudioBlockBuffer> WaveFileReader::WavFileInput::readAudio(int32_t block) {
    if (!hasAudio())
        return nullptr;
    auto& shared = Media::audioReadBuffer();
    // The buffer and its mutex are shared by all built-in readers, so the lock is held for the
    // whole fill.
    std::lock_guard lock(shared.mutex);
    shared.prepare(audioFormat, sampleRate, bitsPerSample, channels);
    auto* out = static_cast<uint8_t*>(shared.block.data.data);
    uint32_t bytes = shared.bytes();
    // Compressed sources decode through readDecoded; stored ones read raw bytes.
    if (audioDecoder.prepared) {
        readDecoded(block, out, bytes);
    } else if (block >= 0) {
        // Block n starts avgBytesPerSec × n bytes into the data: at 176400 bytes per second, block
        // 3 starts at byte 529200. The read stops at the data end, so the last block is only
        // partly filled by the file.
        int64_t from = int64_t(layout.avgBytesPerSec) * block;
        int64_t to = std::min<int64_t>(dataSize, from + bytes);
        if (to > from) {
            audioFile.seek(dataPosition + from);
            audioFile.readBlock(out, to - from);
        }
    }
    return std::make_shared<Media::AudioBlockBuffer>(shared.block);
}

// A negative block resets lastAudioBlock, so the next read seeks afresh. When block follows the
// last one, decoding resumes at sourcePosition and first drains output left over from the previous
// block. Otherwise the decoded output restarts and reading begins at the block's byte position.
void WaveFileReader::WavFileInput::readDecoded(int64_t block, uint8_t* out, uint32_t bytes) {
    if (block < 0) {
        lastAudioBlock = -256;
        return;
    }
    uint32_t filled = 0;
    int64_t position;
    if (block == lastAudioBlock + 1) {
        position = sourcePosition;
        filled = decoded_.drain(out, bytes);
    } else {
        auto start = layout.startOf(block);
        // skipSamples times the output block align is the count of decoded bytes dropped before
        // the block's first sample: 100 samples of 16-bit stereo skip 400 bytes.
        decoded_.restart(start.skipSamples * audioDecoder.outputFormat.blockAlign);
        position = int64_t(std::min<uint64_t>(start.bytePosition, uint64_t(dataSize)));
    }
    lastAudioBlock = block;
    while (filled < bytes) {
        // Each pass feeds at most one second of source bytes and stops at the data end. The loop
        // ends when out is full or the data runs out.
        int64_t piece = std::min<int64_t>(dataSize, position + layout.avgBytesPerSec) - position;
        if (piece <= 0)
            break;
        audioFile.seek(dataPosition + position);
        audioDecoder.insertSourceData(audioFile, uint32_t(piece));
        position += piece;
        audioDecoder.decode();
        decoded_.takeDecoded();
        filled += decoded_.drain(out + filled, bytes - filled);
    }
    // Saved so that the next consecutive block continues feeding from here.
    sourcePosition = position;
}

} // namespace Plugin
