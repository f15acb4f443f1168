#include "media/xaudio2_service.h"
#include "platform/audio/audio_output.h"
#include "tests/mediafiles/log_capture.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// One buffer of interleaved float stereo holding `frames` sample frames of a constant.
std::unique_ptr<System::AlignedBuffer> makeBuffer(uint32_t frames, float value = 0.25f) {
    auto buffer = std::make_unique<System::AlignedBuffer>();
    buffer->allocMemory(frames * 8u);
    auto* samples = static_cast<float*>(buffer->data);
    for (uint32_t i = 0; i < frames * 2u; ++i)
        samples[i] = value;
    return buffer;
}

// Polls the condition until it holds or a generous time has passed.
template <typename Condition> bool waitFor(Condition&& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TEST(XAudio2Service, PlaysSubmittedBuffersAndReleasesThem) {
    ::Test::LogCapture log;
    Media::XAudio2Service service;
    service.createPlayer(48000);
    ASSERT_TRUE(service.hasPlayer());
    for (int i = 0; i < 3; ++i)
        service.submitBuffer(makeBuffer(2400));
    EXPECT_EQ(service.getQueueCount(), 3u);
    EXPECT_EQ(service.getQueuedBytes(), 3 * 2400 * 8);
    // Nothing plays before play: every buffer stays.
    service.releasePlayedBuffers();
    EXPECT_EQ(service.getQueueCount(), 3u);

    service.play();
    EXPECT_TRUE(service.isPlaying());
    EXPECT_EQ(log.count("INFO", "Media::XAudio2Service::play", "start audio player"), 1);
    ASSERT_TRUE(waitFor([&] {
        service.releasePlayedBuffers();
        return service.getQueueCount() == 0;
    }));
    EXPECT_EQ(service.getQueuedBytes(), 0);
    EXPECT_GE(service.getOutput()->samplesPlayed(), 3u * 2400u);
    service.stop();
    service.stop();
    EXPECT_EQ(log.count("INFO", "Media::XAudio2Service::stop", "stop audio player"), 1);
}

TEST(XAudio2Service, ReleasesOnlyWhatWasPlayed) {
    Media::XAudio2Service service;
    service.createPlayer(48000);
    ASSERT_TRUE(service.hasPlayer());
    service.submitBuffer(makeBuffer(100));
    service.submitBuffer(makeBuffer(200));
    service.submitBuffer(makeBuffer(48000 * 30)); // outlasts the test
    ASSERT_EQ(service.getQueuedBytes(), (100 + 200 + 48000 * 30) * 8);
    service.play();
    // Once the output holds only the third buffer, the two oldest are freed.
    ASSERT_TRUE(waitFor([&] { return service.getOutput()->buffersQueued() == 1; }));
    service.releasePlayedBuffers();
    EXPECT_EQ(service.getQueueCount(), 1u);
    EXPECT_EQ(service.getQueuedBytes(), 48000 * 30 * 8);
    service.stop();
    service.clearBuffer();
    EXPECT_EQ(service.getQueueCount(), 0u);
    EXPECT_EQ(service.getOutput()->buffersQueued(), 0u);
}

TEST(XAudio2Service, ABufferShorterThanAFrameKeepsTheOlderOnesAlive) {
    Media::XAudio2Service service;
    service.createPlayer(48000);
    ASSERT_TRUE(service.hasPlayer());
    service.submitBuffer(makeBuffer(48000 * 30)); // outlasts the test
    auto empty = std::make_unique<System::AlignedBuffer>();
    service.submitBuffer(std::move(empty));
    auto partial = std::make_unique<System::AlignedBuffer>();
    partial->allocMemory(4); // half a frame
    service.submitBuffer(std::move(partial));
    // The output still holds the first buffer: it must not be freed, nothing has played yet.
    service.releasePlayedBuffers();
    EXPECT_EQ(service.getQueueCount(), 3u);
    EXPECT_EQ(service.getOutput()->buffersQueued(), 3u);
    EXPECT_EQ(service.getQueuedBytes(), 48000 * 30 * 8 + 4);
    service.clearBuffer();
}

TEST(XAudio2Service, RateChangesKeepTheQueue) {
    Media::XAudio2Service service;
    service.createPlayer(48000);
    ASSERT_TRUE(service.hasPlayer());
    const Platform::AudioOutput* output = service.getOutput();
    service.submitBuffer(makeBuffer(480));
    service.createPlayer(48000);
    EXPECT_EQ(service.getOutput(), output);
    EXPECT_EQ(service.getQueueCount(), 1u);
    service.createPlayer(44100);
    EXPECT_EQ(service.getSampleRate(), 44100);
    EXPECT_EQ(output->getSampleRate(), 44100);
    EXPECT_EQ(service.getQueueCount(), 1u);
    EXPECT_EQ(output->buffersQueued(), 1u);
    service.clearBuffer();
    EXPECT_EQ(service.getQueueCount(), 0u);
    EXPECT_EQ(output->buffersQueued(), 0u);
}

TEST(XAudio2Service, VolumeIsClampedToTheRange) {
    Media::XAudio2Service service;
    service.setVolume(50); // no output yet: nothing happens
    service.createPlayer(48000);
    ASSERT_TRUE(service.hasPlayer());
    const struct {
        int32_t in;
        float out;
    } cases[] = {{150, 1.0f}, {-5, 0.0f}, {50, 0.5f}, {100, 1.0f}};
    for (const auto& c : cases) {
        service.setVolume(c.in);
        EXPECT_EQ(service.getOutput()->getVolume(), c.out) << c.in;
    }
}

TEST(XAudio2Service, WithoutAnOutputPlaybackIsSilent) {
    ::Test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    ::Test::LogCapture log;
    Media::XAudio2Service service;
    service.createPlayer(48000);
    service.createPlayer(48000);
    EXPECT_EQ(log.count("WARN", "Media::XAudio2Service::createPlayer", "audio player initialize failed."), 2);
    EXPECT_EQ(
        log.count("ERROR", "Exception", "XAudio2Create() failed in Media::XAudio2Service::initialize()"), 2);
    EXPECT_FALSE(service.hasPlayer());
    service.submitBuffer(makeBuffer(480));
    EXPECT_EQ(service.getQueueCount(), 0u);
    service.play();
    service.setVolume(10);
    service.releasePlayedBuffers();
    service.clearBuffer();
    EXPECT_FALSE(service.isPlaying());
    EXPECT_EQ(log.count("INFO", "Media::XAudio2Service::play", "start audio player"), 0);
    // Kept buffers count in the queue even without output.
    service.pushBuffer(makeBuffer(10));
    EXPECT_EQ(service.getQueuedBytes(), 80);
}

TEST(AudioOutput, DropsQueuedBuffersOnFlush) {
    Platform::AudioOutput output;
    ASSERT_EQ(output.initialize(), 0);
    ASSERT_EQ(output.createMaster(), 0);
    EXPECT_NE(output.submit(nullptr, 0), 0); // no source voice yet
    ASSERT_EQ(output.createSource(22050), 0);
    // Ten seconds: far more than plays before the flush below.
    std::vector<float> samples(2 * 220500, 0.5f);
    ASSERT_EQ(output.submit(samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float))), 0);
    // Less than one frame: nothing to play, but it counts as queued until the output reaches it.
    ASSERT_EQ(output.submit(samples.data(), 7), 0);
    EXPECT_EQ(output.buffersQueued(), 2u);
    ASSERT_EQ(output.start(), 0);
    ASSERT_TRUE(waitFor([&] { return output.samplesPlayed() > 0; }));
    ASSERT_EQ(output.flush(), 0);
    EXPECT_EQ(output.buffersQueued(), 0u);
    uint64_t played = output.samplesPlayed();
    EXPECT_LT(played, 220500u);
    // The flushed samples may be freed now; what follows plays on from the next buffer.
    samples.assign(2 * 100, 0.25f);
    ASSERT_EQ(output.submit(samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float))), 0);
    ASSERT_TRUE(waitFor([&] { return output.buffersQueued() == 0; }));
    EXPECT_EQ(output.samplesPlayed(), played + 100u);
}
