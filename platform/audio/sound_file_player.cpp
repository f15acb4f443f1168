/*
 * Plays a WAV file by reading it fully into memory, decoding it with SDL into a Sound and opening
 * a device in that format, whose callback streams the bytes out. Ownership of the Sound passes to
 * a closer thread. That thread waits until stop is requested or the callback reports the sound
 * drained, then deletes it, which closes the device and frees the decoded data. stop signals and
 * joins that thread, so play and the destructor end any earlier sound first. Progress counters are
 * atomics so other threads can read them.
 */
#include "platform/audio/sound_file_player.h"

#include "platform/audio/sdl_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Platform {

struct SoundFilePlayer::Sound {
    SoundFilePlayer* owner = nullptr;
    Uint8* data = nullptr; // SDL_LoadWAV's buffer
    Uint32 length = 0;     // whole frames only
    Uint32 position = 0;   // audio thread only
    Uint32 frameBytes = 1;
    Uint8 silence = 0;
    bool drained = false; // guarded by owner->mutex_
    SDL_AudioDeviceID device = 0;

    ~Sound() {
        // The device is closed before the data is freed, so the callback can no longer read freed
        // memory.
        if (device != 0)
            Sdl::library().SDL_CloseAudioDevice(device); // waits for the audio thread
        if (data)
            Sdl::library().SDL_FreeWAV(data);
    }

    static void SDLCALL callback(void* user, Uint8* stream, int size) {
        auto& s = *static_cast<Sound*>(user);
        const Uint32 wanted = Uint32(std::max(size, 0));
        // drained is only reported one call after the last bytes. Example: 10000 bytes in
        // 4096-byte requests copy 4096, 4096 and 1808 plus silence, and the fourth call reports
        // drained.
        if (s.position >= s.length) {
            // The last bytes went to the device with the call before: the sound is over.
            std::memset(stream, s.silence, wanted);
            // Set under the owner's mutex so the closer's wait predicate cannot miss it.
            std::lock_guard lock(s.owner->mutex_);
            s.drained = true;
            s.owner->wake_.notify_all();
            return;
        }
        const Uint32 n = std::min(wanted, s.length - s.position);
        std::memcpy(stream, s.data + s.position, n);
        std::memset(stream + n, s.silence, wanted - n);
        s.position += n;
        s.owner->played_ += n / s.frameBytes;
    }
};

SoundFilePlayer::~SoundFilePlayer() {
    stop();
    if (initialized_)
        Sdl::library().SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SoundFilePlayer::fail(int code, std::string text) {
    {
        std::lock_guard lock(textMutex_);
        error_ = std::move(text);
    }
    // errno is set last and false returned, so callers can write return fail(...).
    errno = code;
    return false;
}

bool SoundFilePlayer::play(const std::string& path) {
    stop();

    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file)
            return fail(errno, "cannot open " + path + ": " + std::strerror(errno));
        // SDL reads memory of an int's size: a larger file is refused before it is read.
        struct stat info {};
        // A failed fstat skips this check, leaving the size cap in the read loop to catch a file
        // that is too large.
        if (fstat(fileno(file), &info) == 0 && uint64_t(info.st_size) > uint64_t(INT32_MAX)) {
            std::fclose(file);
            return fail(EFBIG, path + " is too large to play: " + std::to_string(info.st_size) + " bytes");
        }
        uint8_t block[65536];
        size_t n = 0;
        while (!tooLarge && (n = std::fread(block, 1, sizeof block, file)) > 0) {
            tooLarge = bytes.size() + n > size_t(INT32_MAX);  // the file grew while it was read
            if (!tooLarge)
                bytes.insert(bytes.end(), block, block + n);
        }
        const bool bad = std::ferror(file) != 0;
        // errno is saved before fclose can change it.
        const int code = errno;
        std::fclose(file);
        if (bad)
            return fail(code ? code : EIO, "cannot read " + path);
    }
    if (tooLarge)
        return fail(EFBIG, path + " is too large to play");
    // The subsystem is joined once per player, and the destructor leaves it.
    if (!initialized_) {
        if (!Sdl::load())
            return fail(EIO, "no audio output: the SDL library cannot be loaded");
        if (Sdl::library().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return fail(EIO, std::string("no audio output: ") + Sdl::library().SDL_GetError());
        initialized_ = true;
    }

    auto sound = std::make_unique<Sound>();
    sound->owner = this;
    SDL_AudioSpec wave{};
    // The cast fits in int because the read capped the size at INT32_MAX. The freesrc argument of
    // 1 lets SDL close the RWops.
    SDL_RWops* source = Sdl::library().SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!source || !Sdl::library().SDL_LoadWAV_RW(source, 1, &wave, &sound->data, &sound->length))
        return fail(EINVAL, path + " is no playable WAV file: " + Sdl::library().SDL_GetError());
    // Bytes per frame: bits / 8 × channels, at least 1. For example, 16-bit stereo gives 4.
    sound->frameBytes = std::max<Uint32>(1, Uint32(SDL_AUDIO_BITSIZE(wave.format) / 8) * wave.channels);
    sound->length -= sound->length % sound->frameBytes;

    wave.samples = 1024; // a short tail after the end
    wave.callback = &Sound::callback;
    wave.userdata = sound.get();
    SDL_AudioSpec obtained{};
    // No allowed changes: the callback speaks the file's format and SDL converts for the device.
    sound->device = Sdl::library().SDL_OpenAudioDevice(nullptr, 0, &wave, &obtained, 0);
    if (sound->device == 0)
        return fail(EIO, std::string("cannot open an audio device: ") + Sdl::library().SDL_GetError());
    // The silence byte comes from the obtained spec, since it depends on the sample format.
    sound->silence = obtained.silence;

    {
        std::lock_guard lock(textMutex_);
        path_ = path;
        error_.clear();
    }
    // Counters are reset before the device is unpaused, so the callback only adds to the new
    // sound's count.
    frames_ = sound->length / sound->frameBytes;
    played_ = 0;
    ++started_;
    stopRequested_ = false;
    playing_ = true;
    Sdl::library().SDL_PauseAudioDevice(sound->device, 0);
    // The thread takes the raw Sound. playing_ turns false only after the device has been closed.
    closer_ = std::thread([this, s = sound.release()] {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopRequested_ || s->drained; });
        }
        delete s;
        playing_ = false;
    });
    return true;
}

void SoundFilePlayer::stop() {
    // No thread means nothing was started. A thread that ended by itself is still joinable and is
    // joined here.
    if (!closer_.joinable())
        return;
    {
        // The flag is set under the mutex so the waiting thread cannot miss the wake-up.
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    closer_.join();
}

std::string SoundFilePlayer::startedPath() const {
    std::lock_guard lock(textMutex_);
    return path_;
}

std::string SoundFilePlayer::error() const {
    std::lock_guard lock(textMutex_);
    return error_;
}

} // namespace Platform
