#pragma once
// One export: the job a writer makes once the user chose a file, and the road its frames take. The
// writer never renders by itself; it asks its job for frame n or for a range of audio samples, and
// the job answers from two look-ahead caches that render the following frames on their own loader
// threads ("PreLoadCache") while the writer encodes the current one.
//
// The caches belong to the output service and key their entries by frame and format (a frame asked
// in a second format is rendered again, never served in the first one's layout); each entry weighs 1
// and a cache keeps at most the job's look-ahead size of entries.
//
// Threads: the job is made on the UI thread, save() and everything it calls run on
// "OutputFileWorker"; abort is written by the UI thread, the progress counts by the writer, all three
// read by the other side without a lock. Ownership: the service's running-job pointer and the queued
// worker task share the job; the end releases it after the worker and the loaders have finished.

#include "core/preload_cache.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Plugin {

// What an export asks of the render engine, set by the program once the render engine exists.
// Both render calls run on a cache's loader thread and block until the render has finished.
class OutputRenderer {
public:
    virtual ~OutputRenderer() = default;
    // The current scene at frame converted to a pixel format of the image buffers (flag: straight
    // alpha); empty when the frame could not be rendered.
    virtual std::shared_ptr<Media::ImageBuffer> renderVideoFrame(int frame, int32_t format, bool flag) = 0;
    // The stereo samples of exactly that frame, interleaved in the format tag (1 PCM 16, 3 float 32);
    // empty when they could not be rendered.
    virtual std::shared_ptr<Media::RawAudioBuffer> renderAudioBlock(int frame, int32_t formatTag) = 0;
    // Returns when every render queued so far has finished (the end of an export).
    virtual void waitIdle() = 0;
};

using VideoOutputCache = System::PreLoadCache<uint64_t, Media::ImageBuffer>;
using AudioOutputCache = System::PreLoadCache<uint64_t, Media::RawAudioBuffer>;

// The numbers of the scene an export writes, taken when the job is made.
struct OutputScene {
    int32_t width = 0;
    int32_t height = 0;
    int32_t rate = 30;
    int32_t scale = 1;
    int32_t audioRate = 44100;
    int32_t lastFrame = 0;
    int32_t cursorFrame = 0;
    int32_t rangeStart = -1;
    int32_t rangeEnd = -1;

    // The edit service's current scene (UI thread).
    static OutputScene current();
    // The frames an export writes: first frame and count (the range selection, cut to the scene).
    int32_t firstOutputFrame() const;
    int32_t outputFrameCount() const;
    // The first sample of frame k's audio: round(audioRate * k * scale / rate), half away from zero.
    int64_t frameToSample(int64_t frame) const;
};

class OutputFile {
public:
    // UI thread: the current scene of the edit service and the output service's caches, both emptied
    // (the caches wait for their loaders first) and set back to a look-ahead of 1.
    OutputFile(std::wstring path, bool notifyEnd);
    // The same over a given scene, caches and renderer (tests, and the service's own jobs).
    OutputFile(std::wstring path, bool notifyEnd, const OutputScene& scene, VideoOutputCache& videoCache,
               AudioOutputCache& audioCache, std::shared_ptr<OutputRenderer> renderer);
    virtual ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes the whole file; true on success. Polls abort and keeps the progress counts up to date.
    // A failure either throws or returns false (a text for the user may be left in failure).
    virtual bool save() = 0;

    // Frame (clamped to the scene) in the format; once it came back, the frames up to frame +
    // look-ahead / 2 are asked ahead, never past the export's last frame once frame is inside the
    // export. Blocks; empty when the frame could not be rendered.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(int frame, int32_t format, bool flag);
    // The audio of exactly that video frame. Blocks; empty when it could not be rendered.
    std::shared_ptr<Media::RawAudioBuffer> getAudioBlock(int frame, int32_t format);
    // count samples from scene sample start, assembled from per-frame blocks; fewer when the range
    // runs past the scene's last frame (out is shrunk to them). A block that cannot be rendered
    // throws an error naming its frame.
    void readAudio(Media::RawAudioBuffer& out, int64_t start, uint32_t count, int32_t format);

    // Look-ahead sizes; anything below 1 counts as 1. The cache's capacity follows.
    void setVideoBufferSize(int n);
    void setAudioBufferSize(int n);
    // Drops the loads asked ahead that have not started (a stopped or failed export needs none of
    // them); a load under way still finishes. Its waiters, if any, get nothing.
    void dropQueuedLoads();

    const OutputScene& scene() const { return scene_; }

    std::wstring path;
    int32_t startFrame = 0;
    int32_t frameCount = 0;
    int64_t audioStart = 0;
    int64_t audioLength = 0;
    std::atomic<bool> abort{false};
    bool notifyEnd = false;
    std::atomic<int32_t> progressFrame{0};
    // Jobs that write the frame range set it from the start, so that the first progress text shows
    // the whole count; a single image leaves it 0.
    std::atomic<int32_t> progressTotal{0};
    uint64_t startTick = 0; // milliseconds of a steady clock
    int32_t lastFrame = 0;
    int32_t videoBufferSize = 1;
    int32_t audioBufferSize = 1;
    // Why save() failed, for the user; written by the writer's thread before the end runs.
    std::string failure;
    // What save() returned (false also when it threw); written by the writer's thread before the end.
    bool saved = false;

protected:
    void initialize();
    int clampFrame(int frame) const;
    // The last frame asked ahead of frame c with a look-ahead of size.
    int lastAhead(int c, int size) const;

    OutputScene scene_;
    VideoOutputCache* videoCache_ = nullptr;
    AudioOutputCache* audioCache_ = nullptr;
    std::shared_ptr<OutputRenderer> renderer_;
};

// The 2-channel interleaved layout of a format tag (1: 16 bits, otherwise 32) with count samples.
void setRawAudioFormat(Media::RawAudioBuffer& out, int32_t formatTag, int32_t count);

} // namespace Plugin
