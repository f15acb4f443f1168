// The export road without the render engine: a scripted renderer stands in for it, so the job's
// ranges, look-ahead, cache keys and audio assembly, the AVI job's file handling and the service's
// start, lock, cancel and end can be checked exactly.

#include "core/event_service.h"
#include "core/text.h"
#include "platform/system/file_system.h"
#include "platform/window/message_box.h"
#include "platform/window/message_loop.h"
#include "plugin/avi_file_save.h"
#include "plugin/external_output_plugin.h"
#include "plugin/image_file_save.h"
#include "media/image_service.h"
#include "plugin/input_service.h"
#include "plugin/output_service.h"
#include "tests/edit/edit_fixture.h"
#include "tests/plugin/output_fixture.h"
#include "tests/plugin/plugin_fixture.h"
#include "platform/window/file_dialog.h"
#include "tests/support/file_system_faults.h"
#include "tests/support/riff_tree.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_file.h"
#include "tests/support/ui_thread.h"
#include "window/window_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

namespace {

using Plugin::OutputScene;
using ::Test::ScriptedRenderer;
using ::Test::makeScene;
using ::Test::waitForProgress;

// A job whose save runs the scripted body, or succeeds at once when none is set, so the base job's
// ranges, caches and progress can be driven without a real writer.
class ProbeJob : public Plugin::OutputFile {
public:
    using OutputFile::OutputFile;
    bool save() override { return body ? body(*this) : true; }
    std::function<bool(ProbeJob&)> body;
};

class OutputJob : public ::testing::Test {
protected:
    // Stores the renderer in the fixture so a case can script failures or hooks on it after the
    // job exists; when none is passed, one is made for the scene. Both caches are the fixture's,
    // so their budget and size can be read back.
    std::shared_ptr<ProbeJob> job(const OutputScene& s, std::shared_ptr<ScriptedRenderer> r = nullptr) {
        renderer = r ? r : std::make_shared<ScriptedRenderer>(s);
        return std::make_shared<ProbeJob>(L"out", true, s, videoCache, audioCache, renderer);
    }
    Plugin::VideoOutputCache videoCache;
    Plugin::AudioOutputCache audioCache;
    std::shared_ptr<ScriptedRenderer> renderer;
};

TEST_F(OutputJob, TheRangeFollowsTheSelectionCutToTheScene) {
    struct Case {
        int start, end;
        int first, count;
        int64_t audioStart, audioLength;
    };
    // makeScene(299, 30, 1) has 300 frames at 48000 Hz, 1600 samples a frame. For 10 to 20: 11
    // frames, audio from 10 × 1600 = 16000 for 11 × 1600 = 17600. A start of 400 is cut to 299,
    // one frame from 478400. For 20 to 10 the count is 10 − 20 + 1 = −9 and the audio length 17600
    // − 32000 = −14400.
    const Case cases[] = {
        {-1, -1, 0, 300, 0, 480000},       // no selection: the whole scene
        {10, 20, 10, 11, 16000, 17600},    // 48000 Hz at 30/1
        {290, 400, 290, 10, 464000, 16000}, // the end cut to the last frame
        {400, 500, 299, 1, 478400, 1600},
        {20, 10, 20, -9, 32000, -14400},    // an end before the start writes nothing
    };
    for (const Case& c : cases) {
        OutputScene s = makeScene(299, 30, 1);
        s.rangeStart = c.start;
        s.rangeEnd = c.end;
        // A fresh job for each case, since the range is read from the scene when the job is built.
        auto j = job(s);
        EXPECT_EQ(j->startFrame, c.first) << c.start;
        EXPECT_EQ(j->frameCount, c.count) << c.start;
        EXPECT_EQ(j->audioStart, c.audioStart) << c.start;
        EXPECT_EQ(j->audioLength, c.audioLength) << c.start;
    }
}

TEST_F(OutputJob, FramesAreClampedAskedAheadAndKeyedByFormat) {
    auto j = job(makeScene(200, 30, 1));
    // Look-ahead 1: only the frame asked.
    auto image = j->getVideoFrame(5, 88, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->row(0)[0], 5);
    // The look-ahead frames are rendered on the cache's loader thread, so the renderer's record is
    // read only after its queued task has ended.
    videoCache.loaderThread().waitTask();
    EXPECT_EQ(renderer->videoFrames(), std::vector<int>{5});

    // Look-ahead 4: frame 100 and the two after it; at most 4 frames kept.
    j->setVideoBufferSize(4);
    ASSERT_TRUE(j->getVideoFrame(100, 88, true));
    videoCache.loaderThread().waitTask();
    // With look-ahead 4 one request renders 100 and then 101 and 102, after the 5 already
    // rendered.
    EXPECT_EQ(renderer->videoFrames(), (std::vector<int>{5, 100, 101, 102}));
    j->getVideoFrame(103, 88, true);
    videoCache.loaderThread().waitTask();
    // Asking for 103 pulls more frames in, yet the cache stays within the budget the look-ahead
    // set.
    EXPECT_LE(videoCache.size(), 4u);

    // Beyond the scene: the last frame, before it frame 0.
    EXPECT_EQ(j->getVideoFrame(1000, 88, true)->row(0)[0], 200);
    EXPECT_EQ(j->getVideoFrame(-1, 88, true)->row(0)[0], 0);

    // A frame asked in a second format is rendered in that format, not served from the first.
    auto other = j->getVideoFrame(101, 87, false);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->format, 87);
    EXPECT_EQ(other->row(0)[1], 87);
    EXPECT_EQ(other->row(0)[2], 0);

    // A negative look-ahead counts as 1.
    j->setVideoBufferSize(-3);
    // The setting is stored as 1 and the video cache's budget follows it, so the cache is not left
    // without room.
    EXPECT_EQ(j->videoBufferSize, 1);
    EXPECT_EQ(videoCache.budget(), 1u);

    // A frame that cannot be rendered comes back empty.
    renderer->failVideoFrame(7);
    // Here a failed frame gives a null image; the audio and AVI paths below turn a failure into an
    // exception naming the frame.
    EXPECT_FALSE(j->getVideoFrame(7, 88, true));
}

