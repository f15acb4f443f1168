// The AVI and WAV readers against files made by the ffmpeg command (decoded by the same command as
// the reference) and against files the test assembles byte by byte, damaged ones included.

#include "core/text.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "plugin/avi_file_reader.h"
#include "plugin/input_service.h"
#include "plugin/wave_file_reader.h"
#include "render/image_cache.h"
#include "tests/mediafiles/log_capture.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/riff_bytes.h"
#include "tests/support/riff_tree.h"
#include "tests/support/seek_counter.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

using Plugin::AviFileInput;
using Plugin::InputService;
using ::Test::putU32;
using ::Test::bitmapHeader;
using ::Test::standardIndex;
using ::Test::streamHeader;
using ::Test::superIndex;
using ::Test::waveFile;

using TestText::wide;

// Files made once for the whole suite.
class MediaFiles {
public:
    static MediaFiles& get() {
        static MediaFiles files;
        return files;
    }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    // Makes name with the ffmpeg arguments (input and codec options) unless made already.
    std::filesystem::path make(const std::string& name, const std::string& arguments) {
        auto path = dir_ / name;
        if (!std::filesystem::exists(path) && !::Test::runFfmpeg(arguments + " " + ::Test::quoted(path)))
            ADD_FAILURE() << "ffmpeg failed for " << name;
        return path;
    }
    // The command's own decode of a file, as raw bytes (format: the output options, "-f" included).
    std::vector<uint8_t> decode(const std::filesystem::path& source, const std::string& format) {
        auto out = dir_ / (source.filename().string() + "." + std::to_string(std::hash<std::string>()(format)) + ".raw");
        if (!std::filesystem::exists(out)) {
            EXPECT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(source) + " " + format + " " + ::Test::quoted(out)));
        }
        return ::Test::readBytes(out);
    }

private:
    ::Test::TempDir dir_{"korvel-media"};
};

const std::string video = "-f lavfi -i testsrc=size=64x48:rate=30 -frames:v 40";
const std::string sound = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3.5 -ac 2";

class MediaReaderTest : public ::testing::Test {
protected:
    ::Test::PluginEnvironment environment;
    InputService service;
    MediaFiles& files = MediaFiles::get();
};

