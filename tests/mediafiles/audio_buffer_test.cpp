/*
 * Tests Media::AudioBuffer, which holds one float plane per channel, and the classes built around
 * it. AudioBlockBuffer turns a stored PCM or float block into such planes, and convertTo writes
 * the planes back out as interleaved PCM 16 or float. copyFrom, mix, clear, clone, getFourier and
 * getSpectrum work on the planes in place, and WaveformBuffer reduces a buffer to byte pairs of
 * minimum and maximum. makeBuffer fills each plane with one constant, makeBlock copies raw bytes
 * into a tagged block, and each test's expected numbers are worked from those inputs.
 */
#include "media/audio_buffer.h"
#include "tests/mediafiles/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace {

// Allocates the frames and writes leftValue into plane 0; rightValue goes into plane 1 only when
// there are two channels, so a mono buffer ignores it.
std::unique_ptr<Media::AudioBuffer> makeBuffer(int32_t samples, int32_t channels, float leftValue, float rightValue) {
    auto buffer = std::make_unique<Media::AudioBuffer>();
    buffer->allocate(samples, channels);
    for (int32_t i = 0; i < samples; ++i) {
        buffer->getChannel(0)[i] = leftValue;
        if (channels == 2)
            buffer->getChannel(1)[i] = rightValue;
    }
    return buffer;
}

// Builds a stored block with the given format tag, bit depth and channel count, whose data is an
// exact copy of bytes; for an empty vector the copy is skipped, so the empty vector's data() is
// never read.
std::unique_ptr<Media::AudioBlockData> makeBlock(int32_t tag, int32_t bits, int32_t channels,
                                                const std::vector<uint8_t>& bytes) {
    auto result = std::make_unique<Media::AudioBlockData>();
    Media::AudioBlockData& block = *result;
    block.formatTag = tag;
    block.bitsPerSample = bits;
    block.channels = channels;
    block.data.allocMemory(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty())
        std::memcpy(block.data.data, bytes.data(), bytes.size());
    return result;
}

} // namespace

// Ten stereo samples take 40 bytes per plane, rounded up to a capacity of 64, while eight mono
// samples fill exactly 32; planes start on a 32-byte boundary, and on mono, where right has no
// data, getChannel(1) hands back the left plane.
TEST(AudioBuffer, AllocatePadsPlanesToWholeVectors) {
    Media::AudioBuffer stereo;
    stereo.allocate(10, 2);
    EXPECT_EQ(stereo.left.capacity, 64u);
    EXPECT_EQ(stereo.left.size, 40u);
    EXPECT_EQ(stereo.right.size, 40u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stereo.left.data) % 32, 0u);
    EXPECT_NE(stereo.getChannel(1), stereo.getChannel(0));

    Media::AudioBuffer mono;
    mono.allocate(8, 1);
    EXPECT_EQ(mono.left.capacity, 32u);
    EXPECT_EQ(mono.right.data, nullptr);
    EXPECT_EQ(mono.getChannel(1), mono.getChannel(0));
}