TEST_F(OutputJob, AudioIsAssembledFromTheBlocksOfEachFrame) {
    // 30000/1001 at 48000 Hz: frame blocks of 1602, 1601, 1602, 1601, 1602 ... samples.
    OutputScene s = makeScene(9, 30000, 1001);
    auto j = job(s);
    std::vector<int32_t> sizes;
    for (int k = 0; k < 5; ++k)
        sizes.push_back(j->getAudioBlock(k, 1)->samples);
    EXPECT_EQ(sizes, (std::vector<int32_t>{1602, 1601, 1602, 1601, 1602}));

    Media::RawAudioBuffer out;
    // Samples 1000 to 5999: frame 1 starts at 1602, 2 at 3203, 3 at 4805 and 4 at 6406, so four
    // frames' blocks are joined.
    j->readAudio(out, 1000, 5000, 1); // crosses frames 0 to 3
    ASSERT_EQ(out.samples, 5000);
    // Two channels of 16 bits: 4 bytes for each sample frame.
    EXPECT_EQ(out.data.size, 5000u * 4);
    // The scripted left channel holds the scene sample index and the right its negation, so any
    // gap or overlap between joined blocks shows as a wrong value.
    const auto* v = static_cast<const int16_t*>(out.data.data);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(v[2 * i], int16_t(1000 + i)) << i;
        ASSERT_EQ(v[2 * i + 1], int16_t(-(1000 + i))) << i;
    }

    // Past the scene's end: fewer samples, out shrunk to them.
    const int64_t total = s.frameToSample(10);
    j->readAudio(out, total - 100, 1000, 1);
    EXPECT_EQ(out.samples, 100);
    EXPECT_EQ(out.data.size, 400u);

    // A block that cannot be rendered fails the read, naming its frame.
    renderer->failAudioFrame(6);
    try {
        // From 8008 (frame 5), 4000 samples reach 12008, past frame 6's start at 9610, so the
        // failed block is needed.
        j->readAudio(out, s.frameToSample(5), 4000, 1);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("frame = 6"));
    }
}

// ---- the AVI job ------------------------------------------------------------------------------

class AviJob : public OutputJob {
protected:
    // Each case starts with a file already at the target, so the checks can tell whether it was
    // replaced or kept.
    void SetUp() override {
        target = dir / "clip.avi";
        ::Test::writeFile(target, "previous file");
    }
    // The path goes in wide, as the jobs take it; the renderer is stored so failures can be
    // arranged on it.
    std::shared_ptr<Plugin::AviFileSaveFile> aviJob(const OutputScene& s) {
        renderer = std::make_shared<ScriptedRenderer>(s);
        return std::make_shared<Plugin::AviFileSaveFile>(System::toWide(target.string()), settings, s, videoCache,
                                                         audioCache, renderer);
    }
    // Files in the folder besides the target (temporaries left behind).
    std::vector<std::string> others() const {
        std::vector<std::string> names;
        // Anything but the target counts, so a leftover under any name is caught.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path() != target)
                names.push_back(entry.path().filename().string());
        return names;
    }
    // Reads the written file back through the input service. It returns −1 when the file cannot be
    // opened, so a broken file fails any count comparison.
    int framesInFile() {
        Plugin::InputService service;
        auto input = service.openFile(System::toWide(target.string()), 1);
        return input ? input->frameCount : -1;
    }

    ::Test::PluginEnvironment environment;
    ::Test::TempDir dir;
    std::filesystem::path target;
    Plugin::AviFileSave settings;
};

TEST_F(AviJob, AFinishedExportReplacesTheFileWithEveryFrame) {
    // Last frame 23 gives 24 frames; progress ends at 24 of 24.
    auto j = aviJob(makeScene(23, 30000, 1001));
    ASSERT_TRUE(j->save());
    EXPECT_EQ(j->progressFrame, 24);
    EXPECT_EQ(j->progressTotal, 24);
    // No other file remains beside the target once the save is done.
    EXPECT_TRUE(others().empty());
    Plugin::InputService service;
    auto input = service.openFile(System::toWide(target.string()), 1);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->frameCount, 24);
    for (int f : {0, 12, 23}) {
        auto image = input->readVideo(f);
        ASSERT_TRUE(image);
        // The scripted frame number is in the first byte of row 0, so reading 0, 12 and 23 checks
        // that the frames are stored in order.
        EXPECT_EQ(image->row(0)[0], f); // the frame's own pixels, in order
    }
}

TEST_F(AviJob, AFailureLeavesThePreviousFileAndNoTemporary) {
    struct Case {
        const char* what;
        std::function<void(ScriptedRenderer&, Plugin::OutputFile&)> arrange;
        const char* message;
    };
    // Each case makes save throw with a message naming the cause: the frame cases name the failed
    // frame, and the disk case names the system call.
    const Case cases[] = {
        {"frame", [](ScriptedRenderer& r, Plugin::OutputFile&) { r.failVideoFrame(5); }, "frame = 5"},
        {"audio", [](ScriptedRenderer& r, Plugin::OutputFile&) { r.failAudioFrame(7); }, "frame = 7"},
        {"disk", [](ScriptedRenderer& r, Plugin::OutputFile& job) {
             // The hook runs on the render side for each frame. waitForProgress holds it until the
             // job's progress reaches 3, so the fault is set while the job is waiting and not
             // writing.
             r.onVideo = [&job](int frame) {
                 // The disk fills while the job waits for frame 3: no write runs as the hook changes.
                 if (frame == 3 && waitForProgress(job, 3))
                     Platform::AtomicFile::fault = [](const std::string&, Platform::AtomicFile::Step step) {
                         // Only writes fail, with ENOSPC; every other step returns 0 and passes.
                         return step == Platform::AtomicFile::Step::Write ? ENOSPC : 0;
                     };
             };
         }, "WriteFile"},
    };
    for (const Case& c : cases) {
        // The scene's 24 frames put every failure point inside the export.
        auto j = aviJob(makeScene(23, 30, 1));
        c.arrange(*renderer, *j);
        try {
            j->save();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::exception& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(c.message)) << c.what;
        }
        // Cleared before the job is released and the target read, so the fault cannot reach the
        // teardown or the next case.
        Platform::AtomicFile::fault = nullptr;
        // Released before the folder is checked, so the check sees what the job leaves once it is
        // gone.
        j.reset();
        EXPECT_EQ(::Test::readFile(target), "previous file") << c.what;
        EXPECT_TRUE(others().empty()) << c.what;
    }
}

