/*
 * Turns compressed RIFF wave audio into interleaved 16-bit PCM using FFmpeg's decoders and
 * resampler. enumerateAudioDrivers scans every 16-bit format tag once and groups the tags by
 * decoder. AudioStream::open checks a source format record against one of those drivers and builds
 * the decoder context. convert then cuts the caller's source bytes into packets (by parser, by
 * block alignment, or all at once), decodes each one, converts its frames into State::pending, and
 * copies out what fits. PCM left in pending is delivered first by the next convert. reset flushes
 * the decoder and parser and drops that PCM.
 */
#include "platform/codec/audio_codec.h"

#include "platform/codec/ffmpeg_common.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace Platform {

namespace Ffmpeg {

namespace {
// Upper-cases each of the four bytes on its own and leaves non-letters as they are, so
// makeFourCC('h','2','6','4') becomes makeFourCC('H','2','6','4').
uint32_t upperFourCC(uint32_t code) {
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t c = (code >> (i * 8)) & 0xFFu;
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        result |= c << (i * 8);
    }
    return result;
}
} // namespace

AVCodecID videoCodecId(uint32_t fourcc) {
    const Library& ff = library();
    // av_codec_get_id walks a list of tables that ends in a null entry.
    const AVCodecTag* const tables[] = {ff.avformat_get_riff_video_tags(), nullptr};
    AVCodecID id = ff.av_codec_get_id(tables, fourcc);
    if (id == AV_CODEC_ID_NONE)
        id = ff.av_codec_get_id(tables, upperFourCC(fourcc));
    return id;
}

// Exact match only; a numeric tag has no case to fold.
AVCodecID audioCodecId(uint16_t formatTag) {
    const Library& ff = library();
    const AVCodecTag* const tables[] = {ff.avformat_get_riff_audio_tags(), nullptr};
    return ff.av_codec_get_id(tables, formatTag);
}

} // namespace Ffmpeg

const std::vector<AudioDriverInfo>& enumerateAudioDrivers() {
    // A function-local static, so the scan runs once, on the first call, with C++'s thread-safe
    // initialization. If the libraries fail to load, the empty list stays for the rest of the run.
    static const std::vector<AudioDriverInfo> drivers = [] {
        const Ffmpeg::Library* ff = Ffmpeg::initialize();
        if (!ff)
            return std::vector<AudioDriverInfo>{};
        // One driver per decoder, in the order of FFmpeg's tag table; each lists its tags.
        std::vector<AudioDriverInfo> list;
        std::map<uint32_t, size_t> byCodec;
        // The counter is 32-bit because a uint16_t counter could never exceed 0xFFFF, so the loop
        // would not end. This makes 65536 lookups in all.
        for (uint32_t tag = 0; tag <= 0xFFFFu; ++tag) {
            if (tag == WaveFormatPcm || tag == WaveFormatFloat)
                continue;
            AVCodecID id = Ffmpeg::audioCodecId(static_cast<uint16_t>(tag));
            if (id == AV_CODEC_ID_NONE || !ff->avcodec_find_decoder(id))
                continue;
            // byCodec maps a codec id to its index in list. The first tag of a codec adds a driver
            // whose priority is its 1-based position. For example, if tags 2, 5 and 9 map to
            // codecs A, B and A, the list is A (priority 1, tags 2 and 9) and then B (priority 2,
            // tag 5).
            auto [it, added] = byCodec.emplace(static_cast<uint32_t>(id), list.size());
            if (added) {
                AudioDriverInfo info;
                info.id = static_cast<uint32_t>(id);
                info.priority = static_cast<uint32_t>(list.size() + 1);
                list.push_back(info);
            }
            list[it->second].formatTags.push_back(static_cast<uint16_t>(tag));
        }
        return list;
    }();
    return drivers;
}