TEST(AudioBlockBuffer, ConvertsStoredLayouts) {
    // Stereo PCM 16: 0x7FFF, 0x8000.
    Media::AudioBlockBuffer pcm16(*makeBlock(1, 16, 2, {0xFF, 0x7F, 0x00, 0x80}));
    // Two channels of 16 bits make four bytes one frame; 32767 divided by 32768 gives just under
    // 1, and -32768 gives exactly -1.
    ASSERT_EQ(pcm16.samples, 1);
    EXPECT_FLOAT_EQ(pcm16.getChannel(0)[0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(pcm16.getChannel(1)[0], -1.0f);

    // Mono PCM 24 becomes stereo with equal channels: 00 00 80 is -1, 00 00 40 is 0.5.
    Media::AudioBlockBuffer pcm24(*makeBlock(1, 24, 1, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40}));
    // 0x800000 is -8388608 and 0x400000 is 4194304, so dividing by 8388608 yields -1 and 0.5; six
    // bytes at three per sample make two frames, each written to both channels.
    ASSERT_EQ(pcm24.channels, 2);
    ASSERT_EQ(pcm24.samples, 2);
    EXPECT_FLOAT_EQ(pcm24.getChannel(0)[0], -1.0f);
    EXPECT_FLOAT_EQ(pcm24.getChannel(1)[0], -1.0f);
    EXPECT_FLOAT_EQ(pcm24.getChannel(0)[1], 0.5f);

    // Stereo float is de-interleaved; a trailing partial frame is dropped.
    float values[3] = {0.25f, -0.75f, 0.5f};
    std::vector<uint8_t> bytes(sizeof(values));
    std::memcpy(bytes.data(), values, sizeof(values));
    Media::AudioBlockBuffer stereoFloat(*makeBlock(3, 32, 2, bytes));
    // Three floats over two channels make one whole frame (3 / 2 = 1), leaving the third value 0.5
    // unread.
    ASSERT_EQ(stereoFloat.samples, 1);
    EXPECT_EQ(stereoFloat.getChannel(0)[0], 0.25f);
    EXPECT_EQ(stereoFloat.getChannel(1)[0], -0.75f);

    // Mono float is not widened the way mono PCM 24 is: channels stays 1, all three floats become
    // samples, and getChannel(1) reads the one plane, so index 2 holds 0.5.
    Media::AudioBlockBuffer monoFloat(*makeBlock(3, 32, 1, bytes));
    EXPECT_EQ(monoFloat.channels, 1);
    ASSERT_EQ(monoFloat.samples, 3);
    EXPECT_EQ(monoFloat.getChannel(1)[2], 0.5f);
}

// An 8-bit PCM block has no conversion: the buffer keeps the block's channel count but holds no
// samples, and exactly one warning names format, bit depth and channel count.
TEST(AudioBlockBuffer, UnknownLayoutWarnsAndIsEmpty) {
    ::Test::LogCapture log;
    Media::AudioBlockBuffer buffer(*makeBlock(1, 8, 2, {1, 2, 3, 4}));
    EXPECT_EQ(buffer.samples, 0);
    EXPECT_EQ(buffer.channels, 2);
    EXPECT_EQ(log.count("WARN", "Media::AudioBlockBuffer::AudioBlockBuffer",
                        "can not convert audio data. format=1 bit=8 channel=2"),
              1);
}

TEST(AudioBuffer, ConvertsToPcm16WithRoundingAndSaturation) {
    // Right channel gets the negated input.
    const struct {
        float in;
        int16_t out, negated;
    } cases[] = {{1.0f, 32767, -32768},     {-1.0f, -32768, 32767},  {0.5f, 16384, -16384},
                 {1.5f, 32767, -32768},     {-2.0f, -32768, 32767},  {1.0f / 65536.0f, 0, 0},
                 {3.0f / 65536.0f, 2, -2},  {5.0f / 65536.0f, 2, -2},
                 // Float files may hold anything: no number is silence, infinity saturates.
                 {std::numeric_limits<float>::quiet_NaN(), 0, 0},
                 {std::numeric_limits<float>::infinity(), 32767, -32768}};
    // One frame per case; both planes are overwritten below, with the input on the left and its
    // negation on the right.
    auto buffer = makeBuffer(std::size(cases), 2, 0.0f, 0.0f);
    for (size_t i = 0; i < std::size(cases); ++i) {
        buffer->getChannel(0)[i] = cases[i].in;
        buffer->getChannel(1)[i] = -cases[i].in;
    }
    Media::RawAudioBuffer out;
    out.formatTag = 1;
    out.bitsPerSample = 16;
    out.channels = 2;
    // Four bytes per frame is exactly two 16-bit channels; a blockAlign below that is refused (see
    // UnsupportedOutputThrows).
    out.blockAlign = 4;
    buffer->convertTo(out);
    // Ten cases give ten frames and 10 × 4 = 40 bytes of data, in a capacity that is a whole
    // multiple of 64.
    ASSERT_EQ(out.samples, static_cast<int32_t>(std::size(cases)));
    EXPECT_EQ(out.data.size, std::size(cases) * 4);
    EXPECT_EQ(out.data.capacity % 64, 0u);
    // Output is interleaved: frame i has its left sample at index 2i and its right sample at 2i +
    // 1.
    const auto* pcm = static_cast<const int16_t*>(out.data.data);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(pcm[i * 2], cases[i].out) << cases[i].in;
        EXPECT_EQ(pcm[i * 2 + 1], cases[i].negated) << -cases[i].in;
    }
}

