/*
 * Serves rendered video frames and audio sample ranges to an export. OutputScene is a copy of the
 * current scene's size, rates and range, and from it come the exported frames and their sample
 * positions. An OutputFile empties both output caches when built. Each request takes frame c from
 * its cache, rendering it on a miss through the shared OutputRenderer. Once c comes back, the
 * frames up to half the buffer size ahead are queued, capped at the end of the export range.
 * readAudio assembles any sample range from per-frame blocks, and the buffer sizes set the caches'
 * budgets.
 */
#include "plugin/output_file.h"

#include "core/exception.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/scene.h"
#include "plugin/output_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace Plugin {

namespace {

// Cache keys: the frame in the low half, the format (and the video conversion flag) above it.
uint64_t videoKey(int frame, int32_t format, bool flag) {
    // Frame 5, format 3 and flag set give 0x8000000300000005: format bits 32–62, flag bit 63.
    return uint64_t(uint32_t(frame)) | uint64_t(uint32_t(format) & 0x7FFFFFFFu) << 32 | uint64_t(flag ? 1 : 0) << 63;
}
// No flag here, so the whole 32-bit format sits above the frame.
uint64_t audioKey(int frame, int32_t format) { return uint64_t(uint32_t(frame)) | uint64_t(uint32_t(format)) << 32; }

// Asks for the frames after c up to h, once c came back (nothing is rendered past a frame that
// failed). Only after c was taken: taking it makes it the most recently used entry, and an entry
// asked ahead stored before that would be the first to go once the next one is stored, dropped
// unused and rendered again.
template <class Cache, class KeyOf, class LoaderOf>
void askAhead(Cache& cache, int c, int h, const KeyOf& keyOf, const LoaderOf& loaderOf) {
    // Queues nothing when h is not past c.
    for (int k = c + 1; k <= h; ++k)
        cache.request(keyOf(k), loaderOf(k));
}

} // namespace

OutputScene OutputScene::current() {
    // The fields are copied, so later edits to the scene do not change this export's numbers.
    auto& scene = System::Singleton<Edit::EditService>::get().currentScene();
    OutputScene s;
    s.width = scene.width;
    s.height = scene.height;
    s.rate = scene.rate;
    s.scale = scene.scale;
    s.audioRate = scene.audioRate;
    s.lastFrame = scene.lastFrame;
    s.cursorFrame = scene.cursorFrame;
    s.rangeStart = scene.rangeStart;
    s.rangeEnd = scene.rangeEnd;
    return s;
}

int32_t OutputScene::firstOutputFrame() const {
    const int32_t last = std::max(lastFrame, 0);
    // The range counts only when both ends are non-negative; its start is clamped to the last
    // frame, so rangeStart 50 with lastFrame 30 gives 30.
    return rangeStart >= 0 && rangeEnd >= 0 ? std::min(rangeStart, last) : 0;
}

int32_t OutputScene::outputFrameCount() const {
    const int32_t last = std::max(lastFrame, 0);
    // Range 10..20 gives 11 frames; without a range and lastFrame 99 it gives 100; rangeEnd 200
    // with lastFrame 100 and start 10 gives 91.
    return rangeStart >= 0 && rangeEnd >= 0 ? std::min(rangeEnd, last) - firstOutputFrame() + 1 : last + 1;
}

namespace {

OutputService& service() {
    auto* service = OutputService::current();
    // Throws before any member is built when no output service exists.
    if (!service)
        throw System::makeException("Plugin::OutputFile::OutputFile", "output service not found.");
    return *service;
}

template <class Cache>
void emptyCache(Cache& cache) {
    cache.clear();
    // A budget of 1 holds until setVideoBufferSize or setAudioBufferSize raises it.
    cache.setBudget(1);
}

} // namespace

int64_t OutputScene::frameToSample(int64_t frame) const {
    // A zero rate would divide by zero; it yields sample 0.
    if (rate <= 0)
        return 0;
    // The frame's time (frame × scale / rate seconds) times the audio rate: frame 10 at rate 30,
    // scale 1 and 48000 Hz gives 16000.
    return static_cast<int64_t>(std::round(double(audioRate) * double(frame) * double(scale) / double(rate)));
}

void setRawAudioFormat(Media::RawAudioBuffer& out, int32_t formatTag, int32_t count) {
    out.formatTag = formatTag;
    out.channels = 2;
    // Always stereo: format 1 is 16-bit with blockAlign 4; any other format is 32-bit with
    // blockAlign 8.
    out.bitsPerSample = formatTag == 1 ? 16 : 32;
    out.blockAlign = out.bitsPerSample / 8 * 2;
    count = std::max(count, 0);
    const uint64_t bytes = uint64_t(count) * uint64_t(out.blockAlign);
    // The allocation rounds up to a multiple of 64 bytes: 100 16-bit samples use 400 bytes and
    // allocate 448.
    out.data.allocMemory(uint32_t((bytes + 63u) & ~uint64_t(63)));
    out.data.size = uint32_t(bytes);
    out.samples = count;
}

OutputFile::OutputFile(std::wstring path, bool notifyEnd)
    : OutputFile(std::move(path), notifyEnd, OutputScene::current(), service().videoCache, service().audioCache,
                 service().renderer()) {}

OutputFile::OutputFile(std::wstring path_, bool notifyEnd_, const OutputScene& scene, VideoOutputCache& videoCache,
                       AudioOutputCache& audioCache, std::shared_ptr<OutputRenderer> renderer)
    : path(std::move(path_)), notifyEnd(notifyEnd_), scene_(scene), videoCache_(&videoCache),
      audioCache_(&audioCache), renderer_(std::move(renderer)) {
    // Both caches are emptied here, so no frame from an earlier export is served.
    initialize();
}