// Owns the FFmpeg objects of one stream. blockAlign, channels and rate are copied from the source
// record at open. Bytes of pending before pendingStart have already been handed out.
struct AudioStream::State {
    AVCodecContext* context = nullptr;
    AVCodecParserContext* parser = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    uint32_t blockAlign = 0;
    int channels = 0;
    int rate = 0;
    int inChannels = 0, inFormat = -1, inRate = 0; // what the converter was made for
    std::vector<uint8_t> pending; // PCM decoded but not yet delivered
    size_t pendingStart = 0;

    ~State() {
        if (!context && !parser && !resampler && !packet && !frame)
            return; // nothing made, so the libraries may not even be loaded
        const Ffmpeg::Library& ff = Ffmpeg::library();
        ff.swr_free(&resampler);
        if (parser)
            ff.av_parser_close(parser);
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&context);
    }

    int32_t decodePacket(const uint8_t* data, int size);
    int32_t appendFrame();
    void drain(AudioStreamHeader& header);
};

AudioStream::AudioStream() : state_(std::make_unique<State>()) {}
AudioStream::~AudioStream() = default;

// Streams are only made here, because the constructor is private. out is set only on success; a
// partly built stream is freed by its State destructor on each early return. A record shorter than
// 16 bytes (the base fields without extraSize) is InvalidParam. No channel or rate conversion is
// offered: dest must match the source.
int32_t AudioStream::open(uint32_t driverId, const void* sourceFormat, size_t formatSize,
                          const WaveFormatEx& dest, std::unique_ptr<AudioStream>& out) {
    const Ffmpeg::Library* loaded = Ffmpeg::initialize();
    if (!loaded)
        return AudioStatus::NotPossible;
    const Ffmpeg::Library& ff = *loaded;
    if (!sourceFormat || formatSize < 16)
        return AudioStatus::InvalidParam;
    WaveFormatEx source{};
    // Copies at most the 18-byte record. For a 16-byte record, extraSize is forced to 0.
    std::memcpy(&source, sourceFormat, std::min(formatSize, sizeof(source)));
    if (formatSize < sizeof(source))
        source.extraSize = 0;
    if (source.channels == 0 || source.channels > 8 || source.samplesPerSec == 0 ||
        source.samplesPerSec > 768000)
        return AudioStatus::NotPossible;
    if (dest.formatTag != WaveFormatPcm || dest.bitsPerSample != 16 || dest.channels != source.channels ||
        dest.samplesPerSec != source.samplesPerSec)
        return AudioStatus::NotPossible;
    // driverId is the codec id that enumerateAudioDrivers stored, so the record's tag must map to
    // that same codec.
    AVCodecID id = static_cast<AVCodecID>(driverId);
    if (Ffmpeg::audioCodecId(source.formatTag) != id)
        return AudioStatus::NotPossible;
    const AVCodec* codec = ff.avcodec_find_decoder(id);
    if (!codec)
        return AudioStatus::NotPossible;

    std::unique_ptr<AudioStream> stream(new AudioStream());
    State& s = *stream->state_;
    s.context = ff.avcodec_alloc_context3(codec);
    s.packet = ff.av_packet_alloc();
    s.frame = ff.av_frame_alloc();
    if (!s.context || !s.packet || !s.frame)
        return AudioStatus::NoMemory;
    s.context->sample_rate = static_cast<int>(source.samplesPerSec);
    ff.av_channel_layout_default(&s.context->ch_layout, source.channels);
    s.context->block_align = source.blockAlign;
    s.context->bits_per_coded_sample = source.bitsPerSample;
    s.context->bit_rate = int64_t(source.avgBytesPerSec) * 8;
    s.context->codec_tag = source.formatTag;
    // Takes the smaller of extraSize and the bytes actually present after the 18-byte record. For
    // example, formatSize 30 with extraSize 20 copies 12 bytes; a formatSize of 18 or less copies
    // none.
    size_t extra = std::min<size_t>(source.extraSize, formatSize > sizeof(source) ? formatSize - sizeof(source) : 0);
    if (extra > 0) {
        s.context->extradata = static_cast<uint8_t*>(ff.av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!s.context->extradata)
            return AudioStatus::NoMemory;
        std::memcpy(s.context->extradata, static_cast<const uint8_t*>(sourceFormat) + sizeof(source), extra);
        s.context->extradata_size = static_cast<int>(extra);
    }
    s.context->thread_count = 1;
    if (ff.avcodec_open2(s.context, codec, nullptr) < 0)
        return AudioStatus::NotPossible;
    // May be null when FFmpeg has no parser for the codec. convert then splits the input by
    // blockAlign, or passes it whole.
    s.parser = ff.av_parser_init(id);
    s.blockAlign = source.blockAlign;
    s.channels = source.channels;
    s.rate = static_cast<int>(source.samplesPerSec);
    out = std::move(stream);
    return AudioStatus::Ok;
}