// Block n of the file equals seconds n of the command's decode (s16le or f32le, stereo).
void expectBlockEquals(const Media::AudioBuffer& block, const std::vector<uint8_t>& reference, int rate, int n,
                       bool floatSamples, float tolerance) {
    ASSERT_EQ(block.getSamples(), rate);
    size_t frameBytes = floatSamples ? 8 : 4;
    size_t total = reference.size() / frameBytes;
    int mismatches = 0;
    for (int i = 0; i < rate; ++i) {
        size_t at = size_t(n) * rate + i;
        for (int c = 0; c < 2; ++c) {
            float expected = 0.0f;
            if (at < total) {
                if (floatSamples) {
                    std::memcpy(&expected, reference.data() + at * 8 + c * 4, 4);
                } else {
                    int16_t v;
                    std::memcpy(&v, reference.data() + at * 4 + c * 2, 2);
                    expected = float(v) / 32768.0f;
                }
            }
            if (std::fabs(block.getChannel(c)[i] - expected) > tolerance && ++mismatches < 5)
                ADD_FAILURE() << "block " << n << " sample " << i << " channel " << c << ": " << block.getChannel(c)[i]
                              << " vs " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(MediaReaderTest, UncompressedAviFramesEqualTheCommandsDecode) {
    struct Case {
        const char* pixelFormat;
        uint32_t format;
    };
    for (const Case c : {Case{"bgr24", 88}, Case{"bgra", 87}}) {
        SCOPED_TRACE(c.pixelFormat);
        auto path = files.make(std::string("raw_") + c.pixelFormat + ".avi",
                               video + " -c:v rawvideo -pix_fmt " + c.pixelFormat);
        auto reference = files.decode(path, "-pix_fmt bgra -f rawvideo");
        auto file = service.getInputFile(wide(path), 1);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->plugin->name, L"AVI/AVI2 File Reader");
        EXPECT_EQ(file->format, c.format);
        EXPECT_EQ(file->frameCount, 40);
        EXPECT_EQ(file->rate * 1, 30 * file->scale);
        for (int frame : {0, 17, 39, 100, -3}) {
            auto image = file->readVideo(frame);
            int shown = std::clamp(frame, 0, 39);
            ASSERT_EQ(image->width, 64);
            const uint8_t* ref = reference.data() + size_t(shown) * 64 * 48 * 4;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    const uint8_t* p = image->row(y) + x * 4;
                    const uint8_t* r = ref + (size_t(y) * 64 + x) * 4;
                    ASSERT_TRUE(p[0] == r[0] && p[1] == r[1] && p[2] == r[2] && (c.format == 88 ? p[3] == 0 : p[3] == r[3]))
                        << "frame " << frame << " pixel " << x << "," << y;
                }
        }
    }
}

TEST_F(MediaReaderTest, CompressedAviDecodesFromTheLastKeyFrame) {
    auto path = files.make("mpeg4.avi", video + " -c:v mpeg4 -g 30 -bf 0 -q:v 2");
    auto reference = files.decode(path, "-pix_fmt yuyv422 -f rawvideo");
    auto opened = service.getInputFile(wide(path), 1);
    ASSERT_TRUE(opened);
    auto& file = static_cast<AviFileInput&>(*opened);
    ASSERT_EQ(file.format, 107u);
    struct Step {
        int frame;
        uint64_t decoded;
    };
    for (const Step step : {Step{10, 11}, Step{11, 1}, Step{12, 1}, Step{5, 6}, Step{35, 6}}) {
        uint64_t before = file.decodedFrames;
        auto image = file.readVideo(step.frame);
        EXPECT_EQ(file.decodedFrames - before, step.decoded) << "frame " << step.frame;
        // Both decodes run the same codec; only the colour conversion may round differently.
        const uint8_t* ref = reference.data() + size_t(step.frame) * 64 * 48 * 2;
        int worst = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 128; ++x)
                worst = std::max(worst, std::abs(int(image->row(y)[x]) - int(ref[y * 128 + x])));
        EXPECT_LE(worst, 3) << "frame " << step.frame;
    }
}

// An H.264 movie as the user's camera makes it (B-frames, a key frame every 30 frames).
const std::string h264 = "-f lavfi -i testsrc=size=64x48:rate=30 -frames:v 60 -c:v libx264 -pix_fmt yuv420p "
                         "-g 30 -keyint_min 30 -sc_threshold 0";

std::vector<uint8_t> pictureBytes(const Media::ImageBuffer& image) {
    const size_t rowBytes = size_t(image.width) * size_t(Media::ImageBuffer::bytesPerPixel(image.format));
    std::vector<uint8_t> bytes;
    for (int y = 0; y < image.height; ++y)
        bytes.insert(bytes.end(), image.row(y), image.row(y) + rowBytes);
    return bytes;
}

// Every frame of a file decoded in order by a reader of its own.
std::vector<std::vector<uint8_t>> sequentialDecode(InputService& service, const std::filesystem::path& path) {
    auto file = service.openFile(wide(path), 1);
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; file && k < file->frameCount; ++k)
        frames.push_back(pictureBytes(*file->readVideo(k)));
    return frames;
}

