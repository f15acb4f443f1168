#pragma once
// The image cache (still images and movie frames, also frames of scenes used as media) and the model
// cache (loaded 3-D models), two pre-load caches of the cache service.
//
// Scene frames come from the video render worker, never from the loader thread: preLoadVideoFrame of
// a "*" name takes on the key's production and has the scene rendered ahead (renderingSceneForCache);
// its read-back stores the frame. Run in an object's pre-input step, the render's tasks stand before
// the object's own, so the blocking getVideoFrame in that task finds the frame stored.
//
// A movie asked forward frame after frame (playback, an export: each pre-load a little after the
// last one of the same source) is read ahead: the loader thread decodes the next ReadAhead frames
// while the engine draws the current one, so the decoder goes on from where it stopped instead of
// waiting for the next request. A jump (scrubbing, a backward seek) reads ahead nothing.
//
// Threads: any render thread, the UI thread; loads on each cache's own loader thread.

#include "core/config.h"
#include "core/preload_cache.h"
#include "render/cache_keys.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Media {
class ImageBuffer;
class ModelBuffer;
} // namespace Media
namespace Plugin {
class InputFileSource;
}
namespace System {
class IniFile;
}

namespace Render {
class RenderVideoWorker;
}

namespace Cache {

// Budget in bytes of a size setting in megabytes: sign-extended, shifted left by 20.
uint64_t budgetOfMegabytes(int32_t megabytes);

class ImageCache {
public:
    using Store = System::PreLoadCache<ImageCacheKey, Media::ImageBuffer, MediaCacheKeyHash>;

    // settings: binds "ImageCacheSize" of section "Cache" (null: default, not saved). input may be
    // null (nothing opens).
    ImageCache(Plugin::InputFileSource* input, System::IniFile* settings);
    ~ImageCache();

    // Frame 0 of a still image file; empty when it cannot be read. Blocks until loaded.
    std::shared_ptr<Media::ImageBuffer> getImage(const std::wstring& path);
    void preLoadImage(const std::wstring& path);
    // The frame of a movie (or of a scene) at a time in seconds; empty when none. Blocks. A track
    // above 50 throws "invalid track index". A still picture (Plugin::InputFileSource::
    // isStillImageFile) is getImage's frame 0 at every time, its file not opened to ask its length.
    std::shared_ptr<Media::ImageBuffer> getVideoFrame(const std::wstring& path, uint32_t track, double time);
    void preLoadVideoFrame(const std::wstring& path, uint32_t track, double time);
    // The frame index of a movie at a time (-1: a scene, or no reader; 0: a still picture); the frame
    // of an index when it is stored already (never waits or loads).
    int32_t videoFrameIndex(const std::wstring& path, uint32_t track, double time);
    std::shared_ptr<Media::ImageBuffer> findVideoFrame(const std::wstring& path, uint32_t track, int32_t index);
    void setCacheSize(int32_t megabytes);

    // Frames of a movie decoded ahead of a forward pre-load.
    static constexpr int32_t ReadAhead = 4;

    // The loader of a key: the frame of the video source, stored with cost pitch x height.
    void loadFrame(const ImageCacheKey& key);

    // The scenes' frames are drawn by this worker; null: scene frames stay empty.
    std::atomic<Render::RenderVideoWorker*> videoWorker{nullptr};
    Plugin::InputFileSource* input;
    int32_t cacheSize = 768; // "ImageCacheSize", MB
    Store cache;

private:
    // The frame of a scene at a time: nearest frame, clamped to the scene.
    static int32_t sceneFrame(const Edit::Scene& scene, double time);
    // Whether name is read as a still picture (frame 0 whatever the time).
    bool isStill(const std::wstring& name) const;
    // Notes index as the last frame pre-loaded of name; whether it lies a little after the one before.
    bool movesForward(const std::wstring& name, int32_t index);

    // The last frame pre-loaded of each movie. Its own lock: the pre-loads of several render threads
    // meet here, and the store's lock must not be held while a load is posted.
    std::mutex forwardMutex_;
    std::unordered_map<std::wstring, int32_t> lastPreLoaded_;

    System::Config::ParameterList settings_{"Cache"};
    System::Config::Int cacheSizeParameter_{settings_, "ImageCacheSize", cacheSize, 768};
    std::unique_ptr<System::Config::Binding> binding_;
};

class ModelCache {
public:
    using Store = System::PreLoadCache<ModelCacheKey, Media::ModelBuffer, MediaCacheKeyHash>;

    explicit ModelCache(System::IniFile* settings);
    ~ModelCache();

    // The key of a model file: the path, or "*" + path with the coordinate adjustment.
    static ModelCacheKey makeKey(const std::wstring& path, bool adjust);
    // The loader of a key, on the loader thread: loads the model and stores it with the cost of its
    // parts' vertex data (each rounded down to 32 bytes).
    void loadModel(const ModelCacheKey& key);
    // The model effect's two calls: get blocks, request does not.
    std::shared_ptr<Media::ModelBuffer> getModel(const ModelCacheKey& key);
    void preLoadModel(const ModelCacheKey& key);
    void setCacheSize(int32_t megabytes);

    int32_t cacheSize = 64; // "ModelCacheSize", MB
    Store cache;

private:
    System::Config::ParameterList settings_{"Cache"};
    System::Config::Int cacheSizeParameter_{settings_, "ModelCacheSize", cacheSize, 64};
    std::unique_ptr<System::Config::Binding> binding_;
};

} // namespace Cache
