#pragma once
// A media reader of the tests' own extension ("kvt"): every file is a movie whose frame f is a 2 x 2
// RGBA8 picture of the value f, with sound whose sample n (counted over the whole file) is n, mono
// or stereo. Reads are counted. The reader is registered with a fresh input service.

#include "media/input_plugin.h"
#include "plugin/input_service.h"

#include <atomic>
#include <memory>
#include <string>

namespace RenderTest {

struct MediaCounts {
    std::atomic<int> opens{0};
    std::atomic<int> videoReads{0};
    std::atomic<int> audioReads{0};
};

struct MediaShape {
    int32_t frames = 100;
    int32_t rate = 30;
    int32_t scale = 1;
    int32_t sampleRate = 48000;
    int64_t sampleCount = 48000 * 3;
    int32_t channels = 2;
    int32_t width = 2;
    int32_t height = 2;
};

class TestFile : public Plugin::InputFile {
public:
    TestFile(const MediaShape& shape, MediaCounts& counts);
    std::shared_ptr<Media::ImageBuffer> readVideo(int32_t frame) override;
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(int32_t block) override;

private:
    MediaCounts& counts_;
};

class TestReader : public Plugin::InputPlugin {
public:
    TestReader();
    std::shared_ptr<Plugin::InputFile> openFile(const std::wstring& path, int32_t track) override;
    MediaShape shape;
    MediaCounts counts;
};

// An input service with the test reader registered and the tables rebuilt.
struct TestMedia {
    TestMedia();
    ~TestMedia();
    std::shared_ptr<TestReader> reader;
    std::unique_ptr<Plugin::InputService> input;
};

} // namespace RenderTest