// Scrubbing: a seek forward within the group of pictures decodes on from the frame shown, one back to
// a key frame already passed decodes from that key frame; the file is never opened again, every
// picture equals the one an in-order decode gives, and only the picture shown is converted into rows
// (the ones passed on the way stay as the decoder made them).
TEST_F(MediaReaderTest, SeeksDecodeFromAPassedKeyFrameWithoutReopening) {
    auto path = files.make("h264.avi", h264);
    const auto sequential = sequentialDecode(service, path);
    ASSERT_EQ(sequential.size(), 60u);
    auto opened = service.getInputFile(wide(path), 1);
    ASSERT_TRUE(opened);
    auto& file = static_cast<AviFileInput&>(*opened);
    file.readVideo(3);
    ASSERT_GE(file.codecDelay, 0);
    struct Step {
        const char* what;
        int frame;
        int from; // the picture decoding restarts at, -1: goes on from the last one shown
    };
    const Step steps[] = {
        {"forward in the group", 20, -1},  {"next frame", 21, -1},        {"into the next group", 35, 30},
        {"forward in the group", 50, -1},  {"back to a passed key", 32, 30}, {"back two groups", 10, 0},
        {"on into a later group", 55, 30},
    };
    ::Test::SeekCounter counter;
    int shown = 3;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const uint64_t before = file.decodedFrames;
        const uint64_t convertedBefore = file.videoDecoder.convertedPictures;
        auto image = file.readVideo(step.frame);
        ASSERT_TRUE(image);
        EXPECT_TRUE(pictureBytes(*image) == sequential[size_t(step.frame)]) << "frame " << step.frame;
        EXPECT_EQ(file.videoDecoder.convertedPictures - convertedBefore, 1u) << "frame " << step.frame;
        const uint64_t expected = step.from < 0 ? uint64_t(step.frame - shown)
                                                : uint64_t(step.frame - step.from + 1 + file.codecDelay);
        EXPECT_EQ(file.decodedFrames - before, expected) << "frame " << step.frame;
        shown = step.frame;
    }
    EXPECT_EQ(counter.opens(), 0);
}

// A compressed movie's YUY2 pictures go from the codec straight into each frame's image (the
// decoder's output is never filled), and their bytes are those the conversion into the output gives,
// also where the image's rows are longer than the stream's (70 pixels: 160 against 140 bytes) and for a
// frame asked again without a new picture.
TEST_F(MediaReaderTest, CompressedFramesConvertStraightIntoTheirImages) {
    for (const std::string size : {"64x48", "70x50"}) {
        SCOPED_TRACE(size);
        auto path = files.make("h264-" + size + ".avi", "-f lavfi -i testsrc=size=" + size +
                                                            ":rate=30 -frames:v 40 -c:v libx264 -pix_fmt yuv420p -g 30");
        // Two readers of the file: one reads the frames, the other converts the same pictures into its
        // output, the way frames were read before.
        auto opened = service.openFile(wide(path), 1);
        auto other = service.openFile(wide(path), 1);
        ASSERT_TRUE(opened && other);
        auto& file = static_cast<AviFileInput&>(*opened);
        auto& twin = static_cast<AviFileInput&>(*other);
        ASSERT_EQ(file.format, 107u);
        const size_t rowBytes = size_t(file.width) * 2;
        for (const int frame : {0, 1, 2, 17, 17, 35, 5, 39, 39}) {
            auto image = file.readVideo(frame);
            ASSERT_TRUE(image) << "frame " << frame;
            EXPECT_EQ(file.videoDecoder.output.data, nullptr) << "frame " << frame << " went through the output";
            ASSERT_TRUE(twin.readVideo(frame));
            ASSERT_TRUE(twin.videoDecoder.convertKept());
            const uint32_t stride = twin.videoDecoder.outputFormat.sizeImage / uint32_t(twin.height);
            const auto* output = static_cast<const uint8_t*>(twin.videoDecoder.output.data);
            int differing = 0;
            for (int y = 0; y < file.height; ++y)
                differing += std::memcmp(image->row(y), output + size_t(y) * stride, rowBytes) != 0;
            EXPECT_EQ(differing, 0) << "rows of frame " << frame;
        }
    }
}