// Frames taller than one band of rows (written a band at a time): every row lands in its place, padded
// rows included; a disk that fills between two bands of a frame fails the export as at any write.
TEST_F(AviJob, FramesOfSeveralBandsKeepTheirRowsAndAFullDiskMidFrameStillFails) {
    OutputScene s = makeScene(2, 30, 1);
    // 641 pixels × 3 bytes = 1923, padded to a multiple of 4: 1924 bytes a row.
    s.width = 641; // rows of 1923 bytes padded to 1924: four bands, the last one short
    s.height = 700;
    // If one band held all 700 rows, no frame would cross a band boundary, so the build stops
    // instead.
    static_assert(Plugin::AviFileSaveFile::BandBytes / 1924 < 700, "more than one band a frame");
    {
        auto j = aviJob(s);
        // Each row carries its number in its pixels, so a band written in the wrong place shows up
        // as a wrong row.
        renderer->numberRows = true;
        ASSERT_TRUE(j->save());
        Plugin::InputService service;
        auto input = service.openFile(System::toWide(target.string()), 1);
        ASSERT_TRUE(input);
        // Last frame 2 gives three frames.
        ASSERT_EQ(input->frameCount, 3);
        for (int f = 0; f < 3; ++f) {
            auto image = input->readVideo(f);
            ASSERT_TRUE(image);
            ASSERT_EQ(image->height, 700);
            for (int y = 0; y < image->height; ++y)
                for (int x : {0, 1, 5, 639, 640}) {
                    // The reader returns 4 bytes a pixel; x = 640 is the last pixel of the row,
                    // next to the padding byte.
                    const uint8_t* p = image->row(y) + x * 4;
                    // Byte 0 holds the frame number and bytes 1 and 2 the row's low and high
                    // bytes, so rows from 256 up are told apart from those below.
                    ASSERT_EQ(p[0], f) << y << " " << x;
                    ASSERT_EQ(p[1], uint8_t(y)) << y << " " << x;
                    ASSERT_EQ(p[2], uint8_t(y >> 8)) << y << " " << x;
                }
        }
    }
    ::Test::writeFile(target, "previous file");
    // Six frames, so frame 3 falls mid-export.
    s.lastFrame = 5;
    auto j = aviJob(s);
    std::atomic<int> writes{0};
    renderer->onVideo = [&, job = j.get()](int frame) {
        // Set while the job waits for frame 3, so no write runs as the hook changes; then frame 3's
        // chunk gets its two header words and a band before the disk is full.
        if (frame == 3 && waitForProgress(*job, 3))
            Platform::AtomicFile::fault = [&writes](const std::string&, Platform::AtomicFile::Step step) {
                // Counted from the moment the fault is set: writes 1 to 3 pass and the fourth
                // returns ENOSPC. Any later write would also raise the count.
                return step == Platform::AtomicFile::Step::Write && ++writes >= 4 ? ENOSPC : 0;
            };
    };
    try {
        j->save();
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("WriteFile"));
    }
    Platform::AtomicFile::fault = nullptr;
    // Exactly four: nothing more was written after the failed write.
    EXPECT_EQ(writes.load(), 4);
    j.reset();
    // The target keeps its old bytes although frame 3 had been partly written.
    EXPECT_EQ(::Test::readFile(target), "previous file");
    EXPECT_TRUE(others().empty());
}

TEST_F(AviJob, ACancelledExportEndsAValidFileOfTheFramesWritten) {
    auto j = aviJob(makeScene(23, 30, 1));
    // abort is set while the job waits for frame 9, so frames 0 to 9 are written and the flag is
    // seen before frame 10.
    renderer->onVideo = [job = j.get()](int frame) {
        // The user cancels while the job waits for frame 9 (frames are rendered ahead of it).
        if (frame == 9 && waitForProgress(*job, 9))
            job->abort = true; // seen before frame 10
    };
    // A cancel is not a failure: save returns true.
    ASSERT_TRUE(j->save());
    // The file opens and holds the 10 finished frames.
    EXPECT_EQ(framesInFile(), 10);
    EXPECT_TRUE(others().empty());
}

// 1920x1080 exports at the two common rates: the headers of the written file and the samples of each
// audio chunk (frame k's block runs from round(48000 * k * scale / rate) to that of k + 1).
TEST_F(AviJob, FullHdExportsCarryTheFrameTimeAndEachFramesSamples) {
    struct Case {
        int rate, scale;
        uint32_t microseconds;
        std::vector<uint32_t> samples;
    };
    // At 30/1 each block is 48000 / 30 = 1600 samples and a frame lasts 1000000 / 30 = 33333 µs,
    // truncated. At 30000/1001 a frame lasts 33366.67 µs, stored as 33366, and the blocks follow
    // round(1601.6 × k).
    const Case cases[] = {
        {30, 1, 33333, std::vector<uint32_t>(10, 1600)},
        {30000, 1001, 33366, {1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601, 1602}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.scale));
        OutputScene s = makeScene(9, c.rate, c.scale);
        s.width = 1920;
        s.height = 1080;
        auto j = aviJob(s);
        ASSERT_TRUE(j->save());
        const std::string b = ::Test::readFile(target);
        // The file holds a single piece for these ten frames.
        const std::vector<::Test::AviPiece> pieces = ::Test::expectAviPieces(b);
        ASSERT_EQ(pieces.size(), 1u);
        const auto top = ::Test::parseRiff(b);
        const ::Test::RiffNode* hdrl = top[0].find("LIST", "hdrl");
        ASSERT_TRUE(hdrl);
        EXPECT_EQ(::Test::le32(b, hdrl->find("avih")->data), c.microseconds);
        // Children 1 and 2 of hdrl are the video and audio stream lists. In each list the first
        // child is the stream header and the second the format.
        const ::Test::RiffNode& video = hdrl->children[1];
        const ::Test::RiffNode& audio = hdrl->children[2];
        // In the stream header the scale is at offset 20 and the rate at 24, so rate / scale is
        // frames a second.
        EXPECT_EQ(::Test::le32(b, video.children[0].data + 20), uint32_t(c.scale));
        EXPECT_EQ(::Test::le32(b, video.children[0].data + 24), uint32_t(c.rate));
        // 1920 × 1080 × 3 = 6220800 bytes. 1920 × 3 = 5760 needs no row padding, so every frame
        // chunk has this size.
        EXPECT_EQ(::Test::le32(b, video.children[0].data + 36), 6220800u);  // largest chunk
        EXPECT_EQ(::Test::le16(b, video.children[1].data + 14), 24u);       // biBitCount
        EXPECT_EQ(::Test::le32(b, video.children[1].data + 20), 6220800u);  // biSizeImage
        EXPECT_EQ(::Test::le32(b, audio.children[0].data + 20), 4u);        // scale: the block alignment
        // 192000 bytes a second over a scale of 4 bytes a block gives 48000 samples a second.
        EXPECT_EQ(::Test::le32(b, audio.children[0].data + 24), 192000u);
        // The suggested buffer is the largest audio chunk: 4 × 1600, or 4 × 1602 at 30000/1001.
        EXPECT_EQ(::Test::le32(b, audio.children[0].data + 36), 4u * *std::max_element(c.samples.begin(), c.samples.end()));

        ASSERT_EQ(pieces[0].video.size(), 10u);
        ASSERT_EQ(pieces[0].audio.size(), 10u);
        for (size_t k = 0; k < 10; ++k) {
            EXPECT_EQ(pieces[0].video[k].size, 6220800u) << k;
            EXPECT_EQ(pieces[0].audio[k].size, 4 * c.samples[k]) << k;
            // The scripted left sample is the scene sample index: each block starts where it should.
            int16_t first;
            std::memcpy(&first, b.data() + pieces[0].audio[k].data, 2);
            // The scripted value wraps at 30000, so the first sample of chunk k equals its start
            // index modulo 30000.
            EXPECT_EQ(first, int16_t(s.frameToSample(int64_t(k)) % 30000)) << k;
        }
    }
}