OutputFile::~OutputFile() = default;

void OutputFile::initialize() {
    lastFrame = std::max(scene_.lastFrame, 0);
    emptyCache(*videoCache_);
    emptyCache(*audioCache_);
    startFrame = scene_.firstOutputFrame();
    frameCount = scene_.outputFrameCount();
    audioStart = scene_.frameToSample(startFrame);
    // Converting a frame count gives the samples that span that many frames.
    audioLength = scene_.frameToSample(frameCount);
    startTick = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

// lastFrame is 0 or more, so the clamp range is never empty.
int OutputFile::clampFrame(int frame) const { return std::clamp(frame, 0, lastFrame); }

int OutputFile::lastAhead(int c, int size) const {
    // Half the buffer ahead: c 10 and size 8 give h 14.
    const int h = clampFrame(c + size / 2);
    // Frames after the export's range would be rendered for nothing.
    const int last = startFrame + frameCount - 1;
    // Startframe 0 and frameCount 12 make last 11, so h 14 becomes 11; a frame outside the range
    // is limited only by the scene's end.
    return c >= startFrame && c <= last ? std::min(h, last) : h;
}

std::shared_ptr<Media::ImageBuffer> OutputFile::getVideoFrame(int frame, int32_t format, bool flag) {
    const int c = clampFrame(frame);
    const int h = lastAhead(c, videoBufferSize);
    auto loader = [this, format, flag](int k) -> VideoOutputCache::Loader {
        // The task copies the cache pointer and the renderer, not this, and the shared renderer
        // stays alive while the task waits in the queue.
        return [cache = videoCache_, renderer = renderer_, k, format, flag] {
            if (renderer)
                cache->store(videoKey(k, format, flag), renderer->renderVideoFrame(k, format, flag), 1);
        };
    };
    // Frames ahead are queued only after c came back, so nothing is rendered past a frame that
    // failed.
    auto image = videoCache_->get(videoKey(c, format, flag), loader(c));
    if (image)
        askAhead(*videoCache_, c, h, [&](int k) { return videoKey(k, format, flag); }, loader);
    return image;
}

std::shared_ptr<Media::RawAudioBuffer> OutputFile::getAudioBlock(int frame, int32_t format) {
    const int c = clampFrame(frame);
    const int h = lastAhead(c, audioBufferSize);
    auto loader = [this, format](int k) -> AudioOutputCache::Loader {
        return [cache = audioCache_, renderer = renderer_, k, format] {
            if (renderer)
                cache->store(audioKey(k, format), renderer->renderAudioBlock(k, format), 1);
        };
    };
    auto block = audioCache_->get(audioKey(c, format), loader(c));
    if (block)
        askAhead(*audioCache_, c, h, [&](int k) { return audioKey(k, format); }, loader);
    return block;
}

void OutputFile::readAudio(Media::RawAudioBuffer& out, int64_t start, uint32_t count, int32_t format) {
    // Counts above the int32 maximum are capped before the buffer is sized.
    setRawAudioFormat(out, format, int32_t(std::min<uint32_t>(count, 0x7FFFFFFF)));
    const int64_t wanted = out.samples;
    const int32_t align = out.blockAlign;
    int64_t done = 0;
    // Without both rates no position can be computed; the result is an empty buffer.
    if (scene_.audioRate <= 0 || scene_.rate <= 0)
        return setRawAudioFormat(out, format, 0);
    // The frame that holds sample start (a negative start begins at frame 0).
    int64_t i = std::max<int64_t>(start, 0) * scene_.rate / (int64_t(scene_.scale) * scene_.audioRate);
    while (done < wanted) {
        // Past the scene's end the loop stops, and the buffer is shortened below.
        if (i > lastFrame)
            break;
        auto block = getAudioBlock(int(i), format);
        // A different blockAlign means a block of another format, which cannot be copied sample
        // for sample.
        if (!block || block->blockAlign != align)
            throw System::makeExceptionFormat("Plugin::OutputFile::readAudio", "failed to render audio.",
                                              L"frame = %d", int(i));
        const int64_t s = scene_.frameToSample(i);
        // The offset of the next wanted sample within this block: start 16010 with nothing done
        // and the block at 16000 gives 10.
        const int64_t o = done + start - s;
        if (o >= 0 && o < block->samples) {
            const int64_t n = std::min<int64_t>(wanted - done, block->samples - o);
            std::memcpy(static_cast<uint8_t*>(out.data.data) + done * align,
                        static_cast<const uint8_t*>(block->data.data) + o * align, size_t(n * align));
            done += n;
        } else if (o < 0) {
            // Samples before the scene's first one are silent.
            const int64_t n = std::min<int64_t>(wanted - done, -o);
            std::memset(static_cast<uint8_t*>(out.data.data) + done * align, 0, size_t(n * align));
            done += n;
            continue;
        }
        // An offset at or past the block's end means the wanted sample lies in a later frame.
        ++i;
    }
    if (done < wanted) {
        // The samples actually delivered replace the count asked for.
        out.samples = int32_t(done);
        out.data.size = uint32_t(done * align);
    }
}

void OutputFile::setVideoBufferSize(int n) {
    // Every entry is stored with cost 1, so the budget counts frames.
    videoBufferSize = std::max(n, 1);
    videoCache_->setBudget(uint64_t(videoBufferSize));
}

void OutputFile::setAudioBufferSize(int n) {
    audioBufferSize = std::max(n, 1);
    audioCache_->setBudget(uint64_t(audioBufferSize));
}

void OutputFile::dropQueuedLoads() {
    // The caches post every load with key 0; a dropped one wakes its waiters empty.
    videoCache_->loaderThread().removeTask(0);
    audioCache_->loaderThread().removeTask(0);
}

} // namespace Plugin