// A movie copied from MP4 into AVI keeps its H.264 stream in MP4's form, which the codec reads only
// with the parameter sets the format record carries behind its 40-byte header (biSize counts them
// in). Its chunks tick at twice the frame rate, every other one empty, and the codec holds frames
// back to reorder them: the first frames too show the source's colour (YUY2 of limited-range BT.601).
TEST_F(MediaReaderTest, MovieCopiedFromMp4DecodesWithTheCodecBytesOfItsFormat) {
    constexpr int red = 0x30, green = 0x60, blue = 0xC0;
    const auto mp4 = files.make("copied.mp4", "-f lavfi -i color=c=0x3060C0:s=64x48:rate=25 -f lavfi -i "
                                              "sine=frequency=440:sample_rate=44100 -t 1 -c:v libx264 "
                                              "-pix_fmt yuv420p -c:a aac");
    const auto avi = files / "copied.avi";
    ASSERT_TRUE(::Test::runFfmpeg("-i " + ::Test::quoted(mp4) + " -c:v copy -c:a pcm_s16le " + ::Test::quoted(avi)));
    const std::string bytes = ::Test::readFile(avi);
    const size_t strf = bytes.find("strf");
    ASSERT_NE(strf, std::string::npos);
    ASSERT_EQ(bytes.substr(strf + 24, 4), "avc1");
    ASSERT_GT(::Test::le32(bytes, strf + 8), 40u) << "the format record carries no codec bytes";

    auto file = service.openFile(wide(avi), 1);
    ASSERT_TRUE(file && file->hasVideo() && file->hasAudio());
    ASSERT_EQ(file->format, 107u);
    // One second; the copy ticks at twice the frame rate, every other chunk empty.
    EXPECT_EQ(int64_t(file->frameCount) * file->scale, int64_t(file->rate));
    const int y = int(std::lround(16 + (65.481 * red + 128.553 * green + 24.966 * blue) / 255));
    const int u = int(std::lround(128 + (-37.797 * red - 74.203 * green + 112.0 * blue) / 255));
    const int v = int(std::lround(128 + (112.0 * red - 93.786 * green - 18.214 * blue) / 255));
    for (const int frame : {0, 1, 25, file->frameCount - 1}) {
        std::shared_ptr<Media::ImageBuffer> image;
        ASSERT_NO_THROW(image = file->readVideo(frame)) << "frame " << frame;
        ASSERT_TRUE(image);
        int worst = 0;
        for (int row = 0; row < 48; ++row)
            for (int x = 0; x < 64; x += 2) {
                const uint8_t* p = image->row(row) + x * 2;
                const int want[4] = {y, u, y, v};
                for (int k = 0; k < 4; ++k)
                    worst = std::max(worst, std::abs(int(p[k]) - want[k]));
            }
        EXPECT_LE(worst, 3) << "frame " << frame;
    }
}

// The rows of a picture converted in bands on the codec's threads are the bytes of one call on the
// reader's thread: a full-HD movie, and sizes whose rows and chroma rows do not split evenly among the
// threads, read forward, again and backward by one reader converting alone and by two converting on 3
// and 4 threads. (Rows that end inside the scaler's vector step, as 70 pixels do, are converted in one
// call: CompressedFramesConvertStraightIntoTheirImages compares them at two pitches.)
TEST_F(MediaReaderTest, RowsConvertedOnThreadsEqualOneCall) {
    for (const std::string size : {"1920x1080", "64x48", "320x186"}) {
        SCOPED_TRACE(size);
        auto path = files.make("h264-bands-" + size + ".avi", "-f lavfi -i testsrc2=size=" + size +
                                                                   ":rate=30 -frames:v 12 -c:v libx264 -pix_fmt "
                                                                   "yuv420p -g 6");
        std::shared_ptr<Plugin::InputFile> readers[3];
        const unsigned threads[3] = {1, 3, 4};
        for (int r = 0; r < 3; ++r) {
            readers[r] = service.openFile(wide(path), 1);
            ASSERT_TRUE(readers[r]);
            auto& file = static_cast<AviFileInput&>(*readers[r]);
            ASSERT_EQ(file.format, 107u);
            ASSERT_TRUE(file.videoDecoder.codec);
            file.videoDecoder.codec->setConversionThreads(threads[r]);
            EXPECT_EQ(file.videoDecoder.codec->conversionThreads(), threads[r]);
        }
        for (const int frame : {0, 1, 2, 3, 7, 7, 11, 4, 9}) {
            const auto alone = pictureBytes(*readers[0]->readVideo(frame));
            for (int r = 1; r < 3; ++r) {
                const auto banded = pictureBytes(*readers[r]->readVideo(frame));
                ASSERT_EQ(banded.size(), alone.size());
                size_t differing = 0;
                for (size_t i = 0; i < alone.size(); ++i)
                    differing += banded[i] != alone[i];
                EXPECT_EQ(differing, 0u) << "frame " << frame << " on " << threads[r] << " threads";
            }
        }
    }
}

