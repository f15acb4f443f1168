/*
 * Tests SoundFilePlayer. play starts a wave file and reports its frame count and path, and playing
 * ends by itself after the last frame. A new play or stop cuts short the sound that is playing. A
 * file that cannot be played fails with a matching errno and an error message, and nothing counts
 * as started. Sound files are 16-bit mono PCM at 8000 Hz written into a temporary directory, and
 * waitFor polls every 5 ms for up to 10 s.
 */
#include "platform/audio/sound_file_player.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wave_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// A mono tone of the given length at 8000 Hz.
std::string tone(int frames) {
    // A square wave of 8 samples at +4000 and 8 at -4000, a period of 16 samples, which is 500 Hz
    // at 8000 Hz.
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[size_t(i)] = int16_t((i % 16 < 8) ? 4000 : -4000);
    return ::Test::pcm16Wave(8000, 1, samples);
}

// Returns false once 10 s pass without the condition holding.
template <typename Condition> bool waitFor(Condition&& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(SoundFilePlayer, PlaysTheWholeFileOnceAndThenLetsTheDeviceGo) {
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "done.wav", tone(800)); // 0.1 s
    Platform::SoundFilePlayer player;
    ASSERT_TRUE(player.play((dir / "done.wav").string())) << player.error();
    // 800 frames at 8000 Hz, taken from the file.
    EXPECT_EQ(player.startedFrames(), 800u);
    EXPECT_EQ(player.startedPath(), (dir / "done.wav").string());
    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.framesPlayed(), 800u);
    EXPECT_EQ(player.startedCount(), 1u);
}

TEST(SoundFilePlayer, ANewSoundOrStopEndsTheOnePlaying) {
    ::Test::TempDir dir;
    ::Test::writeFile(dir / "long.wav", tone(8000 * 30));
    ::Test::writeFile(dir / "short.wav", tone(400));
    Platform::SoundFilePlayer player;
    ASSERT_TRUE(player.play((dir / "long.wav").string()));
    // Waiting for the first frames makes the second play interrupt a sound that is really playing.
    ASSERT_TRUE(waitFor([&] { return player.framesPlayed() > 0; }));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(player.play((dir / "short.wav").string()));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)); // not the 30 s
    EXPECT_EQ(player.startedFrames(), 400u);
    EXPECT_EQ(player.startedCount(), 2u);
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    ASSERT_TRUE(player.play((dir / "long.wav").string()));
    player.stop();
    EXPECT_FALSE(player.isPlaying());
    // 8000 x 30 = 240000 frames; fewer played shows stop cut the sound short.
    EXPECT_LT(player.framesPlayed(), 8000u * 30u);
}

TEST(SoundFilePlayer, AFileThatCannotBePlayedIsAnErrorWithItsCause) {
    ::Test::TempDir dir;
    using namespace std::string_literals;
    struct Case {
        const char* name;
        bool exists;
        std::string bytes;
        int code;
        uint64_t size = 0;  // extended (sparse, nothing written) to this many bytes
    };
    const Case cases[] = {
        {"missing.wav", false, "", ENOENT},
        {"text.wav", true, "just some text", EINVAL},
        {"avi.wav", true, "RIFF\x04\0\0\0AVI "s, EINVAL},
        {"cut.wav", true, tone(800).substr(0, 30), EINVAL},
        {"empty.wav", true, "", EINVAL},
        // A playable sound followed by more than an int of bytes: refused before it is read.
        {"long.wav", true, tone(800), EFBIG, (uint64_t(1) << 31) + 100},
    };
    Platform::SoundFilePlayer player;
    for (const Case& c : cases) {
        if (c.exists)
            ::Test::writeFile(dir / c.name, c.bytes);
        if (c.size)
            std::filesystem::resize_file(dir / c.name, c.size);
        // Cleared so a stale errno cannot match by chance.
        errno = 0;
        EXPECT_FALSE(player.play((dir / c.name).string())) << c.name;
        EXPECT_EQ(errno, c.code) << c.name;
        EXPECT_FALSE(player.error().empty()) << c.name;
        EXPECT_FALSE(player.isPlaying()) << c.name;
    }
    // None of the failed files counts as started.
    EXPECT_EQ(player.startedCount(), 0u);
}

} // namespace
