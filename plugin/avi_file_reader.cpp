#include "plugin/avi_file_reader.h"

#include "core/exception.h"
#include "core/file_name.h"
#include "core/text.h"
#include "media/image_buffer.h"
#include "media/read_buffer.h"
#include "platform/codec/codec_formats.h"
#include "window/dialog/message_box.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Plugin {

namespace {

using Platform::makeFourCC;
constexpr uint32_t FourCCPa64 = makeFourCC('P', 'A', '6', '4');
constexpr uint32_t FourCCHf64 = makeFourCC('H', 'F', '6', '4');


bool isUncompressed(uint32_t fourcc) {
    uint32_t u = AviFileInput::upperCode(fourcc);
    return u == 0 || u == makeFourCC('D', 'I', 'B', ' ') || u == makeFourCC('\0', 'D', 'I', 'B');
}

// Program format of a decoded picture; 0 when there is none.
uint32_t formatOf(uint32_t compression, uint16_t bitCount) {
    if (isUncompressed(compression))
        return bitCount == 32 ? 87 : bitCount == 24 ? 88 : 0;
    uint32_t u = AviFileInput::upperCode(compression);
    if (u == Platform::FourCCYuy2 && bitCount == 16)
        return 107;
    if (u == FourCCPa64 && bitCount == 64)
        return 11;
    if (u == FourCCHf64 && bitCount == 64)
        return 10;
    return 0;
}

} // namespace

uint32_t AviFileInput::upperCode(uint32_t fourcc) {
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t c = (fourcc >> (i * 8)) & 0xFF;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        out |= c << (i * 8);
    }
    return out;
}

AviFileReader::AviFileReader() {
    name = L"AVI/AVI2 File Reader";
    flags = FlagVideo | FlagAudio;
    static constexpr wchar_t filter[] = L"AviFile (*.avi)\0*.avi\0";
    fileFilter.assign(filter, std::size(filter) - 1);
}

std::shared_ptr<InputFile> AviFileReader::openFile(const std::wstring& path, int32_t) {
    return openRefusingErrors<AviFileInput>(path);
}

bool AviFileInput::open(const std::wstring& path) {
    FileParse(*this).open(path);
    path_ = path;
    if (hasVideo() && (frameCount <= 0 || !prepareVideo()))
        flags &= ~FlagVideo;
    if (hasAudio() && (sampleCount <= 0 || !prepareAudio()))
        flags &= ~FlagAudio;
    std::wstring expanded = System::FileName::expanded(path);
    if (hasVideo())
        videoFile.open(expanded.c_str(), System::File::ModeRead);
    if (hasAudio())
        audioFile.open(expanded.c_str(), System::File::ModeRead);
    return hasVideo() || hasAudio();
}

bool AviFileInput::prepareVideo() {
    Platform::BitmapInfoHeader source{};
    std::memcpy(&source, videoDecoder.sourceFormat.data, sizeof source);
    if (isUncompressed(handler) || AviFileInput::upperCode(handler) == Platform::FourCCYuy2 || AviFileInput::upperCode(handler) == FourCCPa64 ||
        AviFileInput::upperCode(handler) == FourCCHf64) {
        uint32_t compression = isUncompressed(handler) ? 0 : AviFileInput::upperCode(handler);
        format = formatOf(compression, source.bitCount);
        if (format == 0)
            return false;
        Media::ImageBuffer::getBitmapInfoHeader(decodedFormat_, int(format), width, height);
        hasCodec_ = false;
        // A stored frame the whole file could not hold: no frame of the stream can be read.
        return int64_t(decodedFormat_.biSizeImage) <= fileSize;
    }
    if (!videoDecoder.openCodec(handler) && !videoDecoder.openCodec(source.compression) && !videoDecoder.locateCodec())
        return false;
    if (!videoDecoder.begin(Platform::FourCCYuy2, 16) && !videoDecoder.begin(Platform::CompressionRgb, 32) &&
        !videoDecoder.begin(Platform::CompressionRgb, 24)) {
        videoDecoder.close();
        return false;
    }
    const auto& out = videoDecoder.outputFormat;
    format = formatOf(out.compression, out.bitCount);
    if (format == 0) {
        videoDecoder.close();
        return false;
    }
    decodedFormat_ = {40, out.width, out.height, 1, out.bitCount, out.compression, out.sizeImage, 0, 0, 0, 0};
    hasCodec_ = true;
    // A seek passes up to a group of pictures: only the one it stops at is converted.
    videoDecoder.keepPictures = true;
    return true;
}

bool AviFileInput::prepareAudio() {
    uint16_t tag = storedFormatTag(audioDecoder.sourceFormat.data, audioDecoder.sourceFormat.size);
    if (tag == Platform::WaveFormatPcm || tag == Platform::WaveFormatFloat) {
        audioFormat = tag;
    } else {
        // Compressed audio needs its decoder: read as PCM it would only be noise.
        if (!audioDecoder.open())
            return false;
        audioFormat = Platform::WaveFormatPcm;
        bitsPerSample = 16;
    }
    return (audioFormat == Platform::WaveFormatPcm && (bitsPerSample == 16 || bitsPerSample == 24)) ||
           (audioFormat == Platform::WaveFormatFloat && bitsPerSample == 32);
}