// A movie pre-loaded frame after frame is decoded ahead by the image cache's loader: the frames it
// gives equal an in-order decode byte for byte, the next frames are ready before they are asked for,
// and each frame is decoded once. A jump back reads nothing ahead.
TEST_F(MediaReaderTest, AMoviePlayedForwardIsReadAhead) {
    auto path = files.make("h264.avi", h264);
    const auto sequential = sequentialDecode(service, path);
    ASSERT_EQ(sequential.size(), 60u);
    const std::wstring name = wide(path);
    auto& file = static_cast<AviFileInput&>(*service.getInputFile(name, 1));
    Cache::ImageCache images(&service, nullptr);
    constexpr int Ahead = Cache::ImageCache::ReadAhead;
    auto at = [](int frame) { return frame / 30.0; };
    for (int k = 10; k < 40; ++k) {
        images.preLoadVideoFrame(name, 0, at(k));
        auto image = images.getVideoFrame(name, 0, at(k));
        ASSERT_TRUE(image) << k;
        ASSERT_TRUE(pictureBytes(*image) == sequential[size_t(k)]) << "frame " << k;
        if (k > 10) {
            images.cache.loaderThread().waitTask();
            for (int ahead = k + 1; ahead <= k + Ahead; ++ahead)
                EXPECT_TRUE(images.cache.find({name, ahead})) << "frame " << ahead << " not read ahead of " << k;
        }
    }
    images.cache.loaderThread().waitTask();
    // Frames 0 to 39 + Ahead, each once, after the codec's own delay.
    EXPECT_EQ(file.decodedFrames, uint64_t(40 + Ahead + file.codecDelay));

    images.preLoadVideoFrame(name, 0, at(5));
    images.cache.loaderThread().waitTask();
    EXPECT_TRUE(images.cache.find({name, 5}));
    EXPECT_FALSE(images.cache.find({name, 6}));
}

TEST_F(MediaReaderTest, FramesOfACodecThatReordersComeInDisplayOrder) {
    auto path = files.make("bframes.avi", video + " -c:v mpeg4 -g 12 -bf 2 -q:v 2");
    auto reference = files.decode(path, "-pix_fmt yuyv422 -f rawvideo");
    ASSERT_EQ(reference.size(), size_t(40) * 64 * 48 * 2);
    auto file = service.getInputFile(wide(path), 1);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->frameCount, 40);
    for (int frame : {0, 1, 2, 3, 13, 14, 39, 7, 38, 25, 26, 10, 11, 12, 24, 23}) {
        auto image = file->readVideo(frame);
        const uint8_t* ref = reference.data() + size_t(frame) * 64 * 48 * 2;
        int worst = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 128; ++x)
                worst = std::max(worst, std::abs(int(image->row(y)[x]) - int(ref[y * 128 + x])));
        EXPECT_LE(worst, 3) << "frame " << frame;
        if (worst > 3) {
            for (int k = 0; k < 40; ++k) {
                const uint8_t* r = reference.data() + size_t(k) * 64 * 48 * 2;
                int w = 0;
                for (int y = 0; y < 48; ++y)
                    for (int x = 0; x < 128; ++x)
                        w = std::max(w, std::abs(int(image->row(y)[x]) - int(r[y * 128 + x])));
                if (w <= 3)
                    ADD_FAILURE() << "frame " << frame << " looks like " << k;
            }
        }
    }
}

