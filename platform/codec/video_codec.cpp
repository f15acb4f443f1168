#include "platform/codec/video_codec.h"

#include "platform/codec/ffmpeg_common.h"

#include <algorithm>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace Platform {

namespace {

enum class OutputKind { None, Yuy2, Bgra, Bgr };

OutputKind outputKind(const BitmapInfoHeader& output) {
    if (output.compression == FourCCYuy2 && output.bitCount == 16)
        return OutputKind::Yuy2;
    if (output.compression == CompressionRgb && output.bitCount == 32)
        return OutputKind::Bgra;
    if (output.compression == CompressionRgb && output.bitCount == 24)
        return OutputKind::Bgr;
    return OutputKind::None;
}

AVPixelFormat pixelFormat(OutputKind kind) {
    switch (kind) {
    case OutputKind::Yuy2:
        return AV_PIX_FMT_YUYV422;
    case OutputKind::Bgra:
        return AV_PIX_FMT_BGRA;
    case OutputKind::Bgr:
        return AV_PIX_FMT_BGR24;
    default:
        return AV_PIX_FMT_NONE;
    }
}

bool readSource(const void* source, size_t formatSize, BitmapInfoHeader& header) {
    if (!source || formatSize < sizeof(BitmapInfoHeader))
        return false;
    std::memcpy(&header, source, sizeof(header));
    // A negative width turns into a huge one and is refused.
    return pictureFits(uint64_t(int64_t(header.width)), uint64_t(std::llabs(int64_t(header.height))));
}

} // namespace

