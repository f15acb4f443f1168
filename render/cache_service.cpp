/*
 * Builds the cache members and makes the first live instance the global one, routing the edit
 * hooks for scene changes and cache clears to it. Only the instance that wins the compare-exchange
 * installs the hooks, and only that one removes them, so a second service neither replaces nor
 * clears them. Teardown stops the waveform builder and cancels pending loads before any member is
 * destroyed.
 */
#include "render/cache_service.h"

#include "core/singleton.h"
#include "edit/edit_hooks.h"
#include "media/input_plugin.h"

#include <atomic>

namespace Cache {

std::atomic<uint32_t> cacheGeneration{0};

namespace {

std::atomic<CacheService*> g_service{nullptr};

} // namespace

CacheService::CacheService(Plugin::InputFileSource* input, System::IniFile* settings)
    : input(input), imageCache(input, settings), audioCache(input, settings), modelCache(settings),
      waveformCache(input, &audioCache, settings), vramCache(&imageCache, settings) {
    // Kept so the destructor withdraws the buffers only when this service published them.
    publishedReadBuffers_ = Media::publishReadBuffers(&videoReadBuffer, &audioReadBuffer);
    CacheService* none = nullptr;
    if (g_service.compare_exchange_strong(none, this)) {
        auto& hooks = Edit::editHooks();
        hooks.dropSceneCaches = [this] { dropSceneSources(); };
        hooks.clearCaches = [this](bool withModelAndVram) { clearAll(withModelAndVram); };
    }
}

CacheService::~CacheService() {
    CacheService* self = this;
    if (g_service.compare_exchange_strong(self, nullptr)) {
        auto& hooks = Edit::editHooks();
        hooks.dropSceneCaches = nullptr;
        hooks.clearCaches = nullptr;
    }
    // The builder goes first because it reads audio blocks; cancelling the loads next keeps any
    // loader from running into a cache that is already destroyed.
    waveformCache.stopBuilding();
    imageCache.cache.cancelAll();
    audioCache.cache.cancelAll();
    modelCache.cache.cancelAll();
    if (publishedReadBuffers_)
        Media::withdrawReadBuffers(&videoReadBuffer, &audioReadBuffer);
    // The members go in reverse: VRAM, waveform, model, audio, image, then the buffers.
}

CacheService* CacheService::current() { return g_service.load(); }

void CacheService::setRenderWorkers(Render::RenderVideoWorker* video, Render::RenderAudioWorker* audio) {
    imageCache.videoWorker = video;
    audioCache.audioWorker = audio;
}

void CacheService::dropSceneSources() {
    // Flushed before the scene blocks the waveform builder reads through getBlock are erased.
    waveformCache.flush();
    auto isScene = [](const MediaCacheKey& key) { return isSceneName(key.name); };
    imageCache.cache.eraseIf(isScene);
    audioCache.cache.eraseIf(isScene);
}

void CacheService::clearAll(bool withModelAndVram) {
    if (withModelAndVram) {
        modelCache.cache.clear();
        vramCache.clear();
    }
    waveformCache.clear();
    imageCache.cache.clear();
    audioCache.cache.clear();
    if (input)
        input->clearFileCache();
    // Raised last, after every cache and the input's files are cleared, so an input that sees the
    // new value finds nothing stale left.
    ++cacheGeneration;
}

} // namespace Cache
