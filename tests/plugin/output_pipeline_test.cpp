// The AVI job's overlapping stages against the scripted renderer: the next frames are rendered while
// the current one is written, chunks keep frame order whatever order the renders finish in, the
// frames in memory stay within the job's bound, and a cancel leaves nothing queued behind it.

#include "core/text.h"
#include "platform/system/file_system.h"
#include "plugin/avi_file_save.h"
#include "plugin/input_service.h"
#include "tests/plugin/output_fixture.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/support/file_system_faults.h"
#include "tests/support/riff_tree.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

using Plugin::OutputScene;
using ::Test::ScriptedRenderer;
using ::Test::makeScene;

constexpr int Ahead = Plugin::AviFileSaveFile::LookAhead;

class AviPipeline : public ::testing::Test {
protected:
    void SetUp() override {
        target = dir / "clip.avi";
        ::Test::writeFile(target, "previous file");
    }
    void TearDown() override { Platform::AtomicFile::fault = nullptr; }

    std::shared_ptr<Plugin::AviFileSaveFile> aviJob(const OutputScene& s) {
        renderer = std::make_shared<ScriptedRenderer>(s);
        return std::make_shared<Plugin::AviFileSaveFile>(System::toWide(target.string()), settings, s, videoCache,
                                                         audioCache, renderer);
    }
    // Runs check on the job's thread before each write into the file once the frames have begun (the
    // headers come before); nothing fails.
    void beforeEachFrameWrite(std::function<void()> check) {
        Platform::AtomicFile::fault = [this, check](const std::string&, Platform::AtomicFile::Step step) {
            if (step == Platform::AtomicFile::Step::Write && !renderer->videoFrames().empty())
                check();
            return 0;
        };
    }
    static std::vector<int> upTo(int last) {
        std::vector<int> frames(size_t(last) + 1);
        std::iota(frames.begin(), frames.end(), 0);
        return frames;
    }

    ::Test::PluginEnvironment environment;
    ::Test::TempDir dir;
    std::filesystem::path target;
    Plugin::AviFileSave settings;
    Plugin::VideoOutputCache videoCache;
    Plugin::AudioOutputCache audioCache;
    std::shared_ptr<ScriptedRenderer> renderer;
};

TEST_F(AviPipeline, TheNextFrameIsRenderedWhileTheCurrentOneIsWritten) {
    auto j = aviJob(makeScene(23, 30, 1));
    std::atomic<int> notAhead{-1}; // the first frame written before the next one was asked for
    beforeEachFrameWrite([&] {
        if (notAhead >= 0)
            return;
        const int k = j->progressFrame;
        if (!renderer->waitForVideoAsked(std::min(k + 1, 23)))
            notAhead = k;
    });
    ASSERT_TRUE(j->save());
    EXPECT_EQ(notAhead, -1) << "frame " << notAhead << " was written before the next one was asked for";
    EXPECT_EQ(renderer->videoFrames(), upTo(23));
}

// While frame k is written the renders run as far ahead as they may; they never pass k + LookAhead,
// every frame is rendered once (nothing asked ahead is dropped before it is written) and the
// images alive at once stay within the job's bound.
TEST_F(AviPipeline, FramesInMemoryStayWithinTheBound) {
    const int last = 39;
    auto j = aviJob(makeScene(last, 30, 1));
    std::atomic<bool> waiting{true};
    std::atomic<int> overrun{-1};
    beforeEachFrameWrite([&] {
        const int k = std::min<int>(j->progressFrame, last);
        if (waiting && !(renderer->waitForVideoAsked(std::min(k + Ahead, last)) &&
                         renderer->waitForAudioAsked(std::min(k + Ahead, last))))
            waiting = false; // nothing is asked ahead: the test below fails, no need to wait again
        const auto asked = renderer->videoFrames();
        if (*std::max_element(asked.begin(), asked.end()) > k + Ahead && overrun < 0)
            overrun = k;
    });
    ASSERT_TRUE(j->save());
    EXPECT_TRUE(waiting) << "the renders did not run " << Ahead << " frames ahead";
    EXPECT_EQ(overrun, -1) << "asked beyond " << Ahead << " frames ahead of frame " << overrun;
    EXPECT_LE(renderer->mostImagesAlive(), 2 * Ahead + 2);
    EXPECT_EQ(renderer->videoFrames(), upTo(last));
    EXPECT_EQ(renderer->audioFrames(), upTo(last));
    videoCache.clear();
    EXPECT_EQ(renderer->imagesAlive(), 0);
}

