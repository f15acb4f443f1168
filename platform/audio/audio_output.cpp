/*
 * Implements the voice-style output over one SDL audio device per source voice. submit appends
 * views of caller memory to a mutex-guarded queue. SDL's callback thread copies bytes from the
 * front of that queue into each device buffer, pads the rest with silence, applies the atomic gain
 * and advances the played-frame count. The calls depend on each other in order: initialize, then
 * createMaster, then createSource, since each checks what the one before set up. The queue lives
 * in State rather than in SDL, so reopening the device at a new rate keeps it.
 */
#include "platform/audio/audio_output.h"

#include "platform/audio/sdl_library.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

namespace Platform {

namespace {
// A view of a caller buffer. offset counts the bytes already copied out, so one buffer can span
// several callbacks.
struct Pending {
    const uint8_t* data;
    uint32_t size;
    uint32_t offset;
};
// 2 channels × 4-byte float.
constexpr uint32_t FrameBytes = 8; // float stereo
} // namespace

struct AudioOutput::State {
    bool initialized = false;
    bool master = false;
    SDL_AudioDeviceID device = 0;
    int32_t sampleRate = 0;
    // Kept apart from the device so that reopening restores the running or paused state.
    bool playing = false;

    // Guards the queue against SDL's audio thread.
    mutable std::mutex mutex;
    std::deque<Pending> queue;
    std::atomic<float> volume{1.0f};
    std::atomic<uint64_t> played{0};

    static void SDLCALL callback(void* user, Uint8* stream, int length);
    void fill(uint8_t* stream, uint32_t length);
    int32_t open(int32_t rate);
    void close();
};

void SDLCALL AudioOutput::State::callback(void* user, Uint8* stream, int length) {
    // A negative length is treated as zero bytes.
    static_cast<State*>(user)->fill(stream, static_cast<uint32_t>(std::max(length, 0)));
}

void AudioOutput::State::fill(uint8_t* stream, uint32_t length) {
    uint32_t written = 0;
    {
        std::lock_guard lock(mutex);
        while (written < length && !queue.empty()) {
            Pending& front = queue.front();
            // Example: the device asks for 4096 bytes and the front buffer has 3000 left. 3000 are
            // copied and the buffer is popped, then 1096 come from the next one.
            uint32_t n = std::min(length - written, front.size - front.offset);
            if (n > 0)
                std::memcpy(stream + written, front.data + front.offset, n);
            written += n;
            front.offset += n;
            // An empty buffer (size 0) is popped on reaching it without writing anything. That is
            // how it stays counted in buffersQueued until played.
            if (front.offset >= front.size)
                queue.pop_front();
        }
    }
    // All-zero bytes are float 0.0, so a dry queue plays silence, which the gain leaves unchanged.
    std::memset(stream + written, 0, length - written);
    float gain = volume.load();
    if (gain != 1.0f) {
        auto* samples = reinterpret_cast<float*>(stream);
        for (uint32_t i = 0; i < written / sizeof(float); ++i)
            samples[i] *= gain;
    }
    // Only queued data counts, not padding; buffers are cut to whole frames, so written / 8 is a
    // frame count.
    played += written / FrameBytes;
}

int32_t AudioOutput::State::open(int32_t rate) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &State::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the device needs.
    device = Sdl::library().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    // SDL returns device ID 0 on failure.
    if (device == 0)
        return AudioOutputStatus::Fail;
    sampleRate = rate;
    // The device opens paused unless playback was running, so a rate change during playback
    // resumes at once.
    Sdl::library().SDL_PauseAudioDevice(device, playing ? 0 : 1);
    return AudioOutputStatus::Ok;
}

void AudioOutput::State::close() {
    if (device != 0) {
        Sdl::library().SDL_CloseAudioDevice(device); // waits for the audio thread
        device = 0;
    }
}

AudioOutput::AudioOutput() : state_(std::make_unique<State>()) {}

