#pragma once
// Plays a WAV file once in the background on SDL2's audio subsystem (a "this finished" sound).
// play() reads and decodes the whole file and opens a device in the file's own format (SDL converts
// to the device), then returns while the sound plays; a new play() or stop() ends the one before.
// The device is closed by a helper thread as soon as the sound has been played out, so an idle player
// holds no device.
//
// Threads: play, stop and the destructor on one thread; the observers on any thread. Failures are
// reported by play's result and errno (ENOENT and the other open errors of the file, EINVAL for a
// file that is no WAV SDL can play, EIO when no device opens); error() holds the text.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace Platform {

class SoundFilePlayer {
public:
    SoundFilePlayer() = default;
    ~SoundFilePlayer(); // stops, then leaves the audio subsystem
    SoundFilePlayer(const SoundFilePlayer&) = delete;
    SoundFilePlayer& operator=(const SoundFilePlayer&) = delete;

    // path: UTF-8. Stops the sound playing, then starts this one.
    bool play(const std::string& path);
    void stop();

    // True from a successful play() until the sound was played out or stopped.
    bool isPlaying() const { return playing_.load(); }
    // The last sound started: its path, its length in sample frames, and the frames handed to the
    // device so far.
    std::string startedPath() const;
    uint64_t startedFrames() const { return frames_.load(); }
    uint64_t framesPlayed() const { return played_.load(); }
    // How many sounds play() started.
    uint64_t startedCount() const { return started_.load(); }
    std::string error() const;

private:
    struct Sound;
    bool fail(int code, std::string text);

    bool initialized_ = false;
    std::thread closer_; // owns the sound playing: waits for its end, then closes its device
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;
    std::atomic<bool> playing_{false};
    std::atomic<uint64_t> frames_{0};
    std::atomic<uint64_t> played_{0};
    std::atomic<uint64_t> started_{0};
    mutable std::mutex textMutex_;
    std::string path_;
    std::string error_;
};

} // namespace Platform