// The jobs that write the frame range know its count before their first frame, so the progress
// shown as the export starts has its total; a single image has none.
TEST_F(AviJob, FrameRangeJobsKnowTheirTotalFromTheStart) {
    // The range 5 to 16 is 12 frames.
    OutputScene s = makeScene(29, 30, 1);
    s.rangeStart = 5;
    s.rangeEnd = 16;
    renderer = std::make_shared<ScriptedRenderer>(s);
    const std::wstring path = System::toWide((dir / "out.png").string());
    Plugin::SequentialFileSave sequence;
    // All three jobs are built but not saved; only their progress right after construction is
    // read.
    std::vector<std::pair<const char*, std::shared_ptr<Plugin::OutputFile>>> jobs = {
        {"avi", aviJob(s)},
        {"sequence", std::make_shared<Plugin::SequentialFileSaveFile>(path, sequence, s, videoCache, audioCache, renderer)},
        {"image", std::make_shared<Plugin::SingleImageSaveFile>(path, false, 1, 90, s, videoCache, audioCache, renderer)},
    };
    for (const auto& [what, job] : jobs) {
        const bool range = std::string(what) != "image";
        EXPECT_EQ(job->progressFrame, 0) << what;
        // With 0 ms elapsed the text shows the count only; a zero total gives 0.00% rather than a
        // division by zero.
        EXPECT_EQ(job->progressTotal, range ? 12 : 0) << what;
        EXPECT_EQ(Plugin::OutputService::progressText(0, job->progressFrame, job->progressTotal),
                  range ? L"0.00% (0/12)" : L"0.00% (0/0)")
            << what;
    }
}

// ---- the image writers ------------------------------------------------------------------------

class ImageJobs : public OutputJob {
protected:
    // The image jobs run with the UI thread in place.
    void SetUp() override { ::Test::ensureUiThread(); }
    // A scene of `frames` frames (last frame frames − 1). The settings object is shared by every
    // sequence this fixture builds.
    std::shared_ptr<Plugin::SequentialFileSaveFile> sequence(const std::string& name, int frames) {
        OutputScene s = makeScene(frames - 1, 30, 1);
        renderer = std::make_shared<ScriptedRenderer>(s);
        return std::make_shared<Plugin::SequentialFileSaveFile>(System::toWide((dir / name).string()), settings, s,
                                                                videoCache, audioCache, renderer);
    }
    uint8_t firstByte(const std::filesystem::path& path) {
        Media::ImageService images;
        auto image = images.loadFromFile(path.wstring().c_str());
        // The scripted frame writes its number into the byte read here.
        return image->row(0)[2]; // format 28: R, G, B, A; the scripted frame's blue is its number
    }

    ::Test::PluginEnvironment environment;
    ::Test::TempDir dir;
    Plugin::SequentialFileSave settings;
};

TEST_F(ImageJobs, SequenceNamesAreNumberedToTheWidthOfTheCount) {
    struct Case {
        int frames;
        const char* name;
        std::string first, last;
    };
    // The digits follow the frame count: 9 frames need 1, 10 need 2 although the last index is 9,
    // and 1000 need 4. A dot in the folder name is not taken as the extension, and an upper-case
    // extension is kept as written.
    const Case cases[] = {
        {9, "clip.png", "clip0.png", "clip8.png"},
        {10, "clip.png", "clip00.png", "clip09.png"},
        {1000, "a.b/clip.PNG", "clip0000.PNG", "clip0999.PNG"}, // the extension test ignores case
    };
    for (const Case& c : cases) {
        auto j = sequence(c.name, c.frames);
        // Names are read only after prepareNames has succeeded.
        ASSERT_TRUE(j->prepareNames()) << c.name;
        EXPECT_EQ(std::filesystem::path(j->nameOf(0)).filename().string(), c.first);
        EXPECT_EQ(std::filesystem::path(j->nameOf(c.frames - 1)).filename().string(), c.last);
    }
    ::Test::BoxAnswerer boxes;
    // A .jpeg extension is refused with one message box, while .jpg is accepted further down.
    EXPECT_FALSE(sequence("clip.jpeg", 5)->prepareNames());
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.shown()[0].request.text, L"対応していないファイル拡張子です");
}

TEST_F(ImageJobs, AnExistingFileOfTheSeriesIsAskedAboutOnce) {
    ::Test::writeFile(dir / "clip4.png", "old");
    // The answer is read when each box is shown, so changing it between calls scripts Cancel and
    // then OK.
    int answer = Platform::IDCANCEL;
    ::Test::BoxAnswerer boxes([&](const Platform::MessageBoxRequest&) { return answer; });
    // Only clip4.png exists; Cancel makes prepareNames fail.
    EXPECT_FALSE(sequence("clip.png", 5)->prepareNames());
    answer = Platform::IDOK;
    EXPECT_TRUE(sequence("clip.png", 5)->prepareNames());
    // One box per prepareNames call, however many files of the series exist.
    EXPECT_EQ(boxes.count(), 2u);
    // The box makes its second button the default one.
    EXPECT_NE(boxes.shown()[0].request.flags & Platform::MB_DEFBUTTON2, 0u);
}