TEST(AudioBuffer, ConvertsToFloatOutputs) {
    // Three frames of interleaved float: index 2i is left (0.25) and 2i + 1 is right (0.5), so
    // index 5 is the right sample of the last frame.
    auto stereo = makeBuffer(3, 2, 0.25f, 0.5f);
    Media::RawAudioBuffer interleaved;
    interleaved.formatTag = 3;
    interleaved.bitsPerSample = 32;
    interleaved.channels = 2;
    interleaved.blockAlign = 8;
    stereo->convertTo(interleaved);
    const auto* f = static_cast<const float*>(interleaved.data.data);
    EXPECT_EQ(f[0], 0.25f);
    EXPECT_EQ(f[1], 0.5f);
    EXPECT_EQ(f[5], 0.5f);

    // Mono float from a stereo source sums the planes rather than averaging them: 0.25 + 0.5 gives
    // 0.75, not 0.375.
    Media::RawAudioBuffer mono;
    mono.formatTag = 3;
    mono.bitsPerSample = 32;
    mono.channels = 1;
    mono.blockAlign = 4;
    stereo->convertTo(mono);
    EXPECT_EQ(static_cast<const float*>(mono.data.data)[2], 0.75f); // L + R

    // A mono source is its one plane, not that plane twice.
    auto single = makeBuffer(3, 1, 0.25f, 0.0f);
    single->convertTo(mono);
    EXPECT_EQ(static_cast<const float*>(mono.data.data)[0], 0.25f);
}

// Each case is an output the buffer refuses: 24-bit PCM, mono PCM 16, 64-bit float, and stereo PCM
// 16 whose blockAlign of 2 is below the 4 bytes a frame needs. The message carries tag, bit depth
// and channel count, but not blockAlign.
TEST(AudioBuffer, UnsupportedOutputThrows) {
    auto buffer = makeBuffer(4, 2, 0.0f, 0.0f);
    const struct {
        int32_t tag, bits, channels, blockAlign;
    } cases[] = {{1, 24, 2, 6}, {1, 16, 1, 2}, {3, 64, 2, 16}, {1, 16, 2, 2} /* block too small */};
    for (const auto& c : cases) {
        Media::RawAudioBuffer out;
        out.formatTag = c.tag;
        out.bitsPerSample = c.bits;
        out.channels = c.channels;
        out.blockAlign = c.blockAlign;
        try {
            buffer->convertTo(out);
            // Reached only when convertTo returns normally, which counts as a failure for that
            // case.
            ADD_FAILURE() << "no exception for " << c.tag << "/" << c.bits << "/" << c.channels;
        } catch (const std::exception& e) {
            std::string expected = "audio format not supported.\n\n[Note]\nformat = " + std::to_string(c.tag) +
                                   ", bit = " + std::to_string(c.bits) + ", ch = " + std::to_string(c.channels) +
                                   "\n\n[Place]\nMedia::AudioBuffer::convertTo()";
            EXPECT_EQ(e.what(), expected);
        }
    }
}

// The expectations fit copyFrom(destinationStart, source, sourceStart, sourceEnd) returning the
// destination position after the copy. Source range 10..60 is 50 samples, but only 20 fit behind
// 100 in 120, giving 120. Range 60..60 copies nothing, giving 5, and 190..400 is cut to the 10
// samples the source holds, giving 10.
TEST(AudioBuffer, CopyFromStopsAtTheEnd) {
    auto destination = makeBuffer(120, 2, 0.0f, 0.0f);
    auto source = makeBuffer(200, 2, 0.5f, -0.5f);
    EXPECT_EQ(destination->copyFrom(100, *source, 10, 60), 120u);
    EXPECT_EQ(destination->getChannel(0)[99], 0.0f);
    EXPECT_EQ(destination->getChannel(0)[100], 0.5f);
    EXPECT_EQ(destination->getChannel(1)[119], -0.5f);
    EXPECT_EQ(destination->copyFrom(5, *source, 60, 60), 5u);
    // Never reads behind the source.
    EXPECT_EQ(destination->copyFrom(0, *source, 190, 400), 10u);
}

