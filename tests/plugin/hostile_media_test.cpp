// The AVI and WAV readers against files made to cost more than their size: indexes named twice,
// chunks by the million, stream headers whose numbers overflow, and wave headers that contradict
// their data. Memory and work stay proportional to the file, and the numbers read stay true.

#include "core/text.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "plugin/avi_file_reader.h"
#include "plugin/input_service.h"
#include "tests/mediafiles/log_capture.h"
#include "tests/mediafiles/media_fixtures.h"
#include "tests/plugin/plugin_fixture.h"
#include "tests/plugin/riff_bytes.h"
#include "tests/support/seek_counter.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Plugin::AviFileInput;
using ::Test::chunk;
using ::Test::listChunk;
using ::Test::putU16;
using ::Test::putU32;
using ::Test::riff;

constexpr const char* ParseTag = "Plugin::AviFileInput::FileParse::open";
constexpr const char* WaveTag = "Plugin::WaveFileReader::WavFileInput::FileParse::open";

using TestText::wide;

// The 24 bytes of stored 4x2 BGR frame k: all bytes 'a' + k.
std::string frame(int k) { return std::string(24, char('a' + k)); }

std::string videoList(uint32_t declaredFrames, const std::string& more = "") {
    return listChunk("strl", chunk("strh", ::Test::streamHeader("vids", declaredFrames)) +
                                 chunk("strf", ::Test::bitmapHeader(4, 2)) + more);
}

std::string hdrl(const std::string& streams, bool openDml) {
    return listChunk("hdrl", chunk("avih", std::string(56, '\0')) + streams +
                                 (openDml ? listChunk("odml", chunk("dmlh", std::string(4, '\0'))) : ""));
}