TEST_F(ImageJobs, ASequenceWritesEveryFrameAndStopsAtOneThatCannotBeRendered) {
    auto j = sequence("clip.png", 5);
    ASSERT_TRUE(j->prepareNames());
    ASSERT_TRUE(j->save());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(firstByte(dir / ("clip" + std::to_string(i) + ".png")), i);
    // The folder is emptied so the failing run starts clean.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        std::filesystem::remove(entry.path());

    j = sequence("clip.jpg", 5);
    // .jpg names are built the same way; frame 3 cannot be rendered.
    renderer->failVideoFrame(3);
    ASSERT_TRUE(j->prepareNames());
    // An unrenderable frame makes save return false with the reason in failure, where the disk
    // cases below throw.
    EXPECT_FALSE(j->save());
    EXPECT_THAT(j->failure, ::testing::HasSubstr("frame = 3"));
    // Frames before the bad one are written, and the series stops at it.
    EXPECT_TRUE(std::filesystem::exists(dir / "clip2.jpg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "clip3.jpg"));
}

// A disk that fails at any step of a picture's write (a full disk at the write, a device error at the
// sync or close, a refused rename) fails the export with the system's text and leaves the file that
// was there; a sequence keeps the frames it finished and the old files from the failed one on.
TEST_F(ImageJobs, APictureTheDiskFailsToTakeFailsTheExportAndKeepsTheOldFile) {
    using Step = ::Test::FailingDisk::Step;
    // A failed write is reported by the WriteSource call; sync, close and rename failures are all
    // reported by Commit.
    const struct {
        const char* what;
        Step step;
        int error;
        const char* call;
    } faults[] = {
        {"write", Step::Write, ENOSPC, "frame->WriteSource() failed."},
        {"sync", Step::Sync, EIO, "encoder->Commit() failed."},
        {"close", Step::Close, ENOSPC, "encoder->Commit() failed."},
        {"rename", Step::Rename, EACCES, "encoder->Commit() failed."},
    };
    const std::string old = "previous file";
    auto picturesAndOld = [&](const std::string& what) {
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            // A name beginning with a dot counts as a temporary, and none may remain.
            EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos)
                << what << ": a temporary was left: " << entry.path();
            ++files;
        }
        return files;
    };
    OutputScene s = makeScene(20, 30, 1);
    // The single-image job writes the cursor frame.
    s.cursorFrame = 7;
    for (const auto& f : faults) {
        for (bool jpeg : {false, true}) {
            const std::string what = std::string(f.what) + (jpeg ? " jpeg" : " png");
            const auto path = dir / (jpeg ? "still.jpg" : "still.png");
            ::Test::writeFile(path, old);
            renderer = std::make_shared<ScriptedRenderer>(s);
            Plugin::SingleImageSaveFile job(System::toWide(path.string()), jpeg, 1, 90, s, videoCache, audioCache,
                                            renderer);
            ::Test::FailingDisk disk(f.step, f.error);
            try {
                job.save();
                ADD_FAILURE() << what << ": no error";
            } catch (const std::exception& e) {
                EXPECT_THAT(e.what(), ::testing::HasSubstr(f.call)) << what;
                // The system's text for the errno is part of the message.
                EXPECT_THAT(e.what(), ::testing::HasSubstr(std::strerror(f.error))) << what;
            }
            EXPECT_EQ(disk.failures(), 1) << what;
            EXPECT_EQ(::Test::readFile(path), old) << what;
            // The old file is the only file in the folder.
            EXPECT_EQ(picturesAndOld(what), 1) << what;
            std::filesystem::remove(path);
        }

        // The third picture of five fails.
        for (int i = 0; i < 5; ++i)
            ::Test::writeFile(dir / ("clip" + std::to_string(i) + ".png"), old);
        auto j = sequence("clip.png", 5);
        ASSERT_TRUE(j->prepareNames());
        ::Test::FailingDisk disk(f.step, f.error, ".png", 2);
        EXPECT_THROW(j->save(), std::exception) << f.what;
        EXPECT_EQ(disk.failures(), 1) << f.what;
        // Pictures 0 and 1 are new; 2 keeps its old bytes because its write failed, and 3 and 4
        // were never reached.
        EXPECT_EQ(firstByte(dir / "clip0.png"), 0) << f.what;
        EXPECT_EQ(firstByte(dir / "clip1.png"), 1) << f.what;
        for (int i = 2; i < 5; ++i)
            EXPECT_EQ(::Test::readFile(dir / ("clip" + std::to_string(i) + ".png")), old) << f.what << " " << i;
        // Five pictures and no temporary.
        EXPECT_EQ(picturesAndOld(f.what), 5) << f.what;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            std::filesystem::remove(entry.path());
    }
}

TEST_F(ImageJobs, ASingleImageIsTheCursorFrame) {
    OutputScene s = makeScene(20, 30, 1);
    s.cursorFrame = 7;
    renderer = std::make_shared<ScriptedRenderer>(s);
    const auto path = dir / "still.png";
    Plugin::SingleImageSaveFile png(System::toWide(path.string()), false, 1, 90, s, videoCache, audioCache, renderer);
    ASSERT_TRUE(png.save());
    // Frame 7, the cursor frame, is read back.
    EXPECT_EQ(firstByte(path), 7);
    // This job does not ask for the end notice.
    EXPECT_FALSE(png.notifyEnd);

    renderer->failVideoFrame(7);
    const auto missing = dir / "none.jpg";
    // A JPEG of the same unrenderable frame: save returns false and no file is created.
    Plugin::SingleImageSaveFile jpg(System::toWide(missing.string()), true, 0, 90, s, videoCache, audioCache, renderer);
    EXPECT_FALSE(jpg.save());
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// ---- the service ------------------------------------------------------------------------------

// A writer whose job the test scripts; it counts its save dialogs.
class ScriptedWriter : public Plugin::OutputPlugin {
public:
    // Registered as a video writer under a fixed name.
    ScriptedWriter(Plugin::OutputService& service, std::shared_ptr<ScriptedRenderer> r) : service(service), renderer(r) {
        name = L"scripted";
        flags = FlagVideo;
    }
    // Each call counts a dialog. cancelDialog returns null, as a dismissed dialog would; otherwise
    // a ProbeJob on the service's own caches runs the current body.
    std::shared_ptr<Plugin::OutputFile> createOutputFile() override {
        ++dialogs;
        if (cancelDialog)
            return nullptr;
        // notifyEnd and body are read for each job, so changing them between exports takes effect
        // on the next one.
        auto j = std::make_shared<ProbeJob>(L"/tmp/scripted.out", notifyEnd, renderer->scene, service.videoCache,
                                            service.audioCache, renderer);
        j->body = body;
        return j;
    }
    Plugin::OutputService& service;
    std::shared_ptr<ScriptedRenderer> renderer;
    std::function<bool(ProbeJob&)> body;
    bool cancelDialog = false;
    bool notifyEnd = true;
    int dialogs = 0;
};

class OutputServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::Test::ensureUiThread();
        Platform::restartMessageQueue();
        // The main window passes every message to Event::dispatchEventCommand, so event commands
        // are handled while the test pumps the queue.
        mainWindow = Platform::createWindow(
            [](Platform::WindowHandle, uint32_t message, Platform::WPARAM w, Platform::LPARAM l) -> Platform::LRESULT {
                Event::dispatchEventCommand(message, w, l);
                return 0;
            });
        Platform::setMainWindow(mainWindow);
        service = std::make_unique<Plugin::OutputService>();
        renderer = std::make_shared<ScriptedRenderer>(makeScene(29, 30, 1));
        auto w = std::make_shared<ScriptedWriter>(*service, renderer);
        writer = w.get();
        service->registerPlugin(w);
        // The scripted writer is the last registered, after the built-in ones.
        index = int(service->plugins.size()) - 1;
    }
    void TearDown() override {
        // The service goes first, while the main window still exists.
        service.reset();
        Platform::setMainWindow(0);
        Platform::destroyWindow(mainWindow);
    }
    bool ended() {
        // Pumps messages until the service reports no export, so the end handling run from the
        // queue has finished. Returns false if the export never ends.
        return ::Test::pumpUntil([&] { return !service->isOutputting(); });
    }
    // Matches a whole log line exactly.
    bool logged(const std::string& text) {
        for (const auto& line : log.lines())
            if (line.text == text)
                return true;
        return false;
    }

    ::Test::PluginEnvironment environment;
    Event::EventService events;
    ::Test::LogRecorder log;
    Platform::WindowHandle mainWindow = 0;
    std::unique_ptr<Plugin::OutputService> service;
    std::shared_ptr<ScriptedRenderer> renderer;
    ScriptedWriter* writer = nullptr;
    int index = 0;
};

