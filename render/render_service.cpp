/*
 * Owns the render engine's video worker, audio worker and movie player. It wires them into the
 * edit hooks, the modal window scope, the anchor and media item access and the cache service. It
 * publishes itself through a process-wide pointer that current() reads. Construction installs the
 * hooks and then registers the service; destruction unregisters it, removes the hooks, stops
 * playback and then stops the workers.
 */
#include "render/render_service.h"

#include "core/singleton.h"
#include "edit/edit_hooks.h"
#include "edit/edit_service.h"
#include "render/anchor_access.h"
#include "render/cache_service.h"
#include "render/media_item_access.h"
#include "window/modal_scope.h"

#include <atomic>
#include <cstring>

namespace Render {

namespace {
// Atomic, so current() can load it from any thread while a constructor or destructor changes it.
std::atomic<RenderService*> g_service{nullptr};
}

// Delegates to the full constructor with the edit service singleton and the loaded worker
// configuration; the sound output and clock take their defaults.
RenderService::RenderService()
    : RenderService(System::Singleton<Edit::EditService>::get(), RenderVideoWorker::Config::load()) {}

RenderService::RenderService(Edit::EditService& edit, RenderVideoWorker::Config config,
                             std::unique_ptr<MoviePlayerService::SoundOutput> sound, PlayClock clock)
    : videoWorker(&edit, config), audioWorker(&edit), player(edit, videoWorker, audioWorker, std::move(sound),
                                                             std::move(clock), config.settingsIni) {
    installHooks();
    RenderService* none = nullptr;
    // Set only when no service is registered, so a second live instance never replaces the first
    // one in current().
    g_service.compare_exchange_strong(none, this);
}

RenderService::~RenderService() {
    RenderService* self = this;
    // Cleared only if this instance is the registered one, so destroying an unregistered instance
    // leaves the live one in place.
    g_service.compare_exchange_strong(self, nullptr);
    // Hooks go first, so the edit model and modal windows can no longer reach the player or
    // workers while they stop.
    removeHooks();
    player.stop(false);
    stopWorkers();
}

RenderService* RenderService::current() { return g_service.load(); }

void RenderService::stopWorkers() {
    videoWorker.stop();
    audioWorker.stop();
}

bool RenderService::stopWorkers(const Worker::WorkerThread::GiveUp& giveUp) {
    // The && short-circuits: when the video worker gives up, the audio worker is not asked to stop
    // at all.
    return videoWorker.stop(giveUp) && audioWorker.stop(giveUp);
}

void RenderService::installHooks() {
    auto& hooks = Edit::editHooks();
    hooks.stopPlayback = [this] { player.stop(false); };
    // Maps a setting key to the int member it edits, and returns null for any other key; for
    // example, "CameraGrid" yields &videoWorker.cameraGrid.
    hooks.renderSetting = [this](const char* key) -> int* {
        for (auto [name, member] : {std::pair{"GridXY", &videoWorker.gridXY}, std::pair{"CameraGrid", &videoWorker.cameraGrid},
                                    std::pair{"VisibleClippingObject", &videoWorker.visibleClippingObject},
                                    std::pair{"CameraFreeView", &videoWorker.cameraFreeView}})
            if (std::strcmp(key, name) == 0)
                return member;
        if (std::strcmp(key, "VisibleLevelMeter") == 0)
            return &player.visibleLevelMeter;
        return nullptr;
    };
    Window::ModalScope::stopPlayback = [this] { player.stop(false); };
    installAnchorRenderAccess();
    installMediaItemRenderAccess();
    // With no cache service running, the workers are simply not handed over.
    if (auto* caches = Cache::CacheService::current())
        caches->setRenderWorkers(&videoWorker, &audioWorker);
}

void RenderService::removeHooks() {
    auto& hooks = Edit::editHooks();
    hooks.stopPlayback = nullptr;
    hooks.renderSetting = nullptr;
    Window::ModalScope::stopPlayback = nullptr;
    removeAnchorRenderAccess();
    removeMediaItemRenderAccess();
    if (auto* caches = Cache::CacheService::current())
        caches->setRenderWorkers(nullptr, nullptr);
}

MoviePlayerInstance::MoviePlayerInstance() {
    auto* service = RenderService::current();
    // Null when no service is live, so every user must check moviePlayer.
    moviePlayer = service ? &service->player : nullptr;
}

} // namespace Render
