/*
 * A media reader for the tests that makes up its pictures and sound instead of decoding files.
 * TestReader::openFile counts each open and returns a TestFile built from the reader's current
 * shape, sharing the reader's counters. Each TestFile read increments its own counter and fills a
 * fresh buffer. TestMedia registers the reader with a new input service and rebuilds its extension
 * list.
 */
#include "tests/render/media_fakes.h"

#include "media/audio_buffer.h"
#include "media/image_buffer.h"

#include <algorithm>
#include <cstring>

namespace RenderTest {

TestFile::TestFile(const MediaShape& shape, MediaCounts& counts) : counts_(counts) {
    flags = FlagVideo | (shape.sampleRate > 0 ? FlagAudio : 0);
    frameCount = shape.frames;
    format = 28;
    width = shape.width;
    height = shape.height;
    rate = shape.rate;
    scale = shape.scale;
    sampleCount = shape.sampleCount;
    sampleRate = shape.sampleRate;
    channels = shape.channels;
    audioFormat = 3;
    bitsPerSample = 32;
}

std::shared_ptr<Media::ImageBuffer> TestFile::readVideo(int32_t frame) {
    ++counts_.videoReads;
    auto image = Media::ImageBuffer::create(28, width, height);
    for (int y = 0; y < height; ++y)
        std::memset(image->row(y), frame & 0xff, static_cast<size_t>(width) * 4);
    return image;
}

std::shared_ptr<Media::AudioBlockBuffer> TestFile::readAudio(int32_t block) {
    ++counts_.audioReads;
    auto audio = std::make_shared<Media::AudioBlockBuffer>();
    audio->allocate(sampleRate, channels);
    for (int32_t i = 0; i < sampleRate; ++i) {
        // A block holds sampleRate samples, so block 2 at 48000 Hz starts at sample 96000.
        const int64_t n = int64_t{block} * sampleRate + i;
        const float value = n < sampleCount ? static_cast<float>(n) : 0.0f; // silent past the end
        for (int c = 0; c < channels; ++c)
            audio->getChannel(c)[i] = value;
    }
    return audio;
}

TestReader::TestReader() {
    name = L"Test Media Reader";
    flags = FlagVideo | FlagAudio;
    // The terminating nulls are appended as characters so that the description and the pattern
    // stay separate entries in the filter.
    fileFilter = std::wstring(L"TestFile (*.kvt)") + L'\0' + L"*.kvt" + L'\0';
}

std::shared_ptr<Plugin::InputFile> TestReader::openFile(const std::wstring&, int32_t) {
    ++counts.opens;
    return std::make_shared<TestFile>(shape, counts);
}

TestMedia::TestMedia() : reader(std::make_shared<TestReader>()), input(std::make_unique<Plugin::InputService>()) {
    input->registerPlugin(reader);
    input->updateExtTypeList();
}

TestMedia::~TestMedia() { input.reset(); }

} // namespace RenderTest