class HostileMediaTest : public ::testing::Test {
protected:
    std::shared_ptr<Plugin::InputFile> open(const std::string& name, const std::string& bytes, int32_t kind) {
        auto path = dir / name;
        ::Test::writeFile(path, bytes);
        try {
            return service.openFile(wide(path), kind);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    ::Test::PluginEnvironment environment;
    Plugin::InputService service;
    ::Test::TempDir dir{"korvel-hostile"};
};

// An OpenDML file of one RIFF piece: two stored frames in "movi", then standard index chunks whose
// entries point at the frames in turn; the super index names chunks by number, shifted by some bytes.
struct OpenDmlAvi {
    uint32_t declaredFrames;
    std::vector<uint32_t> indexEntries;
    std::vector<std::pair<size_t, uint32_t>> named; // chunk number, bytes added to its position

    std::string bytes() const {
        auto header = [&](const std::vector<uint64_t>& positions) {
            return hdrl(videoList(declaredFrames, ::Test::superIndex(positions, uint32_t(positions.size()))), true);
        };
        const uint64_t movi = 12 + header(std::vector<uint64_t>(named.size())).size() + 8; // its list type
        std::string frames = chunk("00db", frame(0)) + chunk("00db", frame(1));
        std::string indexes;
        std::vector<uint64_t> at;
        for (uint32_t count : indexEntries) {
            std::vector<std::pair<uint32_t, uint32_t>> entries;
            for (uint32_t i = 0; i < count; ++i)
                entries.emplace_back(12 + 32 * (i % 2), 24);
            at.push_back(movi + 4 + frames.size() + indexes.size());
            indexes += ::Test::standardIndex(movi, entries);
        }
        std::vector<uint64_t> positions;
        for (auto [number, shift] : named)
            positions.push_back(at[number] + shift);
        return riff("AVI ", header(positions) + listChunk("movi", frames + indexes));
    }
};

TEST_F(HostileMediaTest, OpenDmlIndexesAreReadOnceAndWithinTheFrames) {
    ::Test::LogCapture log;
    struct Case {
        const char* name;
        OpenDmlAvi avi;
        int frames; // -1: refused
    };
    const Case cases[] = {
        {"one index", {2, {2}, {{0, 0}}}, 2},
        {"two indexes side by side", {3, {2, 1}, {{0, 0}, {1, 0}}}, 3},
        {"the same index named twice", {4, {2}, {{0, 0}, {0, 0}}}, -1},
        {"an index inside another", {8, {4, 1}, {{0, 0}, {0, 40}}}, -1},
        {"entries past the declared frames", {3, {2, 3000}, {{0, 0}, {1, 0}}}, 3},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = open("odml" + std::to_string(n++) + ".avi", c.avi.bytes(), 1);
        if (c.frames < 0) {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->frameCount, c.frames);
        EXPECT_EQ(static_cast<AviFileInput&>(*file).videoIndex.size(), size_t(c.frames));
        for (int k = 0; k < c.frames; ++k)
            EXPECT_EQ(file->readVideo(k)->row(0)[4], uint8_t('a' + k % 2)) << k;
    }
    EXPECT_EQ(log.count("ERROR", "Exception", "index chunks overlap."), 2);
    EXPECT_EQ(log.count("INFO", ParseTag, "index entries beyond the stream length are left out."), 1);
}

// Without an index the "movi" chunks are walked; their headers are read a window at a time, so tens of
// thousands of small chunks cost a handful of seeks, and headers across a window's edge read whole.
TEST_F(HostileMediaTest, MoviScanReadsChunkHeadersInWindows) {
    std::string junk;
    for (int i = 0; i < 6553; ++i)
        junk += chunk("JUNK", "x"); // 10 bytes with the pad: a header lies across the first window's edge
    std::string more;
    for (int i = 0; i < 20000; ++i)
        more += chunk("JUNK", "");
    std::string movi = listChunk("movi", chunk("00db", frame(0)) + junk + chunk("00dc", frame(1)) + more +
                                             chunk("00db", frame(2)));
    std::string bytes = riff("AVI ", hdrl(videoList(3), false) + movi);
    std::shared_ptr<Plugin::InputFile> file;
    long seeks = 0;
    {
        ::Test::SeekCounter counter;
        file = open("scanned.avi", bytes, 1);
        seeks = counter.seeks();
    }
    ASSERT_TRUE(file);
    EXPECT_LT(seeks, 100);
    auto& avi = static_cast<AviFileInput&>(*file);
    ASSERT_EQ(avi.frameCount, 3);
    EXPECT_EQ(avi.videoIndex[1].notKey, 1);
    EXPECT_EQ(avi.videoIndex[2].notKey, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(file->readVideo(k)->row(1)[0], uint8_t('a' + k)) << k;
}

// An AVI of one stored frame and an audio stream whose header says the rest.
std::string aviWithAudio(const std::string& audioHeader, const std::string& audioFormat) {
    std::string streams = videoList(1) + listChunk("strl", chunk("strh", audioHeader) + chunk("strf", audioFormat));
    std::string movi = listChunk("movi", chunk("00db", frame(0)) + chunk("01wb", std::string(4000, '\x10')));
    return riff("AVI ", hdrl(streams, false) + movi);
}

TEST_F(HostileMediaTest, AudioSampleCountsAreExactOrTheStreamIsRefused) {
    ::Test::LogCapture log;
    const std::string pcm = ::Test::waveFormat(1, 2, 8000, 16, 4, 32000);
    // Variable-size frames of a compressed stream: each entry scale / rate seconds.
    const std::string mp3 = ::Test::waveFormat(0x55, 2, 8000, 0, 1, 4000);
    struct Case {
        const char* name;
        std::string audioHeader;
        const std::string& format;
        int64_t samples; // -1: the stream is refused
    };
    const Case cases[] = {
        {"length in samples", ::Test::streamHeader("auds", 8000, 4, 1, 8000), pcm, 8000},
        {"length in blocks of scale / rate seconds", ::Test::streamHeader("auds", 1000, 4, 3, 1000), pcm, 24000},
        {"beyond a 64-bit count", ::Test::streamHeader("auds", 0xFFFFFFFFu, 4, 0xFFFFFFFFu, 1), pcm, -1},
        {"entries of 2^32 samples", ::Test::streamHeader("auds", 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 1), mp3, -1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = open("audio" + std::to_string(n++) + ".avi", aviWithAudio(c.audioHeader, c.format), 1);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->hasAudio(), c.samples >= 0);
        if (c.samples >= 0) {
            EXPECT_EQ(file->sampleCount, c.samples);
        }
    }
    EXPECT_EQ(log.count("WARN", ParseTag, "audio stream 01 is longer than the reader takes"), 2);
}

// IMA ADPCM, mono: blocks of align bytes that decode to (align - 4) * 2 + 1 samples each (at 8000 Hz
// blocks of 256 bytes: 505 samples).
std::string imaWave(uint32_t avg, size_t dataBytes, const std::string& more, uint32_t rate = 8000,
                    uint16_t align = 256) {
    std::string extra;
    putU16(extra, 2);
    putU16(extra, uint16_t((align - 4) * 2 + 1));
    return ::Test::waveFile(0x11, 1, rate, 4, align, avg, std::string(dataBytes, '\0'), false, extra, more);
}

std::string fact(uint32_t samples) {
    std::string count;
    putU32(count, samples);
    return chunk("fact", count);
}

// 1.5 seconds at 8000 Hz, stereo: the left sample of frame k is k / 32768, the right one -k / 32768.
std::string stereoPcm(int bytesPerSample) {
    std::string data;
    for (int k = 0; k < 12000; ++k)
        for (int value : {k, -k}) {
            uint32_t v = uint32_t(value) << (8 * (bytesPerSample - 2));
            for (int b = 0; b < bytesPerSample; ++b)
                data.push_back(char(v >> (8 * b)));
        }
    return data;
}

TEST_F(HostileMediaTest, WaveHeaderValuesAreCheckedAgainstTheData) {
    ::Test::LogCapture log;
    struct Case {
        const char* name;
        std::string bytes;
        int64_t samples;       // -1: refused
        const char* warning; // a fragment of the WARN line, or null
        bool readBack = false; // 1.5 seconds of stereoPcm
    };
    const Case cases[] = {
        {"fact count beyond 64 blocks", imaWave(4055, 16384, fact(0xFFFFFFFFu)), 64 * 505, "fact sample count 4294967295"},
        {"fact count within the blocks", imaWave(4055, 16384, fact(32000)), 32000, nullptr},
        {"no fact: the byte rate times the data", imaWave(4100, 1024, ""), 1024 * 8000 / 4100, nullptr},
        {"no fact, a byte rate of 1: the blocks, the last one part-filled", imaWave(1, 1000, ""), 4 * 505, nullptr},
        // 200 blocks of 1024 bytes at 48 kHz and 24082 bytes a second: the data's bytes times the rate
        // is past 32 bits (9,830,400,000), and the blocks hold 200 * 2041 samples, fewer than the rate
        // gives (408,205).
        {"no fact, 200 KB at 48 kHz: the count needs more than 32 bits", imaWave(24082, 200 * 1024, "", 48000, 1024),
         200 * 2041, nullptr},
        // Four bits of one channel make no whole byte a second to take a rate from.
        {"no fact and no byte rate", imaWave(0, 1024, ""), -1, nullptr},
        {"24-bit stereo of block align 1", ::Test::waveFile(1, 2, 8000, 24, 1, 48000, stereoPcm(3)), 12000,
         "block align 1 and byte rate 48000", true},
        {"16-bit stereo of byte rate 1", ::Test::waveFile(1, 2, 8000, 16, 4, 1, stereoPcm(2)), 12000,
         "block align 4 and byte rate 1", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = open("case" + std::to_string(n++) + ".wav", c.bytes, 2);
        if (c.samples < 0) {
            EXPECT_EQ(file, nullptr);
            continue;
        }
        ASSERT_TRUE(file);
        EXPECT_EQ(file->sampleCount, c.samples);
        if (c.warning) {
            EXPECT_EQ(log.count("WARN", WaveTag, c.warning), 1);
        }
        if (c.readBack) {
            // The second second begins at frame 8000, and half of it is silence.
            auto block = file->readAudio(1);
            EXPECT_FLOAT_EQ(block->getChannel(0)[5], 8005.0f / 32768.0f);
            EXPECT_FLOAT_EQ(block->getChannel(1)[3999], -11999.0f / 32768.0f);
            EXPECT_EQ(block->getChannel(0)[4000], 0.0f);
        }
    }
    EXPECT_EQ(log.count("WARN", WaveTag, "do not match"), 2);
}

} // namespace