unsigned defaultConversionThreads() {
    // Beyond four the bands' start-up eats what more threads would save on a full-HD picture.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

uint32_t videoRowBytes(int32_t width, uint16_t bitCount) {
    return (static_cast<uint32_t>(width) * (bitCount / 8u) + 3u) & ~3u;
}

// Pictures a codec gave beyond the one a call delivers. One packet gives more than one picture only
// for packed streams (a P and a B frame in one chunk), so the queue stays short; a codec that kept
// giving more would lose its oldest pictures here rather than grow without end.
constexpr size_t MaxPendingFrames = 16;

struct VideoCodec::State {
    AVCodecID id = AV_CODEC_ID_NONE;
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int scalerFormat = AV_PIX_FMT_NONE; // the picture format the scaler was made for
    unsigned conversionThreads = defaultConversionThreads();
    OutputKind kind = OutputKind::None;
    int width = 0;
    int height = 0;
    std::deque<AVFrame*> pending; // display order
    AVFrame* kept = nullptr;      // the last picture delivered without conversion
    bool draining = false;        // the end of the stream was sent

    void dropPending() {
        const Ffmpeg::Library& ff = Ffmpeg::library();
        for (AVFrame* f : pending)
            ff.av_frame_free(&f);
        pending.clear();
    }
    void end() {
        if (!context && !packet && !frame && !kept && !scaler && pending.empty())
            return; // nothing made, so the libraries may not even be loaded
        const Ffmpeg::Library& ff = Ffmpeg::library();
        dropPending();
        ff.av_frame_free(&kept);
        draining = false;
        dropScaler();
        ff.av_frame_free(&frame);
        ff.av_packet_free(&packet);
        ff.avcodec_free_context(&context);
        kind = OutputKind::None;
    }
    ~State() { end(); }

    void dropScaler() {
        if (scaler)
            Ffmpeg::library().sws_freeContext(scaler);
        scaler = nullptr;
        scalerFormat = AV_PIX_FMT_NONE;
    }
    bool makeScaler(AVPixelFormat source, AVPixelFormat target);
    int32_t receiveAll();
    int32_t deliver(uint8_t* out, size_t outSize, Picture& picture);
    int32_t convert(const AVFrame& picture, uint8_t* out, size_t outSize, uint32_t topDownPitch = 0);
};

VideoCodec::VideoCodec(int codecId) : state_(std::make_unique<State>()) {
    state_->id = static_cast<AVCodecID>(codecId);
}
VideoCodec::~VideoCodec() = default;

std::unique_ptr<VideoCodec> VideoCodec::open(uint32_t handler) {
    const Ffmpeg::Library* ff = Ffmpeg::initialize();
    if (!ff || handler == CompressionRgb)
        return nullptr;
    AVCodecID id = Ffmpeg::videoCodecId(handler);
    if (id == AV_CODEC_ID_NONE || !ff->avcodec_find_decoder(id))
        return nullptr;
    return std::unique_ptr<VideoCodec>(new VideoCodec(id));
}

std::unique_ptr<VideoCodec> VideoCodec::locate(const BitmapInfoHeader& source) {
    return open(source.compression);
}

int32_t VideoCodec::decompressQuery(const void* source, size_t formatSize, const BitmapInfoHeader& output) const {
    BitmapInfoHeader header{};
    if (!readSource(source, formatSize, header))
        return VideoStatus::BadFormat;
    if (Ffmpeg::videoCodecId(header.compression) != state_->id)
        return VideoStatus::BadFormat;
    if (outputKind(output) == OutputKind::None || output.width != header.width ||
        std::llabs(int64_t(output.height)) != std::llabs(int64_t(header.height)))
        return VideoStatus::BadFormat;
    return VideoStatus::Ok;
}

int32_t VideoCodec::decompressBegin(const void* source, size_t formatSize, const BitmapInfoHeader& output) {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    int32_t status = decompressQuery(source, formatSize, output);
    if (status != VideoStatus::Ok)
        return status;
    BitmapInfoHeader header{};
    readSource(source, formatSize, header);
    State& s = *state_;
    s.end();
    const AVCodec* codec = ff.avcodec_find_decoder(s.id);
    if (!codec)
        return VideoStatus::Unsupported;
    s.context = ff.avcodec_alloc_context3(codec);
    s.packet = ff.av_packet_alloc();
    s.frame = ff.av_frame_alloc();
    if (!s.context || !s.packet || !s.frame) {
        s.end();
        return VideoStatus::Memory;
    }
    s.width = header.width;
    s.height = static_cast<int>(std::llabs(int64_t(header.height)));
    s.context->width = s.width;
    s.context->height = s.height;
    s.context->codec_tag = header.compression;
    s.context->bits_per_coded_sample = header.bitCount;
    // The codec's own bytes (an H.264 stream's parameter sets, say) follow the 40-byte header in the
    // format record; writers count them into biSize, so biSize does not mark where they start.
    const size_t headerSize = sizeof(BitmapInfoHeader);
    size_t extra = formatSize - headerSize;
    // FFmpeg counts the codec bytes in an int.
    if (extra > size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
        s.end();
        return VideoStatus::BadFormat;
    }
    if (extra > 0) {
        s.context->extradata = static_cast<uint8_t*>(ff.av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!s.context->extradata) {
            s.end();
            return VideoStatus::Memory;
        }
        std::memcpy(s.context->extradata, static_cast<const uint8_t*>(source) + headerSize, extra);
        s.context->extradata_size = static_cast<int>(extra);
    }
    // Slice threads only: frame threads would hold one more picture back per thread, a delay that
    // every seek of the reader would pay again.
    s.context->thread_type = FF_THREAD_SLICE;
    s.context->thread_count = 0;
    if (ff.avcodec_open2(s.context, codec, nullptr) < 0) {
        s.end();
        return VideoStatus::BadFormat;
    }
    s.kind = outputKind(output);
    return VideoStatus::Ok;
}

int32_t VideoCodec::State::convert(const AVFrame& picture, uint8_t* out, size_t outSize, uint32_t topDownPitch) {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    if (picture.width != width || picture.height != height)
        return VideoStatus::BadFormat; // the stream changed its size: the output no longer fits
    AVPixelFormat target = pixelFormat(kind);
    uint16_t bits = kind == OutputKind::Yuy2 ? 16 : kind == OutputKind::Bgra ? 32 : 24;
    const uint32_t rowBytes = videoRowBytes(width, bits);
    const uint32_t pitch = topDownPitch != 0 ? topDownPitch : rowBytes;
    if (pitch < rowBytes || uint64_t(pitch) * uint64_t(height) > outSize || pitch > uint32_t(INT32_MAX))
        return VideoStatus::BadParam;
    if (!makeScaler(static_cast<AVPixelFormat>(picture.format), target))
        return VideoStatus::Unsupported;
    // The scaler's vector code may write a little past a row's last pixel (its last rows excepted):
    // within one call the next row is written after and covers it, but a band's last row would
    // overwrite the next band's first bytes after another thread wrote them. So bands only where no
    // row ends inside a vector's step, or the pitch leaves room for one.
    constexpr uint32_t VectorStep = 64;
    const bool bands = conversionThreads > 1 && (kind == OutputKind::Yuy2 || topDownPitch != 0) &&
                       (rowBytes % VectorStep == 0 || pitch - rowBytes >= VectorStep);
    if (!bands) {
        // One call on this thread; uncompressed RGB rows are stored bottom-up.
        const bool upward = kind != OutputKind::Yuy2 && topDownPitch == 0;
        uint8_t* planes[4] = {upward ? out + size_t(pitch) * size_t(height - 1) : out, nullptr, nullptr, nullptr};
        int strides[4] = {upward ? -static_cast<int>(pitch) : static_cast<int>(pitch), 0, 0, 0};
        int rows = ff.sws_scale(scaler, picture.data, picture.linesize, 0, height, planes, strides);
        return rows == height ? VideoStatus::Ok : VideoStatus::Error;
    }
    // The scaler's threads each convert a band of the rows. Every band reads the source rows its
    // filter needs, so the bytes are those of one call.
    AVFrame* rows = ff.av_frame_alloc();
    if (!rows)
        return VideoStatus::Memory;
    rows->width = width;
    rows->height = height;
    rows->format = target;
    rows->data[0] = out;
    rows->linesize[0] = static_cast<int>(pitch);
    // The caller's rows, borrowed: the scaler references the frame only until it returns.
    rows->buf[0] = ff.av_buffer_create(out, size_t(pitch) * size_t(height), [](void*, uint8_t*) {}, nullptr, 0);
    int32_t status = VideoStatus::Memory;
    if (rows->buf[0])
        status = ff.sws_scale_frame(scaler, rows, &picture) >= 0 ? VideoStatus::Ok : VideoStatus::Error;
    ff.av_frame_free(&rows);
    return status;
}

// A scaler of the picture's size from source to target, made again only when the source format or
// the thread count changed.
bool VideoCodec::State::makeScaler(AVPixelFormat source, AVPixelFormat target) {
    if (scaler && scalerFormat == source)
        return true;
    dropScaler();
    const Ffmpeg::Library& ff = Ffmpeg::library();
    SwsContext* made = ff.sws_alloc_context();
    if (!made)
        return false;
    bool set = ff.av_opt_set_int(made, "srcw", width, 0) >= 0 && ff.av_opt_set_int(made, "srch", height, 0) >= 0 &&
               ff.av_opt_set_int(made, "src_format", source, 0) >= 0 &&
               ff.av_opt_set_int(made, "dstw", width, 0) >= 0 && ff.av_opt_set_int(made, "dsth", height, 0) >= 0 &&
               ff.av_opt_set_int(made, "dst_format", target, 0) >= 0 &&
               ff.av_opt_set_int(made, "sws_flags", SWS_BICUBIC, 0) >= 0 &&
               ff.av_opt_set_int(made, "threads", conversionThreads, 0) >= 0;
    if (!set || ff.sws_init_context(made, nullptr, nullptr) < 0) {
        ff.sws_freeContext(made);
        return false;
    }
    scaler = made;
    scalerFormat = source;
    return true;
}

// Moves every picture the codec has ready into the queue.
int32_t VideoCodec::State::receiveAll() {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    for (;;) {
        int result = ff.avcodec_receive_frame(context, frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return VideoStatus::Ok;
        if (result < 0)
            return VideoStatus::Error;
        AVFrame* kept = ff.av_frame_alloc();
        if (!kept)
            return VideoStatus::Memory;
        ff.av_frame_move_ref(kept, frame);
        pending.push_back(kept);
        if (pending.size() > MaxPendingFrames) {
            ff.av_frame_free(&pending.front());
            pending.pop_front();
        }
    }
}

// The oldest waiting picture into out; with out null it replaces the kept picture as it is.
int32_t VideoCodec::State::deliver(uint8_t* out, size_t outSize, Picture& picture) {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    if (pending.empty())
        return VideoStatus::Ok;
    AVFrame* next = pending.front();
    pending.pop_front();
    if (!out) {
        picture.produced = true;
        picture.tag = next->pts == AV_NOPTS_VALUE ? -1 : next->pts;
        ff.av_frame_free(&kept);
        kept = next;
        return VideoStatus::Ok;
    }
    int32_t status = convert(*next, out, outSize);
    picture.produced = status == VideoStatus::Ok;
    picture.tag = next->pts == AV_NOPTS_VALUE ? -1 : next->pts;
    ff.av_frame_free(&next);
    return status;
}

int32_t VideoCodec::decompress(const uint8_t* data, uint32_t size, int64_t tag, uint8_t* out, size_t outSize,
                               Picture& picture) {
    picture = {};
    if (!out)
        return VideoStatus::BadParam;
    return decode(data, size, tag, out, outSize, picture);
}

int32_t VideoCodec::decompressKept(const uint8_t* data, uint32_t size, int64_t tag, Picture& picture) {
    picture = {};
    return decode(data, size, tag, nullptr, 0, picture);
}

int32_t VideoCodec::decode(const uint8_t* data, uint32_t size, int64_t tag, uint8_t* out, size_t outSize,
                           Picture& picture) {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    State& s = *state_;
    if (!s.context)
        return VideoStatus::Error;
    if (size == 0)
        return s.deliver(out, outSize, picture);
    if (!data)
        return VideoStatus::BadParam;
    if (s.draining) {
        // A new stream after the end of the last one.
        ff.avcodec_flush_buffers(s.context);
        s.draining = false;
    }
    // FFmpeg counts a packet's bytes in an int (with its padding): a larger frame is refused whole,
    // never decoded from a cut copy.
    if (size > uint32_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
        return VideoStatus::BadParam;
    ff.av_packet_unref(s.packet);
    if (ff.av_new_packet(s.packet, static_cast<int>(size)) < 0)
        return VideoStatus::Memory;
    std::memcpy(s.packet->data, data, static_cast<size_t>(s.packet->size));
    // The codec carries the tag with the picture through its reordering.
    s.packet->pts = tag;
    int result = ff.avcodec_send_packet(s.context, s.packet);
    if (result == AVERROR(EAGAIN)) {
        // The codec wants its pictures taken first.
        if (int32_t status = s.receiveAll(); status != VideoStatus::Ok)
            return status;
        result = ff.avcodec_send_packet(s.context, s.packet);
    }
    if (result < 0)
        return result == AVERROR(ENOMEM) ? VideoStatus::Memory : VideoStatus::Error;
    if (int32_t status = s.receiveAll(); status != VideoStatus::Ok)
        return status;
    return s.deliver(out, outSize, picture);
}

int32_t VideoCodec::flush(uint8_t* out, size_t outSize, Picture& picture) {
    picture = {};
    if (!out)
        return VideoStatus::BadParam;
    return drain(out, outSize, picture);
}

int32_t VideoCodec::flushKept(Picture& picture) {
    picture = {};
    return drain(nullptr, 0, picture);
}

int32_t VideoCodec::convertKept(uint8_t* out, size_t outSize, uint32_t pitch) {
    State& s = *state_;
    if (!s.kept || !out)
        return VideoStatus::Error;
    return s.convert(*s.kept, out, outSize, pitch);
}

int32_t VideoCodec::drain(uint8_t* out, size_t outSize, Picture& picture) {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    State& s = *state_;
    if (!s.context)
        return VideoStatus::Error;
    if (!s.draining) {
        s.draining = true;
        if (ff.avcodec_send_packet(s.context, nullptr) < 0)
            return VideoStatus::Error;
        if (int32_t status = s.receiveAll(); status != VideoStatus::Ok)
            return status;
    }
    return s.deliver(out, outSize, picture);
}

void VideoCodec::reset() {
    const Ffmpeg::Library& ff = Ffmpeg::library();
    State& s = *state_;
    s.dropPending();
    ff.av_frame_free(&s.kept);
    if (s.context)
        ff.avcodec_flush_buffers(s.context);
    s.draining = false;
}

void VideoCodec::setConversionThreads(unsigned threads) {
    State& s = *state_;
    threads = std::max(threads, 1u);
    if (threads == s.conversionThreads)
        return;
    s.dropScaler();
    s.conversionThreads = threads;
}

unsigned VideoCodec::conversionThreads() const { return state_->conversionThreads; }

int32_t VideoCodec::decompressEnd() {
    state_->end();
    return VideoStatus::Ok;
}

} // namespace Platform