// Converts the frame held in frame to interleaved S16 at the stream's channel count and rate, and
// appends the result to pending.
int32_t AudioStream::State::appendFrame() {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    // A stream whose frames change their layout, format or rate gets a new converter.
    if (resampler && (frame->ch_layout.nb_channels != inChannels || frame->format != inFormat ||
                      frame->sample_rate != inRate))
        ff.swr_free(&resampler);
    if (!resampler) {
        inChannels = frame->ch_layout.nb_channels;
        inFormat = frame->format;
        inRate = frame->sample_rate;
        AVChannelLayout outLayout{};
        ff.av_channel_layout_default(&outLayout, channels);
        int result = ff.swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &frame->ch_layout,
                                         static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                         nullptr);
        ff.av_channel_layout_uninit(&outLayout);
        if (result < 0 || ff.swr_init(resampler) < 0) {
            ff.swr_free(&resampler);
            return AudioStatus::Error;
        }
    }
    // An upper bound on the samples this call can produce. The buffer is grown by that amount and
    // cut back to the count actually converted.
    int capacity = ff.swr_get_out_samples(resampler, frame->nb_samples);
    if (capacity < 0)
        return AudioStatus::Error;
    // Drop what was already delivered before the buffer grows.
    if (pendingStart > 0) {
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingStart));
        pendingStart = 0;
    }
    // Two bytes per sample per channel. With 2 channels that is 4 bytes, so 1152 converted samples
    // add 4608 bytes.
    size_t frameBytes = size_t(channels) * 2u;
    size_t old = pending.size();
    pending.resize(old + size_t(capacity) * frameBytes);
    // The pointer is taken after resize, because resize may move the buffer.
    uint8_t* outData[1] = {pending.data() + old};
    int converted = ff.swr_convert(resampler, outData, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    if (converted < 0) {
        pending.resize(old);
        return AudioStatus::Error;
    }
    pending.resize(old + size_t(converted) * frameBytes);
    return AudioStatus::Ok;
}

