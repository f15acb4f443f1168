/*
 * Keeps the published buffer pair in two atomic pointers. The accessors return the published
 * buffer or a function-local fallback. Publication takes both slots or neither, and withdrawal
 * empties a slot only while it still holds the owner's buffer. prepare checks the format before it
 * sizes the audio block.
 */
#include "media/read_buffer.h"

#include "core/exception.h"

#include <atomic>
#include <cstring>

namespace Media {

namespace {

std::atomic<VideoReadBuffer*> publishedVideo{nullptr};
std::atomic<AudioReadBuffer*> publishedAudio{nullptr};

} // namespace

void AudioReadBuffer::prepare(int32_t formatTag, int32_t sampleRate, int32_t bitsPerSample, int32_t channels) {
    if (channels < 1 || channels > 8 || sampleRate < 1 || sampleRate > 768000 || bitsPerSample < 8 ||
        bitsPerSample > 32 || bitsPerSample % 8 != 0)
        throw System::makeException("Media::AudioReadBuffer::prepare", "invalid audio format.");
    // One second in bytes: 2 channels of 16 bits at 48000 Hz give 2 * 2 * 48000 = 192000, and the
    // checked maximum, 8 * 4 * 768000, still fits in 32 bits.
    uint32_t n = uint32_t(channels) * uint32_t(bitsPerSample / 8) * uint32_t(sampleRate);
    block.data.allocMemory(n);
    std::memset(block.data.data, 0, n);
    block.formatTag = formatTag;
    block.bitsPerSample = bitsPerSample;
    block.channels = channels;
    block.samples = sampleRate;
}

VideoReadBuffer& videoReadBuffer() {
    static VideoReadBuffer fallback;
    VideoReadBuffer* p = publishedVideo.load(std::memory_order_acquire);
    return p ? *p : fallback;
}

AudioReadBuffer& audioReadBuffer() {
    static AudioReadBuffer fallback;
    AudioReadBuffer* p = publishedAudio.load(std::memory_order_acquire);
    return p ? *p : fallback;
}

bool publishReadBuffers(VideoReadBuffer* video, AudioReadBuffer* audio) {
    VideoReadBuffer* noVideo = nullptr;
    if (!publishedVideo.compare_exchange_strong(noVideo, video))
        return false;
    AudioReadBuffer* noAudio = nullptr;
    if (!publishedAudio.compare_exchange_strong(noAudio, audio)) {
        // Undoes the video slot so that a half-published pair never stays visible.
        publishedVideo.store(nullptr);
        return false;
    }
    return true;
}

void withdrawReadBuffers(VideoReadBuffer* video, AudioReadBuffer* audio) {
    publishedVideo.compare_exchange_strong(video, nullptr);
    publishedAudio.compare_exchange_strong(audio, nullptr);
}

} // namespace Media
