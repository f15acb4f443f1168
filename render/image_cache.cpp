/*
 * Implements the image and model caches on the pre-load store. A get blocks on a key and runs the
 * key's loader on a miss, while a request posts the loader without waiting. Scene frames bypass
 * the loader: preLoadVideoFrame takes on the key's production and hands it to the video worker,
 * whose callback stores the frame. A forward pre-load of a movie also requests the next ReadAhead
 * frames. Each size is a megabyte setting turned into the store's byte budget.
 */
#include "render/image_cache.h"

#include "core/ini_file.h"
#include "edit/scene.h"
#include "media/image_buffer.h"
#include "media/model_buffer.h"
#include "media/input_plugin.h"
#include "media/input_plugin.h"
#include "render/render_video_worker.h"

#include <algorithm>
#include <cmath>

namespace Cache {

uint64_t budgetOfMegabytes(int32_t megabytes) {
    // Casting through int64_t keeps the sign before the shift; 768 gives 805306368 bytes.
    return static_cast<uint64_t>(static_cast<int64_t>(megabytes)) << 20;
}

namespace {

uint64_t imageCost(const Media::ImageBuffer& image) {
    // Row pitch, padding included, times the rows: pitch 7680 and height 1080 cost 8294400.
    return static_cast<uint64_t>(image.pitch) * static_cast<uint64_t>(image.height);
}

} // namespace

// ---- image cache ----

ImageCache::ImageCache(Plugin::InputFileSource* input, System::IniFile* settings) : input(input) {
    if (settings)
        binding_ = std::make_unique<System::Config::Binding>(settings_, *settings);
    // Applies the bound setting, or the default, to the store's budget.
    setCacheSize(cacheSize);
    cache.loaderThread().setMax(16);
}

ImageCache::~ImageCache() { cache.cancelAll(); }

void ImageCache::setCacheSize(int32_t megabytes) {
    cacheSize = megabytes;
    cache.setBudget(budgetOfMegabytes(megabytes));
}

void ImageCache::loadFrame(const ImageCacheKey& key) {
    auto file = input ? input->getInputFile(key.name, Plugin::InputFileSource::KindVideo) : nullptr;
    // A missing reader or a failed read stores nothing, so the get waiting on this key comes back
    // empty.
    if (!file)
        return;
    if (auto image = file->readVideo(key.index))
        cache.store(key, image, imageCost(*image));
}

std::shared_ptr<Media::ImageBuffer> ImageCache::getImage(const std::wstring& path) {
    const ImageCacheKey key{path, 0};
    return cache.get(key, [this, key] { loadFrame(key); });
}

void ImageCache::preLoadImage(const std::wstring& path) {
    const ImageCacheKey key{path, 0};
    cache.request(key, [this, key] { loadFrame(key); });
}

int32_t ImageCache::sceneFrame(const Edit::Scene& scene, double time) {
    // Frames per second is rate over scale: rate 30000, scale 1001 and time 2.0 give round(59.94)
    // = 60, then the result is clamped to 0..lastFrame, with a negative lastFrame treated as 0.
    const double frame = std::round(static_cast<double>(scene.rate) * time / static_cast<double>(scene.scale));
    const double last = std::max(scene.lastFrame, 0);
    return static_cast<int32_t>(std::clamp(frame, 0.0, last));
}

std::shared_ptr<Media::ImageBuffer> ImageCache::getVideoFrame(const std::wstring& path, uint32_t track, double time) {
    const std::wstring name = Plugin::InputFileSource::MakeMultiTrackFileName(path, track).name;
    if (isSceneName(name)) {
        Edit::Scene* scene = getSceneFromFileName(name);
        if (!scene)
            return {};
        // The frame stored by a render, or the one a render is producing; nothing is loaded here.
        return cache.get({name, sceneFrame(*scene, time)}, {});
    }
    // A still picture is its frame 0 at every time: the file is opened only to load it.
    if (isStill(name))
        return getImage(name);
    auto file = input ? input->getInputFile(name, Plugin::InputFileSource::KindVideo) : nullptr;
    if (!file)
        return {};
    // The key holds the reader's frame for the time, so every time within one frame shares one
    // entry.
    const ImageCacheKey key{name, file->timeToFrame(time)};
    return cache.get(key, [this, key] { loadFrame(key); });
}

void ImageCache::preLoadVideoFrame(const std::wstring& path, uint32_t track, double time) {
    const std::wstring name = Plugin::InputFileSource::MakeMultiTrackFileName(path, track).name;
    if (isSceneName(name)) {
        Edit::Scene* scene = getSceneFromFileName(name);
        if (!scene)
            return;
        std::optional<Store::Producer> producer;
        // producer is filled only when this call takes on the key's production.
        cache.getOrProduce({name, sceneFrame(*scene, time)}, producer);
        Render::RenderVideoWorker* worker = videoWorker.load();
        if (!producer || !worker)
            return; // stored, or produced by another render; without a worker the key is released
        // Shared so the worker's callback keeps the producer alive until the frame arrives; a null
        // image is stored with cost 0.
        auto duty = std::make_shared<Store::Producer>(std::move(*producer));
        worker->renderingSceneForCache(scene, duty->key().index, [duty](std::shared_ptr<Media::ImageBuffer> image) {
            const uint64_t cost = image ? imageCost(*image) : 0;
            duty->store(std::move(image), cost);
        });
        return;
    }
    if (isStill(name)) {
        preLoadImage(name);
        return;
    }
    auto file = input ? input->getInputFile(name, Plugin::InputFileSource::KindVideo) : nullptr;
    if (!file)
        return;
    const ImageCacheKey key{name, file->timeToFrame(time)};
    cache.request(key, [this, key] { loadFrame(key); });
    // Reads ahead only for a valid index that closely follows the previous pre-load of the same
    // movie.
    if (key.index < 0 || !movesForward(name, key.index))
        return;
    // In frame order after the asked one, so the reader decodes straight on.
    const int32_t last = std::min(key.index + ReadAhead, file->frameCount - 1);
    for (int32_t index = key.index + 1; index <= last; ++index) {
        const ImageCacheKey ahead{name, index};
        cache.request(ahead, [this, ahead] { loadFrame(ahead); });
    }
}

int32_t ImageCache::videoFrameIndex(const std::wstring& path, uint32_t track, double time) {
    const auto source = Plugin::InputFileSource::MakeMultiTrackFileName(path, track);
    const std::wstring& name = source.name;
    // -1, as for a missing reader, so findVideoFrame of that index returns empty.
    if (isSceneName(name))
        return -1;
    if (isStill(name))
        return 0;
    auto file = input ? input->getInputFile(name, Plugin::InputFileSource::KindVideo) : nullptr;
    return file ? file->timeToFrame(time) : -1;
}

std::shared_ptr<Media::ImageBuffer> ImageCache::findVideoFrame(const std::wstring& path, uint32_t track, int32_t index) {
    const std::wstring name = Plugin::InputFileSource::MakeMultiTrackFileName(path, track).name;
    if (isSceneName(name) || index < 0)
        return {};
    return cache.find({name, index});
}

bool ImageCache::isStill(const std::wstring& name) const { return input && input->isStillImageFile(name); }

bool ImageCache::movesForward(const std::wstring& name, int32_t index) {
    // The index is recorded even when it is not forward, so after a seek the next call measures
    // from the new place. With previous 10, indexes 11 to 14 return true, while 15, 10 or the
    // first call for a name return false.
    std::lock_guard lock(forwardMutex_);
    auto [entry, added] = lastPreLoaded_.try_emplace(name, index);
    const int32_t previous = entry->second;
    entry->second = index;
    return !added && index > previous && index - previous <= ReadAhead;
}

// ---- model cache ----

ModelCache::ModelCache(System::IniFile* settings) {
    if (settings)
        binding_ = std::make_unique<System::Config::Binding>(settings_, *settings);
    setCacheSize(cacheSize);
    cache.loaderThread().setMax(16);
}

ModelCache::~ModelCache() { cache.cancelAll(); }

void ModelCache::setCacheSize(int32_t megabytes) {
    cacheSize = megabytes;
    cache.setBudget(budgetOfMegabytes(megabytes));
}

ModelCacheKey ModelCache::makeKey(const std::wstring& path, bool adjust) { return {adjust ? L"*" + path : path, 0}; }

void ModelCache::loadModel(const ModelCacheKey& key) {
    // A leading '*' selects the adjusted load, and the file path is the rest of the name.
    const bool adjust = isSceneName(key.name);
    const std::wstring path = adjust ? key.name.substr(1) : key.name;
    auto model = Media::ModelBuffer::loadFromFile(path.c_str(), adjust);
    if (!model)
        return;
    uint64_t cost = 0;
    for (const auto& part : model->parts)
        cost += (part.vertices.size() * sizeof(Media::ModelVertex)) & ~uint64_t{31};
    cache.store(key, model, cost);
}

std::shared_ptr<Media::ModelBuffer> ModelCache::getModel(const ModelCacheKey& key) {
    // Blocks on the load; when the model cannot be loaded nothing is stored.
    return cache.get(key, [this, key] { loadModel(key); });
}

void ModelCache::preLoadModel(const ModelCacheKey& key) {
    cache.request(key, [this, key] { loadModel(key); });
}

} // namespace Cache