// A stream the codec cannot read fails at every frame asked for, from the preview and from the
// read-ahead alike: the log and the user hear of it once for the opened file, later failures throw
// the same text quietly.
void AviFileInput::decodeFailed() {
    if (!decodeFailure_.empty())
        throw System::Exception(decodeFailure_);
    const std::string note = System::toUtf8(path_);
    System::Exception error = System::makeException("Plugin::AviFileInput::readVideo", "ICDecompress failed.",
                                                    note.c_str());
    decodeFailure_ = error.what();
    Dialog::postError(L"%ls\n%ls", DecodeFailedText, path_.c_str());
    throw error;
}

std::shared_ptr<Media::ImageBuffer> AviFileInput::readVideo(int32_t frame) {
    if (!hasVideo())
        return nullptr;
    int32_t f = std::clamp(frame, 0, frameCount - 1);
    auto& shared = Media::videoReadBuffer();
    std::lock_guard lock(shared.mutex);
    const void* bits = nullptr;
    if (hasCodec_ && format == 107) {
        // YUY2 pictures go from the codec straight into the frame's image: no copy through the
        // decoder's output. The codec keeps the last picture, so a frame asked again is converted
        // again from it.
        decodeUpTo(f, shared, false);
        auto image = Media::ImageBuffer::create(int(format), width, height);
        if (videoDecoder.convertKeptInto(image->data.data(), image->data.size, uint32_t(image->pitch)))
            return image;
        if (unconverted_ && !videoDecoder.convertKept())
            decodeFailed();
        unconverted_ = false;
    }
    if (hasCodec_) {
        if (format != 107)
            decodeUpTo(f, shared);
        bits = videoDecoder.output.data;
        // Only empty chunks so far: there is no picture for them to repeat.
        if (!bits)
            decodeFailed();
    } else {
        // Stored frames: an empty entry repeats the last stored frame before it.
        int32_t g = f;
        while (g > 0 && videoIndex[size_t(g)].size == 0)
            --g;
        const VideoEntry& entry = videoIndex[size_t(g)];
        uint32_t need = decodedFormat_.biSizeImage;
        // A chunk must hold the whole frame before anything is allocated for it (a stream of no
        // stored frame at all is black).
        if (entry.size != 0 && entry.size < need)
            throw System::makeErrorCodeException("Plugin::AviFileInput::readVideo", System::ErrorReadFault);
        shared.data.allocMemory(need);
        if (entry.size != 0) {
            videoFile.seek(entry.position);
            videoFile.readBlock(shared.data.data, need);
        } else {
            std::memset(shared.data.data, 0, need);
        }
        lastVideoFrame = f;
        bits = shared.data.data;
    }
    auto image = Media::ImageBuffer::create(int(format), width, height);
    Media::BitmapInfoHeader header = decodedFormat_;
    if (!hasCodec_ && topDown && (format == 87 || format == 88)) {
        // Rows stored from the top: read them in reverse so the picture stands upright.
        int32_t stride = int32_t(decodedFormat_.biSizeImage / uint32_t(height));
        const auto* rows = static_cast<const uint8_t*>(bits);
        std::vector<uint8_t> flipped(size_t(decodedFormat_.biSizeImage));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(flipped.data() + size_t(y) * stride, rows + size_t(height - 1 - y) * stride, size_t(stride));
        image->convertFrom(header, flipped.data());
    } else {
        image->convertFrom(header, bits);
    }
    return image;
}

