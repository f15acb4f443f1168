/*
 * Drives the platform's audio and video codecs over compressed stream data.
 * AudioDecompressor::open picks a driver for the source's format tag from a table built once per
 * run and sizes its buffers. insertSourceData then appends compressed bytes, and decode turns them
 * into PCM while keeping untaken bytes at the front of source. VideoDecompressor needs a codec
 * from openCodec or locateCodec and a successful begin before decode, flush and the convertKept
 * calls do anything, and close ends decompression. Every codec call goes through guarded, which
 * turns a std::exception escaping the codec into a structured exception naming the call.
 */
#include "media/decompressor.h"

#include "core/exception.h"
#include "core/file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

namespace Media {

namespace {

// Format tag -> (priority -> driver), built by the first open of the run.
using DriverTable = std::unordered_map<uint16_t, std::map<uint32_t, uint32_t>>;

// Each driver is listed under every tag it reads except PCM and float, and the inner map orders
// drivers by ascending priority. Two drivers with the same priority for one tag keep only the one
// listed later.
const DriverTable& driverTable() {
    // A function-local static, so concurrent first calls still build the table once.
    static const DriverTable table = [] {
        DriverTable t;
        for (const Platform::AudioDriverInfo& driver : Platform::enumerateAudioDrivers()) {
            for (uint16_t tag : driver.formatTags) {
                if (tag != Platform::WaveFormatPcm && tag != Platform::WaveFormatFloat)
                    t[tag][driver.priority] = driver.id;
            }
        }
        return t;
    }();
    return table;
}

// What a fault record says about a C++ exception thrown inside a codec.
constexpr uint32_t CppExceptionCode = 0xE06D7363u;

// Returns the codec call's status. A std::exception escaping it is rethrown as a structured
// exception carrying the fault code above and the call and place names; other exception types pass
// through unchanged.
template <typename Call>
int32_t guarded(const char* call, const char* place, Call&& run) {
    try {
        return run();
    } catch (const std::exception&) {
        System::FaultRecord fault;
        fault.code = CppExceptionCode;
        throw System::makeStructuredException(call, place, fault);
    }
}

constexpr const char* InsertPlace = "Media::AudioDecompressor::insertSourceData";

} // namespace

AudioDecompressor::~AudioDecompressor() { close(); }

void AudioDecompressor::close() {
    prepared = false;
    stream.reset();
}

bool AudioDecompressor::open() {
    // Closing first means every early false leaves no stream and prepared false.
    close();
    header = {};
    decodedBytes = 0;
    if (!sourceFormat.data || sourceFormat.size < 16)
        return false;
    Platform::WaveFormatEx format{};
    // Copies at most sizeof(format) bytes; the rest of a shorter record stays zero.
    std::memcpy(&format, sourceFormat.data, std::min<size_t>(sourceFormat.size, sizeof(format)));
    outputFormat = {};
    outputFormat.formatTag = Platform::WaveFormatPcm;
    outputFormat.channels = format.channels;
    outputFormat.samplesPerSec = format.samplesPerSec;
    // Two bytes per sample per channel: 2 channels at 44100 Hz give 176400 bytes per second and a
    // block of 4 bytes.
    outputFormat.avgBytesPerSec = uint32_t(format.channels) * 2u * format.samplesPerSec;
    outputFormat.blockAlign = static_cast<uint16_t>(format.channels * 2u);
    outputFormat.bitsPerSample = 16;
    outputFormat.extraSize = 0;

    const DriverTable& table = driverTable();
    auto drivers = table.find(format.formatTag);
    if (drivers == table.end())
        return false;
    // Bounds on the file's numbers before they size anything.
    if (format.channels == 0 || format.channels > 8 || format.samplesPerSec == 0 || format.samplesPerSec > 768000)
        return false;
    // With the bounds above this is at most 8 * 2 * 768000 * 2 = 24576000 bytes; the stereo 44100
    // Hz case gets 352800.
    uint32_t bytes = outputFormat.avgBytesPerSec * 2u; // two seconds of output
    source.allocMemory(bytes);
    output.allocMemory(bytes);
    // The first driver whose stream opens wins, and its header points at the new buffers with
    // nothing waiting in source.
    for (const auto& [priority, driver] : drivers->second) {
        std::unique_ptr<Platform::AudioStream> opened;
        if (Platform::AudioStream::open(driver, sourceFormat.data, sourceFormat.size, outputFormat, opened) !=
            Platform::AudioStatus::Ok)
            continue;
        stream = std::move(opened);
        header = {};
        header.source = static_cast<const uint8_t*>(source.data);
        header.dest = static_cast<uint8_t*>(output.data);
        header.destLength = output.size;
        header.sourceLength = 0;
        decodedBytes = 0;
        prepared = true;
        return true;
    }
    return false;
}

void AudioDecompressor::insertSourceData(const void* bytes, uint32_t n) {
    // Summed in 64 bits so that a large n cannot wrap past the check.
    if (uint64_t(header.sourceLength) + n > source.size)
        throw System::makeException(InsertPlace, "not enough source buffer.");
    if (n > 0)
        std::memcpy(static_cast<uint8_t*>(source.data) + header.sourceLength, bytes, n);
    header.sourceLength += n;
}

void AudioDecompressor::insertSourceData(System::File& file, uint32_t n) {
    if (uint64_t(header.sourceLength) + n > source.size)
        throw System::makeException(InsertPlace, "not enough source buffer.");
    if (n > 0)
        file.readBlock(static_cast<uint8_t*>(source.data) + header.sourceLength, n);
    header.sourceLength += n;
}

void AudioDecompressor::decode() {
    if (!prepared)
        return;
    // The used counts are cleared so that the codec reports only what this conversion took and
    // gave.
    header.sourceLengthUsed = 0;
    header.destLengthUsed = 0;
    decodedBytes = 0;
    int32_t result = guarded("acmStreamConvert", "Media::AudioDecompressor::decode",
                             [&] { return stream->convert(header); });
    // The message carries the numeric status; decodedBytes stays 0 then.
    if (result != Platform::AudioStatus::Ok)
        throw System::makeExceptionFormat("Media::AudioDecompressor::decode", "acmStreamConvert failed.",
                                          L"MMRESULT = %d", result);
    decodedBytes = header.destLengthUsed;
    // The used count is clamped to what was supplied, and the untaken tail moves to the front.
    // Example: 1000 bytes in and 900 used leave 100 bytes at offset 0, with sourceLength 100.
    uint32_t used = std::min(header.sourceLengthUsed, header.sourceLength);
    uint32_t left = header.sourceLength - used;
    if (left > 0 && used > 0)
        std::memmove(source.data, static_cast<uint8_t*>(source.data) + used, left);
    header.sourceLength = left;
}

bool VideoDecompressor::openCodec(uint32_t handler) {
    // Any earlier codec is ended and dropped first, even when no new one opens.
    close();
    codec = Platform::VideoCodec::open(handler);
    return codec != nullptr;
}

bool VideoDecompressor::locateCodec() {
    close();
    // The codec is chosen from the fixed-size header alone, which sourceFormat must hold in full.
    if (!sourceFormat.data || sourceFormat.size < sizeof(Platform::BitmapInfoHeader))
        return false;
    Platform::BitmapInfoHeader source{};
    std::memcpy(&source, sourceFormat.data, sizeof(source));
    codec = Platform::VideoCodec::locate(source);
    return codec != nullptr;
}

bool VideoDecompressor::begin(uint32_t compression, uint16_t bitCount) {
    if (!codec || !sourceFormat.data || sourceFormat.size < sizeof(Platform::BitmapInfoHeader))
        return false;
    Platform::BitmapInfoHeader source{};
    std::memcpy(&source, sourceFormat.data, sizeof(source));
    outputFormat = {};
    outputFormat.size = 40;
    outputFormat.width = source.width;
    outputFormat.height = source.height;
    outputFormat.planes = 1;
    // A bitCount of 0 keeps the source's depth.
    outputFormat.bitCount = bitCount != 0 ? bitCount : source.bitCount;
    outputFormat.compression = compression;
    // In 64 bits: the file's numbers may be anything; an out-of-range size is refused by the codec.
    uint64_t row = (uint64_t(std::max(source.width, 0)) * (outputFormat.bitCount / 8u) + 3u) & ~uint64_t(3);
    uint64_t image = uint64_t(std::llabs(int64_t(source.height))) * row;
    outputFormat.sizeImage = static_cast<uint32_t>(std::min<uint64_t>(image, UINT32_MAX));
    // begun is set only when both the query and the begin succeed, and close relies on it to send
    // decompressEnd.
    if (codec->decompressQuery(sourceFormat.data, sourceFormat.size, outputFormat) != Platform::VideoStatus::Ok)
        return false;
    if (codec->decompressBegin(sourceFormat.data, sourceFormat.size, outputFormat) != Platform::VideoStatus::Ok)
        return false;
    begun = true;
    return true;
}

bool VideoDecompressor::decode(const void* data, uint32_t size, bool /*notKeyFrame*/, int64_t tag) {
    // Cleared first, so a failure or a call before begin reports no picture.
    frameDecoded = false;
    decodedTag = -1;
    if (!begun || !codec)
        return false;
    // The codec learns the frame's size from the source header, as the stored format says.
    uint32_t sizeImage = size;
    // The frame size goes into the sizeImage field of the stored source header, which begin has
    // checked is present in full.
    std::memcpy(static_cast<uint8_t*>(sourceFormat.data) + offsetof(Platform::BitmapInfoHeader, sizeImage),
                &sizeImage, sizeof(sizeImage));
    Platform::VideoCodec::Picture picture;
    int32_t result = guarded("ICSendMessage", "Media::VideoDecompressor::decode", [&] {
        // With keepPictures the picture stays inside the codec; otherwise output is allocated for
        // outputFormat.sizeImage and receives the converted picture.
        if (keepPictures)
            return codec->decompressKept(static_cast<const uint8_t*>(data), size, tag, picture);
        output.allocMemory(outputFormat.sizeImage);
        return codec->decompress(static_cast<const uint8_t*>(data), size, tag, static_cast<uint8_t*>(output.data),
                                 output.size, picture);
    });
    // Only pictures converted into output are counted. decodedTag is read from picture whether or
    // not one was produced.
    convertedPictures += !keepPictures && picture.produced;
    frameDecoded = picture.produced;
    decodedTag = picture.tag;
    return result == Platform::VideoStatus::Ok;
}

bool VideoDecompressor::flush() {
    frameDecoded = false;
    decodedTag = -1;
    if (!begun || !codec)
        return false;
    Platform::VideoCodec::Picture picture;
    int32_t result = guarded("ICSendMessage", "Media::VideoDecompressor::flush", [&] {
        if (keepPictures)
            return codec->flushKept(picture);
        output.allocMemory(outputFormat.sizeImage);
        return codec->flush(static_cast<uint8_t*>(output.data), output.size, picture);
    });
    // Unlike decode, a failed status and a call with no picture both give false and leave
    // decodedTag at -1.
    frameDecoded = result == Platform::VideoStatus::Ok && picture.produced;
    convertedPictures += !keepPictures && frameDecoded;
    decodedTag = frameDecoded ? picture.tag : -1;
    return frameDecoded;
}

bool VideoDecompressor::convertKept() {
    if (!begun || !codec)
        return false;
    output.allocMemory(outputFormat.sizeImage);
    int32_t result = guarded("ICSendMessage", "Media::VideoDecompressor::convertKept", [&] {
        return codec->convertKept(static_cast<uint8_t*>(output.data), output.size);
    });
    // Counted only when the codec reports success.
    convertedPictures += result == Platform::VideoStatus::Ok;
    return result == Platform::VideoStatus::Ok;
}

bool VideoDecompressor::convertKeptInto(uint8_t* rows, size_t size, uint32_t pitch) {
    // Null rows or a zero pitch are refused before the codec is asked.
    if (!begun || !codec || !rows || pitch == 0)
        return false;
    int32_t result = guarded("ICSendMessage", "Media::VideoDecompressor::convertKeptInto",
                             [&] { return codec->convertKept(rows, size, pitch); });
    convertedPictures += result == Platform::VideoStatus::Ok;
    return result == Platform::VideoStatus::Ok;
}

void VideoDecompressor::reset() {
    frameDecoded = false;
    decodedTag = -1;
    // Before begin only the result flags are cleared.
    if (begun && codec)
        codec->reset();
}

void VideoDecompressor::close() {
    if (codec) {
        // begun is cleared together with the codec, so decode and flush return false until a new
        // codec is opened and begin succeeds.
        if (begun)
            codec->decompressEnd();
        begun = false;
        codec.reset();
    }
}

} // namespace Media
