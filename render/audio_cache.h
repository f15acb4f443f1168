#pragma once
// The sound of media files and of scenes used as sound, kept in blocks of exactly one second of the
// source (one entry per block) and served as any run of samples at the scene's audio rate, at any
// speed (negative speeds play backwards) and from any source offset.
//
// Scene blocks come from the audio render worker (createSceneAudioBlock), never from the loader:
// preLoadAudio takes on their production and has them rendered on the calling thread, which holds
// read access to the edit model.
//
// Threads: getAudio on the object workers (blocks while blocks load), preLoadAudio in pre-input steps,
// loads on the cache's own loader thread; the waveform builder reads blocks through getBlock.

#include "core/config.h"
#include "core/preload_cache.h"
#include "render/cache_keys.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class AudioBuffer;
class AudioBlockBuffer;
} // namespace Media
namespace Plugin {
class InputFileSource;
}
namespace System {
class IniFile;
}
namespace Render {
class RenderAudioWorker;
}

namespace Cache {

// Where an output sample lies in the source, in blocks of one second.
struct AudioBlockPosition {
    int32_t block = 0;
    uint32_t sourceRate = 0;   // samples per second (= per block) of the source
    int32_t sampleInBlock = 0;
    int32_t fraction = 0;      // past that sample, in 1/sceneRate of a source sample
    uint32_t sceneRate = 0;
    uint32_t step = 0;         // source advance per output sample, in the same units
    bool reverse = false;
};

// The object's audio position: its first sample at the scene rate, counted from its start.
struct AudioPosition {
    int64_t sampleIndex = 0;
    uint32_t sceneRate = 0;
};

class AudioCache {
public:
    using Store = System::PreLoadCache<AudioCacheKey, Media::AudioBlockBuffer, MediaCacheKeyHash>;

    AudioCache(Plugin::InputFileSource* input, System::IniFile* settings);
    ~AudioCache();

    // n stereo samples of the source (path, track) for an object at position; offset in seconds of
    // source at output sample 0; speed 1 plays as recorded. Null when the source has no rate. A
    // track above 50 throws "invalid track index".
    std::shared_ptr<Media::AudioBuffer> getAudio(const std::wstring& path, uint32_t track, AudioPosition position,
                                                 uint32_t n, double offset, double speed);
    // Asks for the blocks getAudio will need with the same arguments.
    void preLoadAudio(const std::wstring& path, uint32_t track, AudioPosition position, uint32_t n, double offset,
                      double speed);
    static AudioBlockPosition mapPosition(int64_t position, uint32_t sceneRate, uint32_t sourceRate, double offset,
                                          double speed);
    // Samples per second of a source name: the scene's audio rate for "*" names, else the file's.
    uint32_t getSourceRate(const std::wstring& name);
    // The block of a key: stored, loaded (files) or produced by a render (scenes); empty when missing.
    std::shared_ptr<Media::AudioBlockBuffer> getBlock(const AudioCacheKey& key);
    void loadBlock(const AudioCacheKey& key);
    void setCacheSize(int32_t megabytes);

    // The output routines; key's block number advances in place.
    void copySameRate(Media::AudioBuffer& out, AudioCacheKey& key, const AudioBlockPosition& position);
    void copyInterpolated(Media::AudioBuffer& out, AudioCacheKey& key, const AudioBlockPosition& position);
    void copyAveraged(Media::AudioBuffer& out, AudioCacheKey& key, const AudioBlockPosition& position);

    static uint64_t blockCost(const Media::AudioBlockBuffer& block);

    std::atomic<Render::RenderAudioWorker*> audioWorker{nullptr};
    Plugin::InputFileSource* input;
    int32_t cacheSize = 64; // "AudioCacheSize", MB
    Store cache;

private:
    System::Config::ParameterList settings_{"Cache"};
    System::Config::Int cacheSizeParameter_{settings_, "AudioCacheSize", cacheSize, 64};
    std::unique_ptr<System::Config::Binding> binding_;
};

} // namespace Cache