// Source left times the first gain is added to destination left, and source right times the second
// gain to destination right, over the first min(16, 10) samples. That gives 0.125 + 0.5 × 0.5 =
// 0.375 and 0.25 + 1.0 × -1.0 = -0.75, while samples 10 to 15 keep their values.
TEST(AudioBuffer, MixAddsOnlyTheSharedRange) {
    auto destination = makeBuffer(16, 2, 0.125f, 0.25f);
    auto source = makeBuffer(10, 2, 0.5f, 1.0f);
    destination->mix(*source, 0.5f, -1.0f);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(destination->getChannel(0)[i], i < 10 ? 0.375f : 0.125f) << i;
        EXPECT_EQ(destination->getChannel(1)[i], i < 10 ? -0.75f : 0.25f) << i;
    }
    // On a mono destination both products land on its one plane.
    auto mono = makeBuffer(4, 1, 0.0f, 0.0f);
    // 0.5 × 0.5 + 1.0 × 0.25 = 0.5, summed onto the single plane.
    mono->mix(*source, 0.5f, 0.25f);
    EXPECT_EQ(mono->getChannel(0)[0], 0.5f);
}

// The clone is taken before any clearing and still reads 1 and -1 afterwards, so it owns separate
// planes. clearFrom(15) zeroes from index 15 on, and clearFrom(25), past the 20 samples, only has
// to return.
TEST(AudioBuffer, ClearCloneAndClearFrom) {
    auto buffer = makeBuffer(20, 2, 1.0f, -1.0f);
    auto copy = buffer->clone();
    buffer->clearFrom(15);
    EXPECT_EQ(buffer->getChannel(0)[14], 1.0f);
    EXPECT_EQ(buffer->getChannel(1)[15], 0.0f);
    buffer->clearFrom(25);
    buffer->clear();
    EXPECT_EQ(buffer->getChannel(0)[0], 0.0f);
    ASSERT_EQ(copy->samples, 20);
    EXPECT_EQ(copy->getChannel(0)[19], 1.0f);
    EXPECT_EQ(copy->getChannel(1)[19], -1.0f);
}

// getFourier returns 1024 magnitudes from a 2048-sample window of the L + R mix, scaled by 48 and
// clamped to 32767.
TEST(AudioBuffer, FourierOfConstantsAndTones) {
    // Constant 0.1 over 2048 samples: bin 0 holds 0.1 * 2048, times 48.
    auto mono = makeBuffer(2048, 1, 0.1f, 0.0f);
    auto values = mono->getFourier();
    ASSERT_EQ(values.size(), 1024u);
    EXPECT_NEAR(values[0], 9830.4f, 0.05f);
    EXPECT_NEAR(values[1], 0.0f, 0.05f);
    // Stereo is mixed as L + R: twice the mono value.
    auto stereo = makeBuffer(2048, 2, 0.1f, 0.1f);
    EXPECT_NEAR(stereo->getFourier()[0], 19660.8f, 0.1f);
    // A short buffer wraps round to fill its window.
    EXPECT_NEAR(makeBuffer(1000, 1, 0.1f, 0.0f)->getFourier()[0], 9830.4f, 0.05f);

    // A cosine at bin 16 of amplitude 0.1: 0.1 * 1024 * 48.
    auto tone = makeBuffer(2048, 1, 0.0f, 0.0f);
    for (int n = 0; n < 2048; ++n)
        tone->getChannel(0)[n] = 0.1f * float(std::cos(2.0 * std::numbers::pi * 16.0 * n / 2048.0));
    auto toneValues = tone->getFourier();
    // A real cosine splits its energy between bin 16 and its mirror, so it shows half the window;
    // with exactly 16 periods in 2048 samples, the neighbouring bins stay near zero.
    EXPECT_NEAR(toneValues[16], 4915.2f, 0.5f);
    EXPECT_NEAR(toneValues[0], 0.0f, 0.5f);
    EXPECT_NEAR(toneValues[17], 0.0f, 0.5f);

    // The last window wins, and values are clamped.
    auto two = makeBuffer(4096, 1, 0.1f, 0.0f);
    for (int n = 2048; n < 4096; ++n)
        two->getChannel(0)[n] = 0.2f;
    // With 4096 samples only the second window, all 0.2, counts: 0.2 × 2048 × 48 = 19660.8.
    EXPECT_NEAR(two->getFourier()[0], 19660.8f, 0.1f);
    // A constant 1.0 would give 1.0 × 2048 × 48 = 98304, so it is clamped to 32767.
    EXPECT_EQ(makeBuffer(2048, 1, 1.0f, 0.0f)->getFourier()[0], 32767.0f);
    // A default buffer with no samples still returns 1024 zeros.
    EXPECT_EQ(Media::AudioBuffer().getFourier(), std::vector<float>(1024, 0.0f));
}