// From frame 1 on, the video of even frames finishes only after the audio of the next frame was
// asked for, the audio of odd frames only after the video of the next frame: the two streams finish
// out of step, the file still pairs each frame with its own audio, in order.
TEST_F(AviPipeline, ChunksKeepFrameOrderWhateverOrderTheRendersFinishIn) {
    const int last = 15;
    OutputScene s = makeScene(last, 30000, 1001);
    auto j = aviJob(s);
    std::atomic<bool> waiting{true};
    std::atomic<int> inStep{-1}; // a frame whose streams finished in step after all
    renderer->onVideo = [&](int frame) {
        if (frame % 2 == 0 && frame > 0 && frame < last && waiting && !renderer->waitForAudioAsked(frame + 1)) {
            waiting = false;
            inStep = frame;
        }
    };
    renderer->onAudio = [&](int frame) {
        if (frame % 2 == 1 && frame < last && waiting && !renderer->waitForVideoAsked(frame + 1)) {
            waiting = false;
            inStep = frame;
        }
    };
    ASSERT_TRUE(j->save());
    EXPECT_EQ(inStep, -1) << "frame " << inStep << " waited for the other stream in vain";

    const std::string bytes = ::Test::readFile(target);
    const std::vector<::Test::AviPiece> pieces = ::Test::expectAviPieces(bytes);
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(pieces[0].video.size(), size_t(last) + 1);
    ASSERT_EQ(pieces[0].audio.size(), size_t(last) + 1);
    for (int k = 0; k <= last; ++k) {
        // Bottom-up BGR rows: the first byte is the blue of the frame's number.
        EXPECT_EQ(uint8_t(bytes[size_t(pieces[0].video[size_t(k)].data)]), uint8_t(k)) << k;
        int16_t first;
        std::memcpy(&first, bytes.data() + pieces[0].audio[size_t(k)].data, 2);
        EXPECT_EQ(first, int16_t(s.frameToSample(k) % 30000)) << k;
        EXPECT_EQ(pieces[0].audio[size_t(k)].size, uint32_t(4 * (s.frameToSample(k + 1) - s.frameToSample(k)))) << k;
    }
}

// Cancelled while frame 9 is made and frame 10 is being rendered ahead: the job returns without
// waiting for that render, nothing else it asked ahead is left queued, and the file holds frames 0 to
// 9 with no temporary beside it.
TEST_F(AviPipeline, ACancelReturnsWithoutTheFramesAskedAhead) {
    auto j = aviJob(makeScene(23, 30, 1));
    std::atomic<bool> returned{false};
    renderer->onVideo = [&, job = j.get()](int frame) {
        if (frame == 9 && ::Test::waitForProgress(*job, 9))
            job->abort = true;
        for (int i = 0; frame == 10 && !returned && i < 10000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    ASSERT_TRUE(j->save());
    const size_t queued = videoCache.loaderThread().queuedCount() + audioCache.loaderThread().queuedCount();
    returned = true;
    EXPECT_EQ(queued, 0u);
    videoCache.loaderThread().waitTask();
    audioCache.loaderThread().waitTask();
    const auto asked = renderer->videoFrames();
    EXPECT_LE(*std::max_element(asked.begin(), asked.end()), 10);

    Plugin::InputService service;
    auto input = service.openFile(System::toWide(target.string()), 1);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->frameCount, 10);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path(), target) << "left behind";
}

// A frame that cannot be rendered, or a full disk while frame 6 is being rendered ahead: the export
// fails naming its cause without waiting for that render, asks nothing past the frame it stopped at,
// leaves nothing it asked ahead queued, and the previous file stays as it was with no temporary.
TEST_F(AviPipeline, AFailureStopsTheRendersAskedAheadAndKeepsThePreviousFile) {
    struct Case {
        const char* what;
        bool disk;
        const char* message;
    };
    for (const Case& c : {Case{"frame", false, "frame = 5"}, Case{"disk", true, "WriteFile"}}) {
        SCOPED_TRACE(c.what);
        auto j = aviJob(makeScene(23, 30, 1));
        std::atomic<bool> returned{false};
        if (!c.disk)
            renderer->failVideoFrame(5);
        renderer->onVideo = [&, job = j.get()](int frame) {
            // The disk fills while the job waits for frame 5: no write runs as the hook changes.
            if (c.disk && frame == 5 && ::Test::waitForProgress(*job, 5))
                Platform::AtomicFile::fault = [](const std::string&, Platform::AtomicFile::Step step) {
                    return step == Platform::AtomicFile::Step::Write ? ENOSPC : 0;
                };
            for (int i = 0; c.disk && frame == 6 && !returned && i < 10000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        try {
            j->save();
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        const size_t queued = videoCache.loaderThread().queuedCount() + audioCache.loaderThread().queuedCount();
        returned = true;
        Platform::AtomicFile::fault = nullptr;
        EXPECT_EQ(queued, 0u);
        videoCache.loaderThread().waitTask();
        audioCache.loaderThread().waitTask();
        const auto asked = renderer->videoFrames();
        EXPECT_LE(*std::max_element(asked.begin(), asked.end()), 6);
        j.reset();
        EXPECT_EQ(::Test::readFile(target), "previous file");
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path(), target) << "left behind";
    }
}

} // namespace