TEST_F(OutputServiceTest, TheBuiltInWritersComeFirstAndABadIndexIsRefused) {
    ASSERT_GE(service->plugins.size(), 2u);
    // The built-in writers fill slots 0 to 3 in a fixed order, each with order equal to its index.
    // Each one's settings section is "Output." followed by its name.
    EXPECT_EQ(service->plugins[0]->name, L"AVIファイル出力");
    EXPECT_EQ(service->plugins[0]->flags, 7);
    EXPECT_EQ(service->plugins[0]->section, "Output.AVIファイル出力");
    const wchar_t* names[] = {L"AVIファイル出力", L"PNGファイル出力", L"JPEGファイル出力", L"連番ファイル出力"};
    const int flags[] = {7, 13, 13, 5};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(service->plugins[i]->name, names[i]);
        EXPECT_EQ(service->plugins[i]->flags, flags[i]);
        EXPECT_EQ(service->plugins[i]->order, int(i));
    }
    // A registered writer's order is its position in the list.
    EXPECT_EQ(writer->order, index);
    // An index below 0, or equal to the list's size, throws.
    EXPECT_THROW(service->outputFile(-1), std::exception);
    EXPECT_THROW(service->outputFile(int(service->plugins.size())), std::exception);
    writer->cancelDialog = true;
    // With the dialog cancelled no export starts, and input stays enabled.
    service->outputFile(index);
    EXPECT_FALSE(service->isOutputting());
    EXPECT_EQ(Window::WindowService::inputEnabled, 1);
}

TEST_F(OutputServiceTest, AnExportLocksInputUntilItsEndAndReportsCompletion) {
    std::atomic<bool> release{false};
    // The body reports progress 0 to 29 of 30 and renders each frame. It then blocks until
    // released, so the locked state can be observed.
    writer->body = [&](ProbeJob& job) {
        for (int i = 0; i < 30; ++i) {
            job.progressFrame = i;
            job.progressTotal = 30;
            if (!job.getVideoFrame(i, 88, true))
                return false;
        }
        ::Test::waitUntil([&] { return release.load(); });
        return true;
    };
    service->outputFile(index);
    ASSERT_TRUE(service->isOutputting());
    // Input is disabled while exporting.
    EXPECT_EQ(Window::WindowService::inputEnabled, 0);
    service->outputFile(index); // a second request while one runs does nothing
    // No dialog was shown for the second request.
    EXPECT_EQ(writer->dialogs, 1);
    release = true;
    ASSERT_TRUE(ended());
    EXPECT_EQ(Window::WindowService::inputEnabled, 1);
    // A log line at the start, with the path, and one at the end.
    EXPECT_TRUE(logged("export file start : /tmp/scripted.out"));
    EXPECT_TRUE(logged("export file complete"));
    EXPECT_FALSE(logged("export file failed"));
    EXPECT_EQ(renderer->videoFrames().size(), 30u);
    // The video cache is emptied when the export ends.
    EXPECT_EQ(service->videoCache.size(), 0u); // nothing survives the export
}

TEST_F(OutputServiceTest, FailuresAreReportedAsFailed) {
    struct Case {
        const char* what;
        std::function<bool(ProbeJob&)> body;
        const char* shown;
    };
    // A thrown exception's text is shown as it is; a false return shows a generic message.
    const Case cases[] = {
        {"throws", [](ProbeJob&) -> bool { throw std::runtime_error("disk on fire"); }, "disk on fire"},
        {"false", [](ProbeJob&) { return false; }, "could not be written"},
    };
    for (const Case& c : cases) {
        ::Test::BoxAnswerer boxes;
        writer->body = c.body;
        service->outputFile(index);
        ASSERT_TRUE(ended()) << c.what;
        EXPECT_TRUE(logged("export file failed")) << c.what;
        EXPECT_FALSE(logged("export file complete")) << c.what;
        // One message box for each failed export.
        ASSERT_EQ(boxes.count(), 1u) << c.what;
        EXPECT_THAT(System::toUtf8(boxes.shown()[0].request.text), ::testing::HasSubstr(c.shown)) << c.what;
        EXPECT_EQ(Window::WindowService::inputEnabled, 1);
    }
}

TEST_F(OutputServiceTest, EscapeAsksOnceAndCancelsTheExport) {
    std::atomic<bool> started{false};
    // The body waits on abort, so only the cancel path can end it.
    writer->body = [&](ProbeJob& job) {
        started = true;
        ::Test::waitUntil([&] { return job.abort.load(); });
        return true;
    };
    ::Test::BoxAnswerer boxes; // OK
    service->outputFile(index);
    ASSERT_TRUE(::Test::pumpUntil([&] { return started.load(); }));
    // Other keys are ignored; Escape asks; once abort is set it does not ask again.
    service->filterMessage(mainWindow, Platform::WM_KEYDOWN, 'A', 0);
    // A key other than Escape shows no box.
    EXPECT_EQ(boxes.count(), 0u);
    // The Escape key is filtered out of input (false) and shows the confirmation; the answerer's
    // OK sets abort.
    EXPECT_FALSE(Window::WindowService::inputFilter(mainWindow, Platform::WM_KEYDOWN, Platform::VK_ESCAPE, 0));
    // After abort is set, a close asks nothing more.
    Window::WindowService::inputFilter(mainWindow, Platform::WM_CLOSE, 0, 0);
    ASSERT_TRUE(ended());
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(logged("export file cancel"));
    EXPECT_FALSE(logged("export file complete"));
}