TEST_F(MediaReaderTest, AudioBlocksEqualTheCommandsDecode) {
    struct Case {
        const char* name;
        const char* codec;
        bool floatSamples;
        float tolerance;
    };
    const Case cases[] = {
        {"pcm.wav", "pcm_s16le", false, 0.0f},      {"float.wav", "pcm_f32le", true, 0.0f},
        {"adpcm.wav", "adpcm_ima_wav", false, 0.0f}, {"mp3.wav", "libmp3lame", false, 2.0f / 32768},
        {"pcm.avi", "pcm_s16le", false, 0.0f},      {"float.avi", "pcm_f32le", true, 0.0f},
        {"adpcm.avi", "adpcm_ima_wav", false, 0.0f}, {"mp3.avi", "libmp3lame", false, 2.0f / 32768},
        {"msadpcm.wav", "adpcm_ms", false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = files.make(c.name, sound + " -c:a " + c.codec);
        auto reference = files.decode(path, c.floatSamples ? "-f f32le -ac 2" : "-f s16le -ac 2");
        auto file = service.getInputFile(wide(path), 2);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->sampleRate, 44100);
        EXPECT_EQ(file->audioFormat, c.floatSamples ? 3 : 1);
        // In sequence, then (but for MP3, whose frames lean on earlier ones) one second out of order,
        // then a block after the data.
        bool mp3 = std::string(c.codec) == "libmp3lame";
        std::vector<int> order{0, 1, 2, 3};
        if (!mp3)
            order.push_back(1);
        for (int n : order) {
            auto block = file->readAudio(n);
            ASSERT_TRUE(block);
            expectBlockEquals(*block, reference, 44100, n, c.floatSamples, c.tolerance);
        }
        auto after = file->readAudio(9);
        for (int i = 0; i < after->getSamples(); i += 997)
            ASSERT_EQ(after->getChannel(0)[i], 0.0f);
        // A fresh file read out of order from the start equals the sequential read.
        if (mp3)
            continue;
        auto fresh = service.openFile(wide(path), 2);
        expectBlockEquals(*fresh->readAudio(2), reference, 44100, 2, c.floatSamples, c.tolerance);
    }
}

// The pieces of an AVI file of 4x2 BGR24 frames whose bytes are frame * 10 + i.
std::string frameBytes(int frame) {
    std::string data;
    for (int i = 0; i < 24; ++i)
        data.push_back(char(frame * 10 + i));
    return data;
}

// An OpenDML file: frames 0 and 1 in the first RIFF piece, frame 2 in an "AVIX" piece, each piece
// with its standard index named by the super index.
std::string openDmlFile(uint32_t claimedEntries) {
    auto hdrl = [&](uint64_t first, uint64_t second) {
        return ::Test::listChunk("hdrl", ::Test::chunk("avih", std::string(56, '\0')) +
                                             ::Test::listChunk("strl", ::Test::chunk("strh", streamHeader("vids", 3)) +
                                                                           ::Test::chunk("strf", bitmapHeader(4, 2)) +
                                                                           superIndex({first, second}, claimedEntries)) +
                                             ::Test::listChunk("odml", ::Test::chunk("dmlh", std::string(4, '\0'))));
    };
    uint64_t p = 12 + hdrl(0, 0).size(); // the first "movi" list
    std::string movi1 = ::Test::listChunk(
        "movi", ::Test::chunk("00db", frameBytes(0)) + ::Test::chunk("00db", frameBytes(1)) +
                    standardIndex(p, {{20, 24}, {52, 24 | 0x80000000u}}));
    uint64_t firstIndex = p + 76;
    std::string piece1Body = hdrl(0, 0) + movi1;
    uint64_t q = 8 + 4 + piece1Body.size();
    uint64_t secondIndex = q + 12 + 12 + 32;
    std::string piece1 = ::Test::riff("AVI ", hdrl(firstIndex, secondIndex) + movi1);
    std::string piece2 = ::Test::riff("AVIX", ::Test::listChunk("movi", ::Test::chunk("00db", frameBytes(2)) +
                                                                        standardIndex(q, {{32, 24}})));
    return piece1 + piece2;
}

TEST_F(MediaReaderTest, OpenDmlFileIsReadThroughItsStandardIndexes) {
    ::Test::TempDir dir("korvel-odml");
    for (uint32_t claimed : {2u, 1000000u}) {
        auto path = dir / ("odml" + std::to_string(claimed) + ".avi");
        ::Test::writeFile(path, openDmlFile(claimed));
        auto opened = service.openFile(wide(path), 1);
        auto& file = static_cast<AviFileInput&>(*opened);
        ASSERT_EQ(file.frameCount, 3);
        EXPECT_EQ(file.videoIndex[1].notKey, 1);
        for (int frame = 0; frame < 3; ++frame) {
            auto image = file.readVideo(frame);
            // Bottom-up storage: the first stored row is the bottom row.
            std::string bytes = frameBytes(frame);
            EXPECT_EQ(image->row(1)[0], uint8_t(bytes[0])) << frame;
            EXPECT_EQ(image->row(0)[5 * 0 + 4], uint8_t(bytes[12 + 3])) << frame;
            EXPECT_EQ(image->row(0)[3], 0) << frame;
        }
    }
}

