#pragma once
// The render engine's service: the video render worker, the audio render worker and the movie player,
// in this order. Made at start-up after the edit service; it gives the cache service its workers for
// scene sources and installs what the edit model, the modal windows and the anchor handling ask of
// the render engine (stop playback, the "Render.video" settings, the anchor access).
//
// Shutdown: the entry function stops playback and the four workers (stopWorkers) before it releases
// the service; releasing destroys the player, then the audio worker, then the video worker, each
// saving its settings. A worker held by a plug-in call cannot be stopped: the entry function then
// ends the program without releasing anything (stopWorkers with a give-up).
// Threads: built, used for control and released on the UI thread.

#include "render/movie_player_service.h"
#include "render/render_audio_worker.h"
#include "render/render_video_worker.h"

#include <memory>

namespace Render {

class RenderService {
public:
    // The program's: the edit service singleton, the configuration of the settings service, the
    // XAudio2 service and the steady clock.
    RenderService();
    RenderService(Edit::EditService& edit, RenderVideoWorker::Config config,
                  std::unique_ptr<MoviePlayerService::SoundOutput> sound = nullptr, PlayClock clock = PlayClock());
    ~RenderService();
    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    // The live service, or null.
    static RenderService* current();

    // Ends "RenderVideoWorker", "RenderObjectWorkerVideo", "RenderAudioWorker" and
    // "RenderObjectWorkerAudio", in this order; the video frame under way is given up.
    void stopWorkers();
    // The same, given up when giveUp says so before a worker's running task has ended (a plug-in
    // call that does not return): false, that worker and the ones after it left running. The
    // program must then end without releasing the service.
    bool stopWorkers(const Worker::WorkerThread::GiveUp& giveUp);

    RenderVideoWorker videoWorker;
    RenderAudioWorker audioWorker;
    MoviePlayerService player;

private:
    void installHooks();
    void removeHooks();
};

} // namespace Render
