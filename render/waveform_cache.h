#pragma once
// A compact picture of the whole sound of each audio file and track the timeline shows: per second
// of audio 128 (minimum, maximum) byte pairs. The UI thread never waits for it: getWaveform answers
// from what is built and has the missing ones built on the cache's loader thread from the audio
// cache's blocks, then posts event command 2 so the timeline repaints. Building yields to playback
// and to file output.
//
// Threads: getWaveform, clear and flush on the UI thread; builds on the loader thread (queue bound 2).
// The inputs of isBuildCancelled are atomics set by the UI thread, the player and the output.

#include "core/config.h"
#include "core/preload_cache.h"
#include "render/cache_keys.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Media {
struct WaveformBuffer;
}
namespace Plugin {
class InputFileSource;
}
namespace System {
class IniFile;
}

namespace Cache {

class AudioCache;

class WaveformCache {
public:
    using Store = System::PreLoadCache<WaveformCacheKey, Media::WaveformBuffer, MediaCacheKeyHash>;

    WaveformCache(Plugin::InputFileSource* input, AudioCache* audio, System::IniFile* settings);
    ~WaveformCache();

    // The built waveform of (path, track), or empty while it is not built; never waits for a build.
    // A track above 50 throws "invalid track index".
    std::shared_ptr<Media::WaveformBuffer> getWaveform(const std::wstring& path, uint32_t track);
    // The loader of a key, on the loader thread.
    void buildWaveform(const WaveformCacheKey& key);
    bool isBuildCancelled();
    // Abandons the builds under way and queued, then empties the table.
    void clear();
    // Abandons the builds under way and queued; the built waveforms stay (a change of scene).
    void flush();
    // For good: no build runs any more (end of the message loop).
    void stopBuilding();
    void setCacheSize(int32_t megabytes);

    std::atomic<bool> clearing{false};
    std::atomic<bool> playing{false};       // set by the player while it plays
    std::atomic<bool> outputRunning{false}; // set by file output while it runs
    Plugin::InputFileSource* input;
    AudioCache* audio;
    int32_t cacheSize = 64; // "WaveformCacheSize", MB
    Store cache;

private:
    System::Config::ParameterList settings_{"Cache"};
    System::Config::Int cacheSizeParameter_{settings_, "WaveformCacheSize", cacheSize, 64};
    std::unique_ptr<System::Config::Binding> binding_;
};

} // namespace Cache