// A plain AVI: a video stream of the given format and frames, an idx1 index of the given entries.
struct PlainAvi {
    std::string strh = streamHeader("vids", 2);
    std::string strf = bitmapHeader(4, 2);
    bool index = true;
    bool recList = false;
    uint32_t firstEntrySize = 24;
    uint32_t lastEntrySize = 24;

    std::string bytes() const {
        std::string frames = ::Test::chunk("00db", frameBytes(0)) + ::Test::chunk("00db", frameBytes(1));
        if (recList)
            frames = ::Test::listChunk("rec ", frames);
        std::string movi = ::Test::listChunk("movi", frames);
        std::string idx;
        uint32_t offset = 4;
        for (int i = 0; i < 2; ++i) {
            idx += "00db";
            putU32(idx, 0x10);
            putU32(idx, offset);
            putU32(idx, i == 1 ? lastEntrySize : firstEntrySize);
            offset += 32;
        }
        std::string body = ::Test::listChunk("hdrl", ::Test::chunk("avih", std::string(56, '\0')) +
                                                         ::Test::listChunk("strl", ::Test::chunk("strh", strh) +
                                                                                       ::Test::chunk("strf", strf))) +
                           movi + (index ? ::Test::chunk("idx1", idx) : "");
        return ::Test::riff("AVI ", body);
    }
};

TEST_F(MediaReaderTest, DamagedAviHeadersAreRefusedOrBounded) {
    ::Test::TempDir dir("korvel-avi");
    ::Test::LogCapture log;
    struct Case {
        const char* name;
        PlainAvi avi;
        int frames; // -1: refused
    };
    auto with = [](auto change) {
        PlainAvi avi;
        change(avi);
        return avi;
    };
    const Case cases[] = {
        {"plain", PlainAvi{}, 2},
        {"no index, frames in a rec list", with([](PlainAvi& a) { a.index = false; a.recList = true; }), -1},
        {"no index, scanned", with([](PlainAvi& a) { a.index = false; }), 2},
        {"300 frames declared", with([](PlainAvi& a) { a.strh = streamHeader("vids", 300); }), 2},
        {"width 0", with([](PlainAvi& a) { a.strf = bitmapHeader(0, 2); }), -1},
        {"height INT_MIN", with([](PlainAvi& a) { a.strf = bitmapHeader(4, INT_MIN); }), -1},
        {"width 20000", with([](PlainAvi& a) { a.strf = bitmapHeader(20000, 2); }), -1},
        {"format of 20 bytes", with([](PlainAvi& a) { a.strf = a.strf.substr(0, 20); }), -1},
        {"16 bits", with([](PlainAvi& a) { a.strf = bitmapHeader(4, 2, 16); }), -1},
        {"entry beyond the file", with([](PlainAvi& a) { a.lastEntrySize = 0x7FFFFFF0u; }), 2},
        {"unknown codec", with([](PlainAvi& a) { a.strf = bitmapHeader(4, 2); a.strf.replace(16, 4, "ZZZZ"); }), -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / ("case" + std::to_string(n++) + ".avi");
        ::Test::writeFile(path, c.avi.bytes());
        auto file = service.getInputFile(wide(path), 1);
        if (c.frames < 0) {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->frameCount, c.frames);
        for (int frame = 0; frame < c.frames; ++frame)
            EXPECT_EQ(file->readVideo(frame)->width, 4);
    }
    EXPECT_EQ(log.count("INFO", "Plugin::AviFileInput::FileParse::open", "invalid video frame num info."), 2);
    EXPECT_EQ(log.count("INFO", "Plugin::AviFileInput::FileParse::getVideoStreamHeader", "invalid stream format size."), 1);
}

// A compressed stream whose chunks are all empty (each "repeats the picture before") has no picture
// to repeat: a failed read, as for a chunk the decoder refuses, rather than a read of the decoder's
// empty output.
TEST_F(MediaReaderTest, CompressedStreamOfEmptyChunksFailsToRead) {
    ::Test::TempDir dir("korvel-avi-empty");
    PlainAvi avi;
    avi.strf = bitmapHeader(16, 8);
    avi.strf.replace(16, 4, "FMP4");
    avi.firstEntrySize = 0;
    avi.lastEntrySize = 0;
    ::Test::writeFile(dir / "empty.avi", avi.bytes());
    auto file = service.openFile(wide(dir / "empty.avi"), 1);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->frameCount, 2);
    for (int frame : {0, 1, 0})
        EXPECT_THROW(file->readVideo(frame), std::exception) << frame;
}