TEST_F(OutputServiceTest, TheCompletionSoundPlaysAfterASuccessfulExportOnly) {
    ::Test::TempDir dir;
    // 2400 frames × 2 channels; 2400 / 48000 = 50 ms.
    std::vector<int16_t> samples(2 * 2400); // 50 ms of stereo at 48 kHz
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(i * 37);
    ::Test::writeFile(dir / "done.wav", ::Test::pcm16Wave(48000, 2, samples));
    System::Singleton<Edit::EditService> edit;
    // The sound's path is read from the edit service's setting.
    edit.get().outputCompleteSoundFile = System::toWide((dir / "done.wav").string());

    // Failed, cancelled and unannounced exports stay silent.
    struct Silent {
        const char* what;
        std::function<bool(ProbeJob&)> body;
        bool notifyEnd;
    };
    // "failed" returns false; "cancelled" sets abort and then returns true; "no notice" succeeds
    // but with notifyEnd false.
    const Silent silent[] = {
        {"failed", [](ProbeJob&) { return false; }, true},
        {"cancelled", [](ProbeJob& job) { job.abort = true; return true; }, true},
        {"no notice", [](ProbeJob&) { return true; }, false},
    };
    for (const Silent& c : silent) {
        ::Test::BoxAnswerer boxes;
        writer->body = c.body;
        writer->notifyEnd = c.notifyEnd;
        service->outputFile(index);
        ASSERT_TRUE(ended()) << c.what;
        // startedCount runs over the service's whole life, so 0 after all three cases.
        EXPECT_EQ(service->completeSound.startedCount(), 0u) << c.what;
    }

    writer->notifyEnd = true;
    writer->body = [](ProbeJob&) { return true; };
    service->outputFile(index);
    ASSERT_TRUE(ended());
    // One start, after the single announced success.
    EXPECT_EQ(service->completeSound.startedCount(), 1u);
    EXPECT_EQ(service->completeSound.startedPath(), (dir / "done.wav").string());
    // 2400 frames, the whole file.
    EXPECT_EQ(service->completeSound.startedFrames(), 2400u);
    // It really goes through the audio output to its end.
    EXPECT_TRUE(::Test::pumpUntil([&] { return !service->completeSound.isPlaying(); }));
    EXPECT_EQ(service->completeSound.framesPlayed(), 2400u);

    // A sound that cannot be played is only logged: the export is still complete.
    const std::pair<const char*, std::string> bad[] = {{"missing.wav", ""}, {"bad.wav", "not a sound"}};
    for (const auto& [name, bytes] : bad) {
        if (!bytes.empty())
            ::Test::writeFile(dir / name, bytes);
        edit.get().outputCompleteSoundFile = System::toWide((dir / name).string());
        ::Test::LogRecorder lines;
        service->outputFile(index);
        ASSERT_TRUE(ended()) << name;
        bool complete = false, reported = false;
        for (const auto& line : lines.lines()) {
            complete = complete || line.text == "export file complete";
            reported = reported || (line.type == "WARN" && line.text.find("PlaySound() failed.") != std::string::npos);
        }
        EXPECT_TRUE(complete) << name;
        EXPECT_TRUE(reported) << name;
        // The count stays 1: neither bad sound started.
        EXPECT_EQ(service->completeSound.startedCount(), 1u) << name;
    }
}

// ---- an output plug-in --------------------------------------------------------------------------