// Chunks are in decode order; a codec that reorders frames gives its pictures later, in display order,
// so pictures are counted, not chunks. Started at a key frame, a codec also skips the frames that
// show before it but lean on the frames before it: those count for the display index of the first
// picture out, beyond the codec's own delay (learnt from the start of the stream).
void AviFileInput::decodeUpTo(int32_t f, Media::VideoReadBuffer& shared, bool convert) {
    auto feed = [&](int32_t chunk) {
        const VideoEntry& entry = videoIndex[size_t(chunk)];
        if (entry.size != 0) {
            shared.data.allocMemory(entry.size);
            videoFile.seek(entry.position);
            videoFile.readBlock(shared.data.data, entry.size);
        }
        ++decodedFrames;
        if (!videoDecoder.decode(shared.data.data, entry.size, entry.notKey != 0))
            decodeFailed();
        unconverted_ |= videoDecoder.frameDecoded;
        pictureSinceReset_ |= videoDecoder.frameDecoded;
        // An empty chunk repeats a picture: the one waiting, or the last one. Before the codec gave
        // any (it holds frames back to reorder them) there is none to repeat: the chunk is part of
        // its delay.
        return videoDecoder.frameDecoded || (entry.size == 0 && pictureSinceReset_);
    };
    auto restart = [&] {
        videoDecoder.reset();
        pictureSinceReset_ = false;
    };
    auto keyAtOrBefore = [&](int32_t chunk) {
        while (chunk > 0 && videoIndex[size_t(chunk)].notKey)
            --chunk;
        return std::max(chunk, 0);
    };
    if (codecDelay < 0) {
        restart();
        int32_t chunk = 0;
        while (chunk < frameCount && !feed(chunk))
            ++chunk;
        codecDelay = chunk;
        lastVideoFrame = chunk < frameCount ? 0 : -256;
        nextVideoChunk = chunk + 1;
    }
    bool continuing = lastVideoFrame >= 0 && f > lastVideoFrame && (f == lastVideoFrame + 1 ||
                                                                     keyAtOrBefore(f) <= nextVideoChunk);
    int32_t picture = lastVideoFrame;
    int32_t start = keyAtOrBefore(std::min(f, frameCount - 1));
    // Until picture f is out, the state matches no frame.
    lastVideoFrame = -256;
    for (;;) {
        if (!continuing) {
            restart();
            nextVideoChunk = start;
            int32_t waited = 0;
            bool got = false;
            while (nextVideoChunk < frameCount && !(got = feed(nextVideoChunk++)))
                ++waited;
            if (!got && !(got = videoDecoder.flush()))
                decodeFailed();
            unconverted_ |= videoDecoder.frameDecoded;
            picture = start + std::max(0, waited - codecDelay);
            if (picture > f && start > 0) {
                // f shows before the key frame: go back one more group.
                start = keyAtOrBefore(start - 1);
                continue;
            }
        }
        break;
    }
    while (picture < f) {
        if (nextVideoChunk < frameCount) {
            if (feed(nextVideoChunk++))
                ++picture;
        } else if (videoDecoder.flush()) {
            unconverted_ = true;
            ++picture;
        } else {
            break; // the stream ends: the last picture stands for the rest
        }
    }
    if (unconverted_ && convert) {
        if (!videoDecoder.convertKept())
            decodeFailed();
        unconverted_ = false;
    }
    lastVideoFrame = f;
}

std::shared_ptr<Media::AudioBlockBuffer> AviFileInput::readAudio(int32_t block) {
    if (!hasAudio())
        return nullptr;
    auto& shared = Media::audioReadBuffer();
    std::lock_guard lock(shared.mutex);
    shared.prepare(audioFormat, sampleRate, bitsPerSample, channels);
    readDecodedAudio(block, static_cast<uint8_t*>(shared.block.data.data), shared.bytes());
    return std::make_shared<Media::AudioBlockBuffer>(shared.block);
}

void AviFileInput::readDecodedAudio(int32_t block, uint8_t* out, uint32_t bytes) {
    if (block < 0 || audioIndex.empty()) {
        lastAudioBlock = -256;
        return;
    }
    const bool decoding = audioDecoder.prepared;
    uint32_t filled = 0;
    int64_t offset = 0;
    if (decoding && block == lastAudioBlock + 1) {
        filled = decoded_.drain(out, bytes);
    } else if (samplesPerEntry != 0) {
        // Variable-size audio: entries, not bytes, count the time.
        uint64_t first = uint64_t(block) * uint32_t(sampleRate);
        decoded_.restart((first % samplesPerEntry) * audioDecoder.outputFormat.blockAlign);
        audioNextEntry = size_t(std::min<uint64_t>(first / samplesPerEntry, audioIndex.size()));
    } else {
        // The codec block that holds the second's first sample, found by the bytes before each entry.
        auto start = audioLayout.startOf(block);
        int64_t position = int64_t(std::min<uint64_t>(start.bytePosition, INT64_MAX));
        if (decoding)
            decoded_.restart(start.skipSamples * audioDecoder.outputFormat.blockAlign);
        const AudioEntry& last = audioIndex.back();
        if (position >= last.bytesBefore + last.size) {
            lastAudioBlock = -256;
            return; // beyond the data: silence
        }
        auto after = std::upper_bound(audioIndex.begin(), audioIndex.end(), position,
                                      [](int64_t p, const AudioEntry& e) { return p < e.bytesBefore; });
        audioNextEntry = after == audioIndex.begin() ? 0 : size_t(after - audioIndex.begin()) - 1;
        offset = position - audioIndex[audioNextEntry].bytesBefore;
    }
    lastAudioBlock = block;
    while (filled < bytes && audioNextEntry < audioIndex.size()) {
        const AudioEntry& entry = audioIndex[audioNextEntry++];
        int64_t rest = int64_t(entry.size) - offset;
        if (rest > 0) {
            audioFile.seek(entry.position + offset);
            if (!decoding) {
                uint32_t n = uint32_t(std::min<int64_t>(rest, bytes - filled));
                audioFile.readBlock(out + filled, n);
                filled += n;
            } else {
                audioDecoder.insertSourceData(audioFile, uint32_t(rest));
                audioDecoder.decode();
                decoded_.takeDecoded();
                filled += decoded_.drain(out + filled, bytes - filled);
            }
        }
        offset = 0;
    }
}

} // namespace Plugin