// A stored frame is read only from a chunk that holds it whole: a short chunk and a frame larger than
// the whole file are refused before a buffer of the frame's size is made.
TEST_F(MediaReaderTest, StoredFramesNeedChunksThatHoldThem) {
    ::Test::TempDir dir("korvel-avi-stored");
    auto open = [&](const char* name, const PlainAvi& avi) {
        ::Test::writeFile(dir / name, avi.bytes());
        return service.openFile(wide(dir / name), 1);
    };
    PlainAvi shortChunk;
    shortChunk.lastEntrySize = 23;
    auto file = open("short.avi", shortChunk);
    EXPECT_EQ(file->readVideo(0)->row(1)[4], uint8_t(frameBytes(0)[3]));
    EXPECT_THROW(file->readVideo(1), std::exception);

    // 16384 x 16384 stored RGB frames in a file of a few hundred bytes.
    PlainAvi huge;
    huge.strf = bitmapHeader(16384, 16384);
    ASSERT_LT(huge.bytes().size(), 400u);
    EXPECT_THROW(open("huge.avi", huge), std::exception);
}

TEST_F(MediaReaderTest, WaveHeadersDecideWhatOpens) {
    ::Test::TempDir dir("korvel-wav");
    ::Test::LogCapture log;
    std::string second16(8000 * 4, '\0');
    for (size_t i = 0; i < second16.size(); i += 2)
        second16[i] = char(i / 2 % 100);
    struct Case {
        const char* name;
        std::string bytes;
        int64_t samples; // -1: refused
    };
    const Case cases[] = {
        {"pcm16", waveFile(1, 2, 8000, 16, 4, 32000, second16 + "xy"), 8000},
        {"align and rate from the bits", waveFile(1, 2, 8000, 16, 0, 0, second16), 8000},
        {"fmt after data", waveFile(1, 2, 8000, 16, 4, 32000, second16, true), 8000},
        {"float", waveFile(3, 1, 8000, 32, 4, 32000, second16), 8000},
        {"8 bits", waveFile(1, 1, 8000, 8, 1, 8000, second16), -1},
        {"32-bit integers", waveFile(1, 1, 8000, 32, 4, 32000, second16), -1},
        {"no decoder for the tag", waveFile(0x1234, 2, 8000, 16, 4, 32000, second16), -1},
        {"no channels", waveFile(1, 0, 8000, 16, 4, 32000, second16), -1},
        {"not RIFF", "RIFX" + waveFile(1, 2, 8000, 16, 4, 32000, second16).substr(4), -1},
        {"short fmt", ::Test::riff("WAVE", ::Test::chunk("fmt ", "abcd") + ::Test::chunk("data", second16)), -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / ("case" + std::to_string(n++) + ".wav");
        ::Test::writeFile(path, c.bytes);
        auto file = service.getInputFile(wide(path), 2);
        if (c.samples < 0) {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->sampleCount, c.samples);
        auto block = file->readAudio(0);
        EXPECT_EQ(block->getSamples(), 8000);
        EXPECT_EQ(file->readAudio(1)->getChannel(0)[10], 0.0f);
    }
    // A stereo 16-bit second: sample 3 of the left channel is 6 / 32768.
    auto file = service.getInputFile(wide(dir / "case0.wav"), 2);
    EXPECT_FLOAT_EQ(file->readAudio(0)->getChannel(0)[3], 6.0f / 32768.0f);
    EXPECT_EQ(log.count("ERROR", "Exception", "invalid RIFF file."), 1);
    // Video of a WAV file is no supported kind at all.
    EXPECT_EQ(service.getInputFile(wide(dir / "case0.wav"), 1), nullptr);
}

} // namespace
