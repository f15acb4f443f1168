// The media caches of the cache service without the GPU: source names and keys, the image, audio,
// model and waveform caches over a test reader, and the clears.

#include "core/exception.h"
#include "edit/edit_command.h"
#include "edit/edit_service.h"
#include "edit/project.h"
#include "media/audio_buffer.h"
#include "media/image_buffer.h"
#include "media/model_buffer.h"
#include "render/cache_service.h"
#include "tests/edit/edit_fixture.h"
#include "tests/render/media_fakes.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

namespace {

using namespace RenderTest;
using namespace std::chrono_literals;

// 64-bit FNV-1a over a byte list, used to build the expected key hashes.
uint64_t fnv(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

TEST(CacheKeys, HashTheIndexAndTheUtf16CodeUnits) {
    // The index is hashed as its 8 little-endian bytes, so 7 gives 07 followed by seven zero
    // bytes.
    const uint64_t index = fnv({7, 0, 0, 0, 0, 0, 0, 0});
    // The key hash is the index hash XOR the hash of the name's UTF-16 code units, each taken as
    // two little-endian bytes: "a" is 61 00.
    EXPECT_EQ(Cache::MediaCacheKeyHash{}({L"a", 7}), index ^ fnv({0x61, 0x00}));
    // −1 written as 8 bytes is all 0xff.
    const uint64_t minusOne = fnv({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
    // U+1F600 is the surrogate pair D83D DE00.
    EXPECT_EQ(Cache::MediaCacheKeyHash{}({L"\U0001F600", -1}), minusOne ^ fnv({0x3d, 0xd8, 0x00, 0xde}));
    EXPECT_EQ((Cache::MediaCacheKey{L"a", 1}), (Cache::MediaCacheKey{L"a", 1}));
    // Names compare case-sensitively.
    EXPECT_FALSE((Cache::MediaCacheKey{L"a", 1}) == (Cache::MediaCacheKey{L"A", 1}));
}

class CacheTest : public ::testing::Test, public Test::EditServices {
protected:
    TestMedia media;
    Cache::CacheService service{media.input.get(), nullptr};
    ::Test::TempDir dir;
    std::wstring movie = (dir / "movie.kvt").wstring();
};

TEST_F(CacheTest, SceneNamesNameScenesOfTheProjectOnly) {
    auto twelve = edit().project.getOrCreateScene(12);
    // A scene's source name is * followed by its number; an object key is : followed by its
    // number.
    EXPECT_EQ(Cache::makeSceneFileName(12), L"*12");
    EXPECT_EQ(Cache::makeObjectKeyName(345), L":345");
    EXPECT_EQ(Cache::getSceneFromFileName(L"*12"), twelve.get());
    // The number is read after leading blanks and up to the first non-digit, so "* 12" and
    // "*12abc" both find scene 12.
    EXPECT_EQ(Cache::getSceneFromFileName(L"* 12"), twelve.get());
    EXPECT_EQ(Cache::getSceneFromFileName(L"*12abc"), twelve.get());
    // Scene 0, no digits, a scene missing from the project and an overflowing number all give
    // null.
    for (const wchar_t* none : {L"*0", L"*", L"*x", L"*13", L"*99999999999"})
        EXPECT_EQ(Cache::getSceneFromFileName(none), nullptr) << none;
}

TEST_F(CacheTest, TracksBeyondFiftyAreRefused) {
    try {
        // Index 51 is refused with an exception, and 50 is the highest index accepted.
        service.imageCache.getVideoFrame(movie, 51, 0.0);
        FAIL() << "no exception";
    } catch (const System::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("invalid track index"), std::string::npos) << e.what();
    }
    EXPECT_THROW(service.audioCache.getAudio(movie, 51, {0, 48000}, 10, 0, 1), System::Exception);
    EXPECT_THROW(service.waveformCache.getWaveform(movie, 51), System::Exception);
    EXPECT_TRUE(service.imageCache.getVideoFrame(movie, 50, 0.0)); // ":b" + path opens track 50
}

TEST_F(CacheTest, FramesAreDecodedOnceAndSharedByEveryCaller) {
    // Two threads ask for the same frame at once and get one shared buffer from one decode.
    auto first = std::async(std::launch::async, [&] { return service.imageCache.getVideoFrame(movie, 0, 1.05); });
    auto second = service.imageCache.getVideoFrame(movie, 0, 1.05);
    ASSERT_TRUE(second);
    EXPECT_EQ(first.get(), second);
    // The test reader's first pixel holds the frame number. At 30 fps, 1.05 s is frame 31.5, which
    // is rounded to 32.
    EXPECT_EQ(second->row(0)[0], 32); // 31.5 frames rounds away from zero
    EXPECT_EQ(service.imageCache.getVideoFrame(movie, 0, 10.0)->row(0)[0], 99); // clamped to the last frame
    service.imageCache.preLoadVideoFrame(movie, 0, 0.5);
    EXPECT_EQ(service.imageCache.getVideoFrame(movie, 0, 0.5)->row(0)[0], 15);
    // Three reads happen, for frames 32, 99 and 15; the concurrent ask shared the first one.
    EXPECT_EQ(media.reader->counts.videoReads, 3);
    EXPECT_FALSE(service.imageCache.getImage((dir / "missing.png").wstring()));
}

// A still picture (a still-image reader's file: one frame, no sound) is asked for as a movie frame at
// any time, ahead or at once: it is opened once to load its frame 0, which every later ask finds.
TEST_F(CacheTest, AStillPictureAskedAsAMovieFrameIsOpenedOnceToLoadItsOnlyFrame) {
    // The reader now reports a one-frame still image with no sound. The input refreshes its
    // extension list so the file counts as a still.
    media.reader->flags = Plugin::InputPlugin::FlagVideo | Plugin::InputPlugin::FlagImage;
    media.reader->shape.frames = 1;
    media.reader->shape.sampleRate = 0;
    media.input->updateExtTypeList();
    const std::wstring still = (dir / "still.kvt").wstring();
    ASSERT_TRUE(media.input->isStillImageFile(still));
    service.imageCache.preLoadVideoFrame(still, 0, 0.0);
    // Every time maps to frame 0, and each preload ahead finds that frame already loaded.
    for (const double t : {0.0, 0.5, 3.0}) {
        auto frame = service.imageCache.getVideoFrame(still, 0, t);
        ASSERT_TRUE(frame) << t;
        EXPECT_EQ(frame->row(0)[0], 0) << t;
        EXPECT_EQ(service.imageCache.videoFrameIndex(still, 0, t), 0) << t;
        service.imageCache.preLoadVideoFrame(still, 0, t + 1 / 30.0);
    }
    EXPECT_EQ(service.imageCache.getImage(still), service.imageCache.getVideoFrame(still, 0, 1.0))
        << "the picture and the frame are one entry";
    // All the asks together cause one open and one read.
    EXPECT_EQ(media.reader->counts.opens, 1);
    EXPECT_EQ(media.reader->counts.videoReads, 1);
    // A cleared cache reads the file again, once.
    service.clearAll(true);
    // The two asks after the clear share one new open.
    EXPECT_TRUE(service.imageCache.getVideoFrame(still, 0, 0.2));
    EXPECT_TRUE(service.imageCache.getVideoFrame(still, 0, 0.4));
    EXPECT_EQ(media.reader->counts.opens, 2);
}

TEST_F(CacheTest, ASmallerImageBudgetTrimsAtOnce) {
    for (double t : {0.0, 0.1, 0.2})
        service.imageCache.getVideoFrame(movie, 0, t);
    // The three times give three distinct frames, 0, 3 and 6.
    EXPECT_EQ(service.imageCache.cache.size(), 3u);
    // Lowering the budget to 0 trims at once rather than at the next store.
    service.imageCache.setCacheSize(0);
    EXPECT_EQ(service.imageCache.cache.size(), 0u);
}

TEST_F(CacheTest, SceneFramesWithoutARenderReadEmptyAndLeaveNothingWaiting) {
    auto scene = edit().project.getOrCreateScene(3);
    scene->rate = 30;
    scene->scale = 1;
    service.imageCache.preLoadVideoFrame(L"*3", 0, 0.0); // no video worker: the key is released
    EXPECT_FALSE(service.imageCache.getVideoFrame(L"*3", 0, 0.0));
    // The key is not left pending, so a later ask does not wait on it.
    EXPECT_FALSE(service.imageCache.cache.isPending({L"*3", 0}));
    // "*0" names no scene, so nothing is read.
    EXPECT_FALSE(service.imageCache.getVideoFrame(L"*0", 0, 0.0));
}

// ---- audio ----

struct CopyCase {
    // name is printed on failure. expected(k) is the value both channels must hold at output
    // sample k.
    const char* name;
    int32_t sourceRate;
    int32_t channels;
    int64_t position;
    double offset;
    double speed;
    std::function<double(int k)> expected; // the left and right sample k
};

TEST_F(CacheTest, AudioIsReadAtAnySpeedRateAndOffset) {
    // Each case reads 40 output samples at 48 kHz. As the expectations show, the test reader's
    // sample values equal their source index.
    const uint32_t n = 40;
    // Speed 2 averages each source pair 2(100+k) and 2(100+k)+1, giving +0.5. Speed −1 walks the
    // 40-sample chunk from its end. A negative offset clamps to the source's start. An offset of
    // 1.5 s adds 72000 source samples to position 100.
    const CopyCase cases[] = {
        {"speed 1 across a block boundary", 48000, 2, 47990, 0, 1, [](int k) { return 47990.0 + k; }},
        {"44100 to 48000 interpolates", 44100, 2, 1000, 0, 1, [](int k) { return (1000.0 + k) * 44100 / 48000; }},
        {"speed 2 averages two samples", 48000, 2, 100, 0, 2, [](int k) { return 2 * (100.0 + k) + 0.5; }},
        {"speed -1 plays the chunk backwards", 48000, 2, 100, 0, -1, [](int k) { return 100.0 + (40 - 1 - k); }},
        {"speed 0 is silence", 48000, 2, 100, 0, 0, [](int) { return 0.0; }},
        {"an offset before the source starts at its first sample", 48000, 2, 100, -5, 1, [](int k) { return double(k); }},
        {"an offset moves into the source", 48000, 2, 100, 1.5, 1, [](int k) { return 72100.0 + k; }},
        {"mono gives both sides", 48000, 1, 200, 0, 1, [](int k) { return 200.0 + k; }},
    };
    for (const auto& c : cases) {
        // Each case sets the source's rate, a length of 4 s and its channel count. Clearing the
        // input's file cache and the audio cache makes each case read afresh.
        media.reader->shape.sampleRate = c.sourceRate;
        media.reader->shape.sampleCount = int64_t{c.sourceRate} * 4;
        media.reader->shape.channels = c.channels;
        media.input->clearFileCache();
        service.audioCache.cache.clear();
        auto out = service.audioCache.getAudio(movie, 0, {c.position, 48000}, n, c.offset, c.speed);
        ASSERT_TRUE(out) << c.name;
        ASSERT_EQ(out->samples, static_cast<int32_t>(n)) << c.name;
        for (int k = 0; k < static_cast<int>(n); ++k) {
            EXPECT_NEAR(out->getChannel(0)[k], c.expected(k), 0.02) << c.name << " sample " << k;
            EXPECT_NEAR(out->getChannel(1)[k], c.expected(k), 0.02) << c.name << " sample " << k;
        }
    }
}

TEST_F(CacheTest, MappingFollowsTheFormula) {
    // step is the source rate times the absolute speed, as the second call confirms: 48000 × 2 =
    // 96000.
    const Cache::AudioBlockPosition p = Cache::AudioCache::mapPosition(100, 48000, 44100, 0, 1);
    EXPECT_EQ(p.step, 44100u);
    EXPECT_EQ(p.block, 0);
    EXPECT_EQ(p.sampleInBlock, 91);        // 100 x 44100 / 48000 = 91.875
    EXPECT_EQ(p.fraction, 42000);          // 0.875 of 48000
    const Cache::AudioBlockPosition r = Cache::AudioCache::mapPosition(48000 * 3, 48000, 48000, 0, -2);
    EXPECT_EQ(r.step, 96000u);
    EXPECT_TRUE(r.reverse);
    // At speed −2, output sample 144000 maps to source sample 288000, which is block 6 of 48000
    // samples.
    EXPECT_EQ(r.block, 6);
}

TEST_F(CacheTest, PreloadAsksForTheBlocksTheReadWillSpan) {
    // 2000 samples from 47000 reach 49000 and so span blocks 0 and 1, giving two reads on the
    // loader thread.
    service.audioCache.preLoadAudio(movie, 0, {47000, 48000}, 2000, 0, 1);
    service.audioCache.cache.loaderThread().waitTask();
    EXPECT_EQ(media.reader->counts.audioReads, 2);
    service.audioCache.getAudio(movie, 0, {47000, 48000}, 2000, 0, 1);
    // The read that follows finds both blocks loaded and reads nothing more.
    EXPECT_EQ(media.reader->counts.audioReads, 2);
}

TEST_F(CacheTest, ASceneBlockNobodyRenderedIsSilence) {
    auto scene = edit().project.getOrCreateScene(4);
    scene->audioRate = 48000;
    // A scene source that has a rate but no rendered block reads as zeros.
    auto out = service.audioCache.getAudio(L"*4", 0, {10, 48000}, 16, 0, 1);
    ASSERT_TRUE(out);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(out->getChannel(0)[k], 0.0f);
    EXPECT_FALSE(service.audioCache.getAudio(L"*5", 0, {10, 48000}, 16, 0, 1)); // no such scene: no rate
}

// ---- waveforms ----

TEST_F(CacheTest, WaveformsAreBuiltInTheBackground) {
    // 96100 samples make two full 48000-sample blocks and a partial third.
    media.reader->shape.sampleCount = 48000 * 2 + 100;
    // The first ask only queues the build and returns null.
    EXPECT_FALSE(service.waveformCache.getWaveform(movie, 0));
    service.waveformCache.cache.loaderThread().waitTask();
    auto built = service.waveformCache.getWaveform(movie, 0);
    ASSERT_TRUE(built);
    // Each of the 3 blocks has 128 min/max pairs.
    EXPECT_EQ(built->pairCount, 3 * 128);
    const auto* bytes = static_cast<const uint8_t*>(built->data.data);
    // Block 0 holds samples 0 .. 47999, far above 1.0: clamped to 255 for the maximum, 128 minimum.
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[1], 255);
    // Each block takes 256 bytes: one byte for each minimum and each maximum.
    EXPECT_EQ(service.waveformCache.cache.used(), 3u * 256);
}

TEST_F(CacheTest, WaveformBuildsYieldToPlaybackAndQueueAtMostTwo) {
    // While playing, a build gives up before reading, and the next ask queues it again.
    service.waveformCache.playing = true;
    EXPECT_FALSE(service.waveformCache.getWaveform(movie, 0));
    service.waveformCache.cache.loaderThread().waitTask();
    EXPECT_FALSE(service.waveformCache.getWaveform(movie, 0)); // abandoned, asked for again
    service.waveformCache.cache.loaderThread().waitTask();
    EXPECT_EQ(media.reader->counts.audioReads, 0);
    service.waveformCache.playing = false;

    std::promise<void> gate;
    // The gate holds the loader thread, and the pause lets that task start so later builds queue
    // behind it.
    service.waveformCache.cache.loaderThread().addTask(0, [&] { gate.get_future().wait(); });
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < 4; ++i)
        service.waveformCache.getWaveform((dir / ("w" + std::to_string(i) + ".kvt")).wstring(), 0);
    // Of the four asks, only two builds stay queued.
    EXPECT_EQ(service.waveformCache.cache.loaderThread().queuedCount(), 2u);
    gate.set_value();
    // The gate is opened before the test ends so the loader thread can finish.
    service.waveformCache.cache.loaderThread().waitTask();
}

TEST_F(CacheTest, AnEmptySourceGivesAnEmptyWaveform) {
    media.reader->shape.sampleCount = 0;
    service.waveformCache.getWaveform(movie, 0);
    service.waveformCache.cache.loaderThread().waitTask();
    auto built = service.waveformCache.getWaveform(movie, 0);
    ASSERT_TRUE(built);
    // An empty source still gets a waveform entry, with no pairs.
    EXPECT_EQ(built->pairCount, 0);
}

// ---- models ----

TEST_F(CacheTest, AModelWithAndWithoutAdjustmentIsKeptTwice) {
    ::Test::writeFile(dir / "tri.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n");
    const std::wstring path = (dir / "tri.obj").wstring();
    // The same file keyed with and without adjustment gives two separate models; the adjusted
    // key's name is the path preceded by *.
    auto plain = service.modelCache.getModel(Cache::ModelCache::makeKey(path, false));
    auto adjusted = service.modelCache.getModel(Cache::ModelCache::makeKey(path, true));
    ASSERT_TRUE(plain);
    ASSERT_TRUE(adjusted);
    EXPECT_NE(plain, adjusted);
    EXPECT_EQ(Cache::ModelCache::makeKey(path, true).name, L"*" + path);
    EXPECT_EQ(service.modelCache.cache.size(), 2u);
    // 3 vertices of 32 bytes = 96 bytes, already a multiple of 32, per model.
    EXPECT_EQ(service.modelCache.cache.used(), 2u * 96);
}

// ---- clears ----

TEST_F(CacheTest, ASceneChangeDropsSceneSourcesAndKeepsFiles) {
    service.imageCache.getVideoFrame(movie, 0, 0.0);
    // Scene entries are stored under "*2" next to a movie frame.
    service.imageCache.cache.store({L"*2", 0}, Media::ImageBuffer::create(28, 1, 1), 32);
    service.audioCache.cache.store({L"*2", 0}, std::make_shared<Media::AudioBlockBuffer>(), 0);
    // Only the scene-named entries are dropped; the movie frame stays.
    service.dropSceneSources();
    EXPECT_FALSE(service.imageCache.cache.find({L"*2", 0}));
    EXPECT_FALSE(service.audioCache.cache.find({L"*2", 0}));
    EXPECT_EQ(service.imageCache.cache.size(), 1u);
}

TEST_F(CacheTest, ClearingEmptiesTheCachesAndClosesTheFiles) {
    service.imageCache.getVideoFrame(movie, 0, 0.0);
    const int opens = media.reader->counts.opens;
    const uint32_t generation = Cache::cacheGeneration;
    // clearAll(true) empties the caches, raises the shared generation by one and closes the
    // reader's files.
    service.clearAll(true);
    EXPECT_EQ(service.imageCache.cache.size(), 0u);
    EXPECT_EQ(Cache::cacheGeneration, generation + 1);
    service.imageCache.getVideoFrame(movie, 0, 0.0);
    EXPECT_EQ(media.reader->counts.opens, opens + 1); // the file was closed: opened again
}

TEST_F(CacheTest, TheClearCacheCommandReachesTheCachesAndThePlugins) {
    service.imageCache.getVideoFrame(movie, 0, 0.0);
    const int opens = media.reader->counts.opens;
    const uint32_t generation = Cache::cacheGeneration;
    int handlers = 0;
    // The hook counts its calls and checks the section's scene.
    Edit::editHooks().runClearCacheHandlers = [&](Edit::UpdateSection& section) {
        // Handlers work inside the command's section: the scene is theirs without another lock.
        EXPECT_EQ(&section.scene(), &edit().currentScene());
        ++handlers;
    };
    // Like clearAll, the command clears the caches and raises the generation, and it runs the
    // handlers once.
    Edit::EditCommand::clearCache(edit());
    EXPECT_EQ(handlers, 1);
    EXPECT_EQ(service.imageCache.cache.size(), 0u);
    EXPECT_EQ(Cache::cacheGeneration, generation + 1);
    service.imageCache.getVideoFrame(movie, 0, 0.0);
    // The file was closed, so the next frame opens it again.
    EXPECT_EQ(media.reader->counts.opens, opens + 1);
}

} // namespace