// getSpectrum returns nothing for a zero or negative band count and caps the count at 1024, so
// 2000 gives 1024 values; silence gives all zeros for any count.
TEST(AudioBuffer, SpectrumSizesAndSilence) {
    auto silent = makeBuffer(4096, 2, 0.0f, 0.0f);
    EXPECT_TRUE(silent->getSpectrum(0).empty());
    EXPECT_TRUE(silent->getSpectrum(-3).empty());
    auto wide = silent->getSpectrum(2000);
    ASSERT_EQ(wide.size(), 1024u);
    EXPECT_EQ(wide, std::vector<float>(1024, 0.0f));
    EXPECT_EQ(silent->getSpectrum(100), std::vector<float>(100, 0.0f));
}

TEST(AudioBuffer, SpectrumPlacesAToneInItsBand) {
    // A cosine at bin 100 lies in the band e with edge(e) <= 100 < edge(e + 1).
    auto tone = makeBuffer(2048, 2, 0.0f, 0.0f);
    for (int n = 0; n < 2048; ++n) {
        float v = 0.5f * float(std::cos(2.0 * std::numbers::pi * 100.0 * n / 2048.0));
        tone->getChannel(0)[n] = v;
        tone->getChannel(1)[n] = v;
    }
    // The edges run from edge(0) = 0 + 2 × 1 = 2 to edge(512) = 256 + 2 × 384 = 1024, so the 512
    // bands cover bins 2 to 1024, with narrow bands at the low end where the d^e term dominates.
    double d = std::pow(384.0, 1.0 / 512.0);
    auto edge = [&](int e) { return 256.0 * std::pow(e / 512.0, 9.0) + 2.0 * std::pow(d, e); };
    // Bin 100 falls near band 332, where 256 × (332/512)^9 ≈ 5.2 and 2 × d^332 ≈ 94.8 add up to
    // just under 100.
    int band = 0;
    while (edge(band + 1) <= 100.0)
        ++band;
    auto spectrum = tone->getSpectrum(512);
    ASSERT_EQ(spectrum.size(), 512u);
    auto peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_NEAR(double(peak), double(band), 1.0);
    EXPECT_GT(spectrum[size_t(peak)], 1000.0f);
    // Band 10 ends near bin 2 (2 × d^10 ≈ 2.25), far below the tone, so it must stay at zero.
    EXPECT_EQ(spectrum[10], 0.0f);

    // Four bands: band m goes to (m * 4 + 256) / 512, so only the group holding the tone is lit.
    auto four = tone->getSpectrum(4);
    ASSERT_EQ(four.size(), 4u);
    // With the band near 332, (332 × 4 + 256) / 512 = 1584 / 512 gives 3 in integer division, so
    // only the last of the four values is lit.
    int lit = (band * 4 + 256) / 512;
    for (int j = 0; j < 4; ++j) {
        if (j == lit)
            EXPECT_GT(four[size_t(j)], 1000.0f);
        else
            EXPECT_EQ(four[size_t(j)], 0.0f) << j;
    }
}

