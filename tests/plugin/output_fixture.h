#pragma once
// What the export-road tests share: small scenes and a scripted renderer that stands in for the
// render engine, so a job's frames, audio, failures and memory can be checked exactly.

#include "plugin/output_file.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace Test {

inline Plugin::OutputScene makeScene(int last, int rate, int scale, int audioRate = 48000) {
    Plugin::OutputScene s;
    s.width = 6;
    s.height = 4;
    s.rate = rate;
    s.scale = scale;
    s.audioRate = audioRate;
    s.lastFrame = last;
    return s;
}

// Waits until the job has started on frame (its progress count), at most about ten seconds; whether
// it has.
inline bool waitForProgress(const Plugin::OutputFile& job, int frame) {
    for (int i = 0; i < 10000 && job.progressFrame.load() < frame; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return job.progressFrame.load() >= frame;
}

// Frames whose first pixel says which frame, format and flag were asked; audio whose left sample is
// its scene sample index (mod 30000) and whose right one is the negative of it. Counts the frame
// images alive at once (rendered and not yet released by the job). A frame may outlive the renderer
// (a cache made before it keeps its frames until it goes), so the count it drops is shared.
class ScriptedRenderer : public Plugin::OutputRenderer {
public:
    explicit ScriptedRenderer(Plugin::OutputScene s) : scene(s) {}

    std::shared_ptr<Media::ImageBuffer> renderVideoFrame(int frame, int32_t format, bool flag) override {
        {
            std::lock_guard lock(mutex);
            videoCalls.push_back(frame);
        }
        asked_.notify_all();
        if (onVideo)
            onVideo(frame);
        if (fails(failVideo, frame))
            return nullptr;
        auto image = Media::ImageBuffer::create(format, scene.width, scene.height);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                uint8_t* p = image->row(y) + x * 4;
                p[0] = uint8_t(frame), p[1] = uint8_t(format), p[2] = flag ? 1 : 0, p[3] = 255;
                if (numberRows)
                    p[1] = uint8_t(y), p[2] = uint8_t(y >> 8);
            }
        {
            std::lock_guard lock(count_->mutex);
            count_->mostAlive = std::max(count_->mostAlive, ++count_->alive);
        }
        // The same image under a count that drops when the job lets go of its last reference.
        Media::ImageBuffer* raw = image.get();
        return std::shared_ptr<Media::ImageBuffer>(raw, [count = count_, image](Media::ImageBuffer*) mutable {
            image.reset();
            std::lock_guard lock(count->mutex);
            --count->alive;
        });
    }
    std::shared_ptr<Media::RawAudioBuffer> renderAudioBlock(int frame, int32_t tag) override {
        {
            std::lock_guard lock(mutex);
            audioCalls.push_back(frame);
        }
        asked_.notify_all();
        if (onAudio)
            onAudio(frame);
        if (fails(failAudio, frame))
            return nullptr;
        const int64_t first = scene.frameToSample(frame);
        const int32_t count = int32_t(scene.frameToSample(frame + 1) - first);
        auto raw = std::make_shared<Media::RawAudioBuffer>();
        Plugin::setRawAudioFormat(*raw, tag, count);
        auto* samples = static_cast<int16_t*>(raw->data.data);
        for (int32_t i = 0; i < count; ++i) {
            samples[2 * i] = int16_t((first + i) % 30000);
            samples[2 * i + 1] = int16_t(-((first + i) % 30000));
        }
        return raw;
    }
    void waitIdle() override {}

    // Frames whose pixels carry their row (G: the low byte, R: the high one) instead of the format and flag.
    bool numberRows = false;

    std::vector<int> videoFrames() {
        std::lock_guard lock(mutex);
        return videoCalls;
    }
    std::vector<int> audioFrames() {
        std::lock_guard lock(mutex);
        return audioCalls;
    }
    // Waits until the video (audio) of frame has been asked for, at most about ten seconds (a job
    // that never asks would otherwise hang the test); whether it was.
    bool waitForVideoAsked(int frame) { return waitForAsked(videoCalls, frame); }
    bool waitForAudioAsked(int frame) { return waitForAsked(audioCalls, frame); }
    // The job's loader thread may still be rendering frames ahead while a test adds a failure.
    void failVideoFrame(int frame) {
        std::lock_guard lock(mutex);
        failVideo.insert(frame);
    }
    void failAudioFrame(int frame) {
        std::lock_guard lock(mutex);
        failAudio.insert(frame);
    }
    int imagesAlive() {
        std::lock_guard lock(count_->mutex);
        return count_->alive;
    }
    int mostImagesAlive() {
        std::lock_guard lock(count_->mutex);
        return count_->mostAlive;
    }

    Plugin::OutputScene scene;
    std::mutex mutex;
    std::vector<int> videoCalls, audioCalls;
    // Called on the asking thread before the frame or block is made.
    std::function<void(int)> onVideo, onAudio;

private:
    bool waitForAsked(const std::vector<int>& calls, int frame) {
        std::unique_lock lock(mutex);
        return asked_.wait_for(lock, std::chrono::seconds(10),
                               [&] { return std::find(calls.begin(), calls.end(), frame) != calls.end(); });
    }
    bool fails(const std::set<int>& failing, int frame) {
        std::lock_guard lock(mutex);
        return failing.count(frame) != 0;
    }
    struct ImageCount {
        std::mutex mutex;
        int alive = 0, mostAlive = 0;
    };
    std::set<int> failVideo, failAudio;
    std::condition_variable asked_;
    std::shared_ptr<ImageCount> count_ = std::make_shared<ImageCount>();
};

} // namespace Test