AudioOutput::~AudioOutput() {
    // Source first, then master, then the subsystem: the reverse of the order they are set up in.
    destroySource();
    destroyMaster();
    if (state_->initialized)
        Sdl::library().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int32_t AudioOutput::initialize() {
    if (state_->initialized)
        return AudioOutputStatus::Ok;
    if (!Sdl::load() || Sdl::library().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return AudioOutputStatus::Fail;
    state_->initialized = true;
    return AudioOutputStatus::Ok;
}

int32_t AudioOutput::createMaster() {
    if (!state_->initialized)
        return AudioOutputStatus::InvalidCall;
    // A null driver means SDL has no audio driver running, so no output device can be opened.
    if (!Sdl::library().SDL_GetCurrentAudioDriver())
        return AudioOutputStatus::DeviceInvalidated;
    state_->master = true;
    return AudioOutputStatus::Ok;
}

void AudioOutput::destroyMaster() { state_->master = false; }

int32_t AudioOutput::createSource(int32_t sampleRate) {
    State& s = *state_;
    if (!s.master || sampleRate <= 0)
        return AudioOutputStatus::InvalidCall;
    s.close();
    // The new device starts paused with a zero frame count; the queue is left as it is.
    s.playing = false;
    s.played = 0;
    return s.open(sampleRate);
}

void AudioOutput::destroySource() {
    State& s = *state_;
    s.close();
    // The queue is cleared after close, so no pointer into caller memory outlives the source
    // voice.
    std::lock_guard lock(s.mutex);
    s.queue.clear();
    s.playing = false;
}

bool AudioOutput::hasSource() const { return state_->device != 0; }

int32_t AudioOutput::setSampleRate(int32_t sampleRate) {
    State& s = *state_;
    if (s.device == 0 || sampleRate <= 0)
        return AudioOutputStatus::InvalidCall;
    // An unchanged rate does not reopen the device.
    if (sampleRate == s.sampleRate)
        return AudioOutputStatus::Ok;
    // The device is reopened at the new rate; the queue lives outside it and is kept.
    s.close();
    return s.open(sampleRate);
}

int32_t AudioOutput::start() {
    State& s = *state_;
    if (s.device == 0)
        return AudioOutputStatus::InvalidCall;
    s.playing = true;
    Sdl::library().SDL_PauseAudioDevice(s.device, 0);
    return AudioOutputStatus::Ok;
}

int32_t AudioOutput::stop() {
    State& s = *state_;
    if (s.device == 0)
        return AudioOutputStatus::InvalidCall;
    s.playing = false;
    Sdl::library().SDL_PauseAudioDevice(s.device, 1);
    return AudioOutputStatus::Ok;
}

int32_t AudioOutput::setVolume(float volume) {
    if (state_->device == 0)
        return AudioOutputStatus::InvalidCall;
    // Out-of-range values are clamped. The atomic store is read by the callback on its next
    // buffer.
    state_->volume = std::clamp(volume, 0.0f, 1.0f);
    return AudioOutputStatus::Ok;
}

int32_t AudioOutput::submit(const void* data, uint32_t size) {
    State& s = *state_;
    if (s.device == 0)
        return AudioOutputStatus::InvalidCall;
    // A null pointer is accepted only with size 0, as an empty buffer.
    if (!data && size > 0)
        return AudioOutputStatus::Fail;
    // A buffer without a whole frame still counts as queued until the output reaches it: the
    // caller frees its buffers by that count, oldest first.
    size -= size % FrameBytes;
    std::lock_guard lock(s.mutex);
    s.queue.push_back({static_cast<const uint8_t*>(data), size, 0});
    return AudioOutputStatus::Ok;
}

int32_t AudioOutput::flush() {
    State& s = *state_;
    if (s.device == 0)
        return AudioOutputStatus::InvalidCall;
    std::lock_guard lock(s.mutex);
    s.queue.clear();
    return AudioOutputStatus::Ok;
}

uint32_t AudioOutput::buffersQueued() const {
    // The audio thread pops from the queue, so the count is read under the lock.
    std::lock_guard lock(state_->mutex);
    return static_cast<uint32_t>(state_->queue.size());
}

uint64_t AudioOutput::samplesPlayed() const { return state_->played.load(); }

float AudioOutput::getVolume() const { return state_->volume.load(); }

int32_t AudioOutput::getSampleRate() const { return state_->device != 0 ? state_->sampleRate : 0; }

} // namespace Platform