// Copies the bytes into the stream's own packet, sends it, then takes every frame the decoder has
// ready and appends each one as PCM.
int32_t AudioStream::State::decodePacket(const uint8_t* data, int size) {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    // A zero-size packet would reach avcodec_send_packet as the end of the stream.
    if (size <= 0)
        return AudioStatus::Ok;
    ff.av_packet_unref(packet);
    if (ff.av_new_packet(packet, size) < 0)
        return AudioStatus::NoMemory;
    std::memcpy(packet->data, data, static_cast<size_t>(size));
    int result = ff.avcodec_send_packet(context, packet);
    if (result == AVERROR_INVALIDDATA)
        return AudioStatus::Ok; // a damaged packet is skipped, like a dropout
    if (result < 0 && result != AVERROR(EAGAIN))
        return result == AVERROR(ENOMEM) ? AudioStatus::NoMemory : AudioStatus::Error;
    for (;;) {
        result = ff.avcodec_receive_frame(context, frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return AudioStatus::Ok;
        // A frame rejected as invalid is skipped, and receiving continues.
        if (result == AVERROR_INVALIDDATA)
            continue;
        if (result < 0)
            return AudioStatus::Error;
        int32_t status = appendFrame();
        // Unref'd after conversion so the same AVFrame can receive the next frame.
        ff.av_frame_unref(frame);
        if (status != AudioStatus::Ok)
            return status;
    }
}

// Copies the smaller of the undelivered PCM and the room left in dest. For example, pending of
// 5000 bytes with pendingStart 1000 and 3000 bytes of room copies 3000 bytes and leaves
// pendingStart at 4000. Once everything is delivered, the buffer is emptied so it does not grow.
void AudioStream::State::drain(AudioStreamHeader& header) {
    size_t available = pending.size() - pendingStart;
    size_t room = header.destLength - header.destLengthUsed;
    size_t n = std::min(available, room);
    if (n == 0)
        return;
    std::memcpy(header.dest + header.destLengthUsed, pending.data() + pendingStart, n);
    header.destLengthUsed += static_cast<uint32_t>(n);
    pendingStart += n;
    if (pendingStart == pending.size()) {
        pending.clear();
        pendingStart = 0;
    }
}

// Both used counts are zeroed first, and leftover PCM goes out before any new source is read. The
// loop runs only while dest has room, so with destLength 0 no source is consumed. Each pass takes
// at most one packet.
int32_t AudioStream::convert(AudioStreamHeader& header) {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    State& s = *state_;
    if ((header.sourceLength > 0 && !header.source) || (header.destLength > 0 && !header.dest))
        return AudioStatus::InvalidParam;
    header.sourceLengthUsed = 0;
    header.destLengthUsed = 0;
    s.drain(header);
    while (header.destLengthUsed < header.destLength) {
        uint32_t left = header.sourceLength - header.sourceLengthUsed;
        const uint8_t* in = header.source + header.sourceLengthUsed;
        int32_t status = AudioStatus::Ok;
        if (s.parser) {
            // The parser reports how many bytes it consumed, including bytes it buffers toward a
            // packet not yet complete, and those count as used. A pass that consumes nothing and
            // yields no packet stops the loop.
            if (left == 0)
                break;
            uint8_t* data = nullptr;
            int size = 0;
            // The length is capped at 1<<30 so it fits the int parameter; the rest is taken in
            // later passes.
            int length = ff.av_parser_parse2(s.parser, s.context, &data, &size, in,
                                          static_cast<int>(std::min<uint32_t>(left, 1u << 30)), AV_NOPTS_VALUE,
                                          AV_NOPTS_VALUE, 0);
            if (length < 0)
                return AudioStatus::Error;
            header.sourceLengthUsed += static_cast<uint32_t>(length);
            if (size > 0)
                status = s.decodePacket(data, size);
            else if (length == 0)
                break;
        } else if (s.blockAlign > 0) {
            // A partial block is left unused for the next call. For example, with blockAlign 1024
            // and 2500 bytes, two blocks are decoded and 452 bytes stay.
            if (left < s.blockAlign)
                break;
            status = s.decodePacket(in, static_cast<int>(s.blockAlign));
            header.sourceLengthUsed += s.blockAlign;
        } else {
            // With neither parser nor block size, the rest of the source is one packet and is all
            // marked used.
            if (left == 0)
                break;
            status = s.decodePacket(in, static_cast<int>(std::min<uint32_t>(left, 1u << 30)));
            header.sourceLengthUsed = header.sourceLength;
        }
        if (status != AudioStatus::Ok)
            return status;
        s.drain(header);
    }
    return AudioStatus::Ok;
}

// open hands out a stream only after avcodec_open2 succeeded, so context is set here. The parser
// is made anew because any partial packet it buffered belongs to the old position.
void AudioStream::reset() {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    State& s = *state_;
    ff.avcodec_flush_buffers(s.context);
    if (s.parser) {
        AVCodecID id = static_cast<AVCodecID>(s.context->codec_id);
        ff.av_parser_close(s.parser);
        s.parser = ff.av_parser_init(id);
    }
    s.pending.clear();
    s.pendingStart = 0;
}

} // namespace Platform