class SampleOutputPlugin : public ::testing::Test, public ::Test::EditServices {
protected:
    void SetUp() override {
        ::Test::ensureUiThread();
        Platform::restartMessageQueue();
        mainWindow = Platform::createWindow(
            [](Platform::WindowHandle, uint32_t message, Platform::WPARAM w, Platform::LPARAM l) -> Platform::LRESULT {
                Event::dispatchEventCommand(message, w, l);
                return 0;
            });
        Platform::setMainWindow(mainWindow);
        // The edit scene is 6×4 at 30 fps, 48000 Hz, 24 frames. OutputScene::current() reads it
        // after these are set.
        Edit::Scene& s = scene();
        s.width = 6;
        s.height = 4;
        s.rate = 30;
        s.scale = 1;
        s.audioRate = 48000;
        s.lastFrame = 23;
        service = std::make_unique<Plugin::OutputService>();
        renderer = std::make_shared<ScriptedRenderer>(Plugin::OutputScene::current());
        // The service renders through the scripted renderer.
        service->setRenderer(renderer);
        // Loads the sample plug-in built with the project; it is appended last.
        service->registerPlugin(System::toWide(KORVEL_SAMPLE_OUTPUT_PLUGIN));
        index = int(service->plugins.size()) - 1;
        // The file dialog is answered with the target path without being shown.
        Platform::setFileDialogHook([this](const Platform::FileDialogOptions&, std::wstring& chosen) {
            chosen = System::toWide(target.string());
            return true;
        });
    }
    void TearDown() override {
        Platform::setFileDialogHook(nullptr);
        service.reset();
        Platform::setMainWindow(0);
        Platform::destroyWindow(mainWindow);
    }
    // Runs the export; the file's header and body.
    std::vector<int32_t> run(std::string& body) {
        service->outputFile(index);
        EXPECT_TRUE(::Test::pumpUntil([&] { return !service->isOutputting(); }));
        const std::string bytes = ::Test::readFile(target);
        // The first 28 bytes are seven 32-bit values written by the plug-in; the rest is its body.
        std::vector<int32_t> header(7);
        EXPECT_GE(bytes.size(), 28u);
        std::memcpy(header.data(), bytes.data(), 28);
        body = bytes.substr(28);
        return header;
    }
    bool logged(const std::string& text) {
        for (const auto& line : log.lines())
            if (line.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    ::Test::PluginEnvironment environment;
    ::Test::LogRecorder log;
    ::Test::TempDir dir;
    std::filesystem::path target = dir / "out.sample";
    std::atomic<bool> cancel{false};
    Platform::WindowHandle mainWindow = 0;
    std::unique_ptr<Plugin::OutputService> service;
    std::shared_ptr<ScriptedRenderer> renderer;
    int index = 0;
};

TEST_F(SampleOutputPlugin, ThePluginReceivesTheRenderedFramesAndAudio) {
    const auto& plugin = *service->plugins[size_t(index)];
    EXPECT_EQ(plugin.name, L"Sample output");
    EXPECT_EQ(plugin.flags, 3); // no settings function
    EXPECT_EQ(service->plugins[size_t(index)]->getSettingText(), L"sample settings");

    std::string body;
    const std::vector<int32_t> header = run(body);
    // 6×4, 24 frames, 24 × 1600 audio samples; the last value is the count of frames written,
    // which the cancel case reads.
    EXPECT_EQ(header, (std::vector<int32_t>{6, 4, 24, 24 * 1600, 1, 0, 24}));
    EXPECT_TRUE(logged("export file complete"));
    // An "invalid video format." line is logged during the run, while the export still completes.
    EXPECT_TRUE(logged("invalid video format."));
    // A row is 6 × 3 = 18 bytes padded to 20, and four rows make 80 bytes. Each frame's 1600
    // stereo samples take 6400 bytes.
    const size_t frameSize = 20 * 4, audioSize = 1600 * 4;
    ASSERT_EQ(body.size(), 24 * (frameSize + audioSize));
    for (int f = 0; f < 24; ++f) {
        const char* frame = body.data() + size_t(f) * (frameSize + audioSize);
        EXPECT_EQ(uint8_t(frame[0]), f) << f; // blue of the bottom row's first pixel
        EXPECT_EQ(uint8_t(frame[2]), 1) << f; // red: the straight-alpha conversion was asked
        const auto* sound = reinterpret_cast<const int16_t*>(frame + frameSize);
        // Every 399th left sample continues across frames as (f × 1600 + i) modulo 30000.
        for (int i = 0; i < 1600; i += 399)
            ASSERT_EQ(sound[2 * i], int16_t((f * 1600 + i) % 30000)) << f << " " << i;
    }
    // The look-ahead the plug-in asked for reached the caches.
    EXPECT_EQ(service->videoCache.budget(), 6u);
    EXPECT_EQ(service->audioCache.budget(), 2u);
    // Outside an export the host functions serve nothing.
    int read = -1;
    // Outside an export, getAudio reads nothing and isAborted reports true.
    Plugin::ExternalOutputFile::getAudio(0, 10, &read, 1);
    EXPECT_EQ(read, 0);
    EXPECT_TRUE(Plugin::ExternalOutputFile::isAborted());
}

TEST_F(SampleOutputPlugin, AFrameThatCannotBeRenderedIsZerosAndFailsTheExport) {
    renderer->failVideoFrame(4);
    ::Test::BoxAnswerer boxes;
    std::string body;
    const std::vector<int32_t> header = run(body);
    // The frame count still reaches 24 although frame 4 failed.
    EXPECT_EQ(header[6], 24); // the plug-in went on with zeros
    const size_t stride = 20 * 4 + 1600 * 4;
    // Frame 4's first 80 bytes, its whole picture, are zero.
    EXPECT_EQ(body.substr(4 * stride, 80), std::string(80, '\0'));
    EXPECT_TRUE(logged("export file failed"));
    EXPECT_FALSE(logged("export file complete"));
    ASSERT_EQ(boxes.count(), 1u);
    // The box names the failed frame.
    EXPECT_THAT(System::toUtf8(boxes.shown()[0].request.text), ::testing::HasSubstr("frame = 4"));
}

TEST_F(SampleOutputPlugin, CancellingStopsThePluginEarly) {
    ::Test::BoxAnswerer boxes; // OK
    // Filled after outputFile returns and read by the hook on the render side.
    std::atomic<Plugin::OutputFile*> running{nullptr};
    // Frame 2 is held until the user has cancelled.
    renderer->onVideo = [&](int frame) {
        // Only frame 2 is held. The hook raises cancel and then waits until the job's abort is
        // set.
        if (frame != 2)
            return;
        cancel = true;
        ::Test::waitUntil([&] {
            Plugin::OutputFile* job = running;
            return job && job->abort.load();
        });
    };
    service->outputFile(index);
    // The job the service is running.
    running = service->currentJob.get();
    ASSERT_TRUE(::Test::pumpUntil([&] {
        // The pump loop, not the render side, calls confirmCancel on this thread; the answerer's
        // OK sets abort and frees frame 2.
        if (cancel.exchange(false))
            service->confirmCancel();
        return !service->isOutputting();
    }));
    const std::string bytes = ::Test::readFile(target);
    int32_t frames = 0;
    // Offset 24 is the seventh header value, the frame count.
    std::memcpy(&frames, bytes.data() + 24, 4);
    // Frames render ahead of the plug-in: it stops at or before the held frame 2.
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 3);
    EXPECT_EQ(boxes.count(), 1u);
    EXPECT_TRUE(logged("export file cancel"));
}

TEST(OutputProgress, TheRemainingTimeShowsAfterFifteenSecondsAndFrames) {
    using Plugin::OutputService;
    // At 14999 ms there is no time estimate yet; 100 / 300 = 33.33%.
    EXPECT_EQ(OutputService::progressText(14999, 100, 300), L"33.33% (100/300)");
    // 20 s have passed but only 14 frames, so still no estimate.
    EXPECT_EQ(OutputService::progressText(20000, 14, 300), L"4.67% (14/300)");
    EXPECT_EQ(OutputService::progressText(500, 0, 0), L"0.00% (0/0)");
    // 100 frames in 20 s is 5 fps; the 200 left take 40 s.
    EXPECT_EQ(OutputService::progressText(20000, 100, 300), L"33.33% (100/300) | RemainingTime 00:00:40 (5.00fps)");
    // 100 frames in 3600 s is 0.0278 fps, shown as 0.03. The 200 left at 36 s each take 7200 s,
    // 02:00:00.
    EXPECT_EQ(OutputService::progressText(3600000, 100, 300), L"33.33% (100/300) | RemainingTime 02:00:00 (0.03fps)");
}

TEST(OutputInfo, TheSummaryTellsSizeRatesAndDuration) {
    OutputScene s = makeScene(299, 30, 1);
    s.width = 1920;
    s.height = 1080;
    // 300 frames at 30 fps are 10.00 s.
    EXPECT_EQ(Plugin::OutputPlugin::infoText(s, 7), L"1920x1080 / 30fps / 48khz / 00:10.00 / ");
    s.rangeStart = 0;
    s.rangeEnd = 149;
    // The selection 0 to 149 is 150 frames, 5.00 s, and is marked as a selection.
    EXPECT_EQ(Plugin::OutputPlugin::infoText(s, 7), L"1920x1080 / 30fps / 48khz / 00:05.00(選択範囲) / ");
    // With flags 13 only the size is given; with 4, nothing.
    EXPECT_EQ(Plugin::OutputPlugin::infoText(s, 13), L"1920x1080 / ");
    EXPECT_EQ(Plugin::OutputPlugin::infoText(s, 4), L"");
}

} // namespace
