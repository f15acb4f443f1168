#pragma once
// The render engine as the program runs it, for benchmarks that render whole scenes: the GPU and text
// services, the edit, input and cache services and the video and audio render workers over the
// current scene. Message boxes are answered OK while it lives. One at a time, on the UI thread.

#include "bench/gpu.h"
#include "core/event_service.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/undo_service.h"
#include "media/direct2d_service.h"
#include "media/image_service.h"
#include "platform/window/message_box.h"
#include "plugin/input_service.h"
#include "render/cache_service.h"
#include "render/render_audio_worker.h"
#include "render/render_video_worker.h"

#include <memory>

namespace Bench {

struct RenderEngine {
    std::unique_ptr<Gpu> gpu;
    std::unique_ptr<Media::Direct2DService> direct2D;
    System::Singleton<Media::ImageService> imaging;
    System::Singleton<Plugin::InputService> input;
    std::unique_ptr<Event::EventService> events;
    std::unique_ptr<System::Singleton<Undo::UndoService>> undo;
    std::unique_ptr<System::Singleton<Edit::EditService>> edit;
    std::unique_ptr<Cache::CacheService> caches;
    std::unique_ptr<Render::RenderVideoWorker> video;
    std::unique_ptr<Render::RenderAudioWorker> audio;

    RenderEngine() {
        Platform::setMessageBoxHook([](const Platform::MessageBoxRequest&) { return Platform::IDOK; });
        gpu = std::make_unique<Gpu>(/*renderFormats=*/true);
        direct2D = std::make_unique<Media::Direct2DService>();
        events = std::make_unique<Event::EventService>();
        undo = std::make_unique<System::Singleton<Undo::UndoService>>();
        edit = std::make_unique<System::Singleton<Edit::EditService>>();
        caches = std::make_unique<Cache::CacheService>(&input.get(), nullptr);
        video = std::make_unique<Render::RenderVideoWorker>(&edit->get(), Render::RenderVideoWorker::Config{});
        audio = std::make_unique<Render::RenderAudioWorker>(&edit->get());
        caches->setRenderWorkers(video.get(), audio.get());
    }
    ~RenderEngine() {
        caches->setRenderWorkers(nullptr, nullptr);
        audio.reset();
        video.reset();
        caches.reset();
        edit.reset();
        undo.reset();
        events.reset();
        Platform::setMessageBoxHook(nullptr);
    }
    RenderEngine(const RenderEngine&) = delete;
    RenderEngine& operator=(const RenderEngine&) = delete;
};

} // namespace Bench