// allocate(2) gives 128 pairs per block, 256 in all, at two bytes each, so block 1 starts 256
// bytes in. A sample v maps to byte (v + 1) × 128, so ramp sample k becomes byte k. With 256
// samples over 128 pairs, each pair covers two samples, and the all-zero right plane and the start
// value keep every minimum at or below 128 and every maximum at or above it.
TEST(WaveformBuffer, PairsOfMinimumAndMaximum) {
    Media::WaveformBuffer waveform;
    waveform.allocate(2);
    ASSERT_EQ(waveform.pairCount, 256);
    auto audio = makeBuffer(256, 2, 0.0f, 0.0f);
    for (int k = 0; k < 256; ++k)
        audio->getChannel(0)[k] = -1.0f + float(k) / 128.0f;
    waveform.setBlock(audio.get(), 1);
    const auto* pairs = static_cast<const uint8_t*>(waveform.data.data) + 256;
    EXPECT_EQ(pairs[0], 0);     // min -1
    EXPECT_EQ(pairs[1], 128);   // max 0 (the right channel and the start value)
    EXPECT_EQ(pairs[128], 128); // pair 64: samples 128, 129
    EXPECT_EQ(pairs[129], 129);
    EXPECT_EQ(pairs[252], 128); // pair 126: samples 252, 253
    EXPECT_EQ(pairs[253], 253);
    EXPECT_EQ(pairs[255], 255); // pair 127: samples 254, 255
    // Block 0 untouched; block 2 lies beyond the buffer.
    EXPECT_EQ(static_cast<const uint8_t*>(waveform.data.data)[0], 0);
    // Block 2 and block -1 both lie outside the two allocated blocks; these calls only have to
    // return.
    waveform.setBlock(audio.get(), 2);
    waveform.setBlock(audio.get(), -1);

    // Fewer samples than pairs: empty ranges give (128, 128).
    auto shortAudio = makeBuffer(64, 2, 0.5f, 0.5f);
    // 64 samples over 128 pairs: pair 0 covers no sample and reads (128, 128), and 0.5 maps to 128
    // + 64 = 192.
    waveform.setBlock(shortAudio.get(), 0);
    const auto* first = static_cast<const uint8_t*>(waveform.data.data);
    EXPECT_EQ(first[0], 128);
    EXPECT_EQ(first[1], 128);
    EXPECT_EQ(first[2], 128); // pair 1 covers sample 0
    EXPECT_EQ(first[3], 192);

    // A null buffer sets the whole block to zero bytes, unlike an empty range, which gives 128.
    waveform.setBlock(nullptr, 1);
    EXPECT_EQ(pairs[1], 0);
    EXPECT_EQ(pairs[255], 0);
}

// One block of 128 pairs over 128 samples gives each pair one sample per plane. 1e9 and infinity
// clamp to 255 and -1e9 to 0; pair 6, with left 1e9 and a NaN right, keeps its minimum at the
// start value 0, byte 128.
TEST(WaveformBuffer, SamplesFarOutsideTheRangeSaturate) {
    // Float files may hold any value; a loud one is the top of the display, a deep one the bottom.
    Media::WaveformBuffer waveform;
    waveform.allocate(1);
    auto audio = makeBuffer(128, 2, 1.0e9f, -1.0e9f);
    audio->getChannel(0)[5] = std::numeric_limits<float>::infinity();
    audio->getChannel(1)[6] = std::nanf("");
    waveform.setBlock(audio.get(), 0);
    const auto* pairs = static_cast<const uint8_t*>(waveform.data.data);
    for (int i = 0; i < 128; ++i) {
        // Pair 6 has no negative sample: its right one is not a number and is passed over.
        EXPECT_EQ(pairs[i * 2], i == 6 ? 128 : 0) << i;
        EXPECT_EQ(pairs[i * 2 + 1], 255) << i;
    }
}
