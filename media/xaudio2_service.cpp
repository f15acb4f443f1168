/*
 * Drives one platform audio output with a mastering and a source voice, tracked by flags, plus a
 * queue that owns every submitted buffer until the output reports it played. createPlayer must
 * succeed before play, submit or volume calls do anything, since each returns early without a
 * source voice. createPlayer swallows its own failures: it logs them, tears everything down and
 * leaves the service without voices. queuedBytes follows the bytes held in the queue.
 */
#include "media/xaudio2_service.h"

#include "core/exception.h"
#include "core/log.h"
#include "platform/audio/audio_output.h"

#include <algorithm>

namespace Media {

XAudio2Service::XAudio2Service() = default;

XAudio2Service::~XAudio2Service() {
    // stop and clearBuffer can throw, but the voices and the engine must still be released, so
    // their exceptions stop here.
    try {
        stop();
        clearBuffer();
    } catch (const std::exception&) {
        // Already logged by the exception maker; shutdown goes on.
    }
    destroyVoices();
    xaudio.reset();
}

void XAudio2Service::initialize() {
    auto engine = std::make_unique<Platform::AudioOutput>();
    // The engine is kept only after it starts up, so after a failure xaudio stays null and the
    // next createPlayer tries again.
    int32_t result = engine->initialize();
    if (result != Platform::AudioOutputStatus::Ok)
        throw System::makeHresultException("XAudio2Create", "Media::XAudio2Service::initialize", result);
    xaudio = std::move(engine);
}

void XAudio2Service::destroyVoices() {
    if (xaudio) {
        xaudio->destroySource();
        xaudio->destroyMaster();
    }
    sourceVoice = false;
    masteringVoice = false;
    playing = false;
}

void XAudio2Service::createPlayer(int32_t rate) {
    constexpr const char* place = "Media::XAudio2Service::createPlayer";
    try {
        if (!xaudio)
            initialize();
        // An existing source voice is reused: only a different rate is applied to it, and no
        // voices are rebuilt.
        if (sourceVoice) {
            if (rate != sampleRate) {
                int32_t result = xaudio->setSampleRate(rate);
                if (result != Platform::AudioOutputStatus::Ok)
                    throw System::makeHresultException("sourceVoice->SetSourceSampleRate", place, result);
                sampleRate = rate;
            }
            return;
        }
        // Both voices are made afresh together, so a mastering voice without a source is stopped,
        // flushed and destroyed first.
        if (masteringVoice) {
            stop();
            clearBuffer();
            destroyVoices();
        }
        int32_t result = xaudio->createMaster();
        if (result != Platform::AudioOutputStatus::Ok)
            throw System::makeHresultException("xaudio2->CreateMasteringVoice", place, result);
        masteringVoice = true;
        result = xaudio->createSource(rate);
        if (result != Platform::AudioOutputStatus::Ok)
            throw System::makeHresultException("xaudio2->CreateSourceVoice", place, result);
        sourceVoice = true;
        sampleRate = rate;
    } catch (const std::exception&) {
        System::Log::warn(place, "audio player initialize failed.");
        try {
            stop();
            clearBuffer();
        } catch (const std::exception&) {
        }
        destroyVoices();
        queue.clear();
        queuedBytes = 0;
    }
}

void XAudio2Service::play() {
    if (!sourceVoice || playing)
        return;
    playing = true;
    System::Log::info("Media::XAudio2Service::play", "start audio player");
    int32_t result = xaudio->start();
    if (result != Platform::AudioOutputStatus::Ok)
        throw System::makeHresultException("sourceVoice->Start", "Media::XAudio2Service::play", result);
}

void XAudio2Service::stop() {
    if (!sourceVoice || !playing)
        return;
    playing = false;
    System::Log::info("Media::XAudio2Service::stop", "stop audio player");
    int32_t result = xaudio->stop();
    if (result != Platform::AudioOutputStatus::Ok)
        throw System::makeHresultException("sourceVoice->Stop", "Media::XAudio2Service::stop", result);
}

void XAudio2Service::setVolume(int32_t volume) {
    if (!sourceVoice)
        return;
    // Percent to gain: 40 gives 0.4, and values outside 0..100 are clamped, so 150 gives 1.0.
    int32_t result = xaudio->setVolume(float(std::clamp(volume, 0, 100)) / 100.0f);
    if (result != Platform::AudioOutputStatus::Ok)
        throw System::makeHresultException("sourceVoice->SetVolume", "Media::XAudio2Service::setVolume", result);
}

// The queue owns the buffer through its unique_ptr, so the reference handed to submit stays valid
// until the buffer is released or the queue is cleared.
System::AlignedBuffer& XAudio2Service::pushBuffer(std::unique_ptr<System::AlignedBuffer> buffer) {
    queuedBytes += static_cast<int32_t>(buffer->size);
    queue.push_back(std::move(buffer));
    return *queue.back();
}

void XAudio2Service::submitBuffer(std::unique_ptr<System::AlignedBuffer> buffer) {
    if (!sourceVoice || !buffer)
        return;
    // Released before the push, so that only earlier buffers are compared with the output's count.
    releasePlayedBuffers();
    System::AlignedBuffer& kept = pushBuffer(std::move(buffer));
    int32_t result = xaudio->submit(kept.data, kept.size);
    if (result != Platform::AudioOutputStatus::Ok)
        throw System::makeHresultException("sourceVoice->SubmitSourceBuffer", "Media::XAudio2Service::submitBuffer",
                                           result);
}

void XAudio2Service::releasePlayedBuffers() {
    size_t stillQueued = sourceVoice ? xaudio->buffersQueued() : 0;
    // The oldest buffers finish first. With 5 held and 2 still queued by the output, the 3 at the
    // front are freed.
    while (queue.size() > stillQueued) {
        queuedBytes -= static_cast<int32_t>(queue.front()->size);
        queue.pop_front();
    }
}

uint32_t XAudio2Service::getVoiceQueuedCount() const { return sourceVoice ? xaudio->buffersQueued() : 0; }

// Without a source voice the queue is simply emptied.
void XAudio2Service::clearBuffer() {
    if (sourceVoice) {
        // The output lets go of every buffer before any is freed.
        int32_t result = xaudio->flush();
        if (result != Platform::AudioOutputStatus::Ok)
            throw System::makeHresultException("sourceVoice->FlushSourceBuffers", "Media::XAudio2Service::clearBuffer",
                                               result);
    }
    queue.clear();
    queuedBytes = 0;
}

} // namespace Media
