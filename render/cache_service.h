#pragma once
// The one owner of the media caches the effects read while rendering: the image, audio, model,
// waveform and VRAM caches, and the shared work buffers of the media readers and writers. Effects
// reach it through the mix-in Cache::CacheInstance.
//
// Lifetime: a reference-counted singleton made at start-up after the plug-in services and before
// the effect registry (it takes the input service and the settings ini that exist then); the render
// service gives it its workers for scene sources. At shutdown the waveform cache stops building
// right after the message loop (stopBuilding); the rest is cancelled and released after the render
// workers stopped, in the order VRAM, waveform, model, audio, image, each saving its setting.
// Threads: built and released on the UI thread; the caches from any thread (see each).

#include "media/image_buffer.h"
#include "media/read_buffer.h"
#include "render/audio_cache.h"
#include "render/image_cache.h"
#include "render/vram_cache.h"
#include "render/waveform_cache.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Render {
class RenderAudioWorker;
class RenderVideoWorker;
} // namespace Render

namespace Cache {

class CacheService {
public:
    // The output plug-ins' frame and audio conversions.
    struct VideoWriteBuffer {
        std::mutex mutex;
        System::AlignedBuffer data;
        Media::BitmapInfoHeader header{};
    };
    struct AudioWriteBuffer {
        std::mutex mutex;
        Media::RawAudioBuffer buffer;
    };

    // input: the input service (null: every file source stays empty); settings: the settings ini
    // the caches bind their sizes to (null: defaults, not saved).
    CacheService(Plugin::InputFileSource* input, System::IniFile* settings);
    ~CacheService();
    CacheService(const CacheService&) = delete;
    CacheService& operator=(const CacheService&) = delete;

    // The live service, or null.
    static CacheService* current();

    // Scene sources are drawn and mixed by these (null: scene sources stay empty).
    void setRenderWorkers(Render::RenderVideoWorker* video, Render::RenderAudioWorker* audio);
    // The current scene changed: builds under way are abandoned and every frame and block rendered
    // from a scene is dropped; file sources stay. UI thread.
    void dropSceneSources();
    // Clears the caches (with the model and VRAM caches for the cache-clear command), then has the
    // input service close its files. UI thread, inside an update section.
    void clearAll(bool withModelAndVram);

    // Members in construction order.
    Media::VideoReadBuffer videoReadBuffer;
    Media::AudioReadBuffer audioReadBuffer;
    VideoWriteBuffer videoWriteBuffer;
    AudioWriteBuffer audioWriteBuffer;
    Plugin::InputFileSource* input;
    ImageCache imageCache;
    AudioCache audioCache;
    ModelCache modelCache;
    WaveformCache waveformCache;
    VramCache vramCache;

private:
    bool publishedReadBuffers_ = false;
};

// Raised by every clear of all caches; media inputs compare it with the value they saw to know that
// what they keep of a file is stale.
extern std::atomic<uint32_t> cacheGeneration;

// Mix-in of the effects that read the caches: the live service, taken at construction.
class CacheInstance {
public:
    CacheInstance() : cacheService(CacheService::current()) {}
    CacheService* cacheService;
};

} // namespace Cache
