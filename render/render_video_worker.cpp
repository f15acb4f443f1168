/*
 * Drives video rendering on two worker threads: a request thread that takes whole-frame requests,
 * and an object thread that runs the per-object tasks queued by a section render.
 * requestRenderingFrame records a snapshot of a per-type cancel counter. renderingFrame renders
 * the scene under an edit read section, queues a callback task and waits for the object worker to
 * finish. frameAbandoned, which the tasks check, gives a frame up when the worker is stopping,
 * when the frame's counter has moved or when an edit waits for the lock; the request task then
 * renders the frame again. The scene renders for caches and sub-scenes use heap buffers that stay
 * alive as long as the tasks that capture them.
 */
#include "render/render_video_worker.h"

#include "core/exception.h"
#include "core/log.h"
#include "core/performance_counter.h"
#include "core/setting_service.h"
#include "core/singleton.h"
#include "edit/edit_service.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "platform/gpu/resource_pool.h"
#include "render/rendering_object.h"
#include "render/vram_cache.h"

#include <climits>
#include <cstdarg>
#include <cstdio>

namespace Render {

namespace {

constexpr const char* RequestTag = "Render::RenderVideoWorker::requestRenderingFrame";

} // namespace

// ---- configuration ----

RenderVideoWorker::Config RenderVideoWorker::Config::load() {
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    // Requires the settings service to exist already; it throws rather than using default values.
    if (!settings)
        throw System::makeException("Render::RenderVideoWorker::Config::load", "setting service not created.");
    Config config;
    config.temporaryImageCacheSize = settings->system.config.findValue("TemporaryImageCacheSize").toInt();
    const System::Color::RGBA mask = settings->styleColor.findValue("ClippingObjectMask").toRGBA();
    config.clippingObjectMask = {mask.r, mask.g, mask.b, mask.a};
    config.settingsIni = &settings->settingsIni();
    return config;
}

// ---- pre-rendered buffers ----

RenderVideoWorker::RenderingBuffer::RenderingBuffer(int32_t format, int32_t sampleCount, int32_t sampleQuality)
    : Media::RenderBuffer(format, sampleCount, sampleQuality) {}

RenderVideoWorker::RenderingBuffer::~RenderingBuffer() = default;

// After resolve() on a multisampled buffer this is the single-sample copy; otherwise it is the
// buffer itself.
Media::RenderBuffer& RenderVideoWorker::RenderingBuffer::picture() { return resolved_ ? *resolved_ : *this; }

void RenderVideoWorker::RenderingBuffer::resolve() {
    // A single-sample buffer, or one with nothing drawn into it, needs no resolve, and picture()
    // keeps returning the buffer itself.
    if (sampleCount <= 1 || !texture)
        return;
    if (!resolved_)
        resolved_ = std::make_unique<Media::RenderBuffer>(format, 1, 0);
    resolved_->createTexture2D(width, height, Platform::Gpu::TextureContents::Undefined);
    direct3D->context()->resolveSubresource(*resolved_->texture, *texture);
}

// ---- lifecycle ----

RenderVideoWorker::RenderVideoWorker(Edit::EditService* edit, Config config)
    : edit_(edit), requestWorker_(std::make_unique<Worker::WorkerThread>("RenderVideoWorker")),
      temporaryImageCacheSize_(config.temporaryImageCacheSize) {
    // Without an ini there is no binding, so the render settings are neither loaded nor saved.
    if (config.settingsIni)
        binding_ = std::make_unique<System::Config::Binding>(renderSettings, *config.settingsIni);
    objectWorker_ = std::make_unique<Worker::WorkerThread>("RenderObjectWorkerVideo");
    objectWorker_->setMax(8);
    const auto& c = config.clippingObjectMask;
    // Premultiplied by alpha, as the target's clear colour is; for example, (1, 0, 0, 0.5) becomes
    // (0.5, 0, 0, 0.5).
    clippingObjectMaskColor_ = {c[0] * c[3], c[1] * c[3], c[2] * c[3], c[3]};
}

RenderVideoWorker::~RenderVideoWorker() {
    // Both threads are stopped before any buffer is released, because queued tasks capture this
    // worker and draw into its buffers.
    stopping_ = true;
    requestWorker_->stop();
    objectWorker_->stop();
    objectWorker_.reset();
    binding_.reset();
    lastObjectImage.reset();
    resolvedFrame_.reset();
    frameBuffer_.reset();
    requestWorker_.reset();
}

void RenderVideoWorker::stop() {
    stopping_ = true;
    // The request thread stops first, so no new frame queues object tasks while the object thread
    // is stopping.
    requestWorker_->stop();
    objectWorker_->stop();
}

bool RenderVideoWorker::stop(const Worker::WorkerThread::GiveUp& giveUp) {
    stopping_ = true;
    // If the request thread gives up, the object thread is left running and false is returned.
    return requestWorker_->stop(giveUp) && objectWorker_->stop(giveUp);
}

void RenderVideoWorker::queueObjectTask(Worker::WorkerThread::Task task) {
    RenderWorkerBase::queueObjectTask(*objectWorker_, std::move(task));
}

void RenderVideoWorker::releaseIdleResources() {
    queueObjectTask([] { Platform::Gpu::ResourcePool::current().clear(); });
}

void RenderVideoWorker::trace(const char* format, ...) {
    if (!taskTrace)
        return;
    // Longer messages are cut to 127 characters by vsnprintf.
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    taskTrace(text);
}

// ---- whole frames ----

class RenderVideoWorker::FrameScope {
public:
    // Clears the sticky abandon flag and records which counter value this frame was asked at. The
    // type is stored last with release, so a thread that acquires a non-zero type also sees the
    // other two values.
    FrameScope(RenderVideoWorker& worker, RenderTaskType type, uint32_t asked) : worker_(worker) {
        worker.abandoned_.store(false, std::memory_order_relaxed);
        worker.frameAsked_.store(asked, std::memory_order_relaxed);
        worker.frameType_.store(static_cast<int>(type), std::memory_order_release);
    }
    // Type 0 makes frameAbandoned() return false once the frame is over.
    ~FrameScope() { worker_.frameType_.store(0, std::memory_order_release); }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

private:
    RenderVideoWorker& worker_;
};

bool RenderVideoWorker::frameAbandoned() {
    const int type = frameType_.load(std::memory_order_acquire);
    // Outside a frame, or for a type with no cancel counter, nothing is given up.
    if (type <= 0 || type >= static_cast<int>(cancelled_.size()))
        return false;
    // Once set, the flag stays set for the rest of the frame, so every later task skips its work
    // consistently.
    if (abandoned_.load(std::memory_order_acquire))
        return true;
    // Another thread rendering through this worker renders no part of its frame.
    if (!requestWorker_->isWorkerThread() && !objectWorker_->isWorkerThread())
        return false;
    // For example, a request taken when the counter was 3 is given up once cancelFrames has raised
    // it to 4, or as soon as an edit is waiting to write.
    if (stopping_.load() || cancelled_[type].load() != frameAsked_.load(std::memory_order_relaxed) ||
        (edit_ && edit_->editLock.writerWaiting())) {
        abandoned_.store(true, std::memory_order_release);
        return true;
    }
    return false;
}

void RenderVideoWorker::cancelFrames(RenderTaskType type) {
    // Raised first: a request taken from the queue meanwhile finds itself cancelled.
    ++cancelled_[static_cast<size_t>(type)];
    // Only requests still queued are removed; a frame already running is stopped through the
    // counter.
    requestWorker_->removeTask(static_cast<int>(type));
}

void RenderVideoWorker::requestRenderingFrame(RenderTaskType type, int frame, FrameCallback callback) {
    const auto kind = static_cast<size_t>(type);
    if (type == RenderTaskType::Preview) {
        // Only the newest preview matters, so any pending one is dropped; the request count lets a
        // running preview see that it has been replaced.
        requestWorker_->removeTask(static_cast<int>(RenderTaskType::Preview));
        ++previewRequests_;
    }
    const uint32_t asked = cancelled_[kind].load();
    const uint32_t preview = previewRequests_.load();
    requestWorker_->addTask(static_cast<int>(type), [this, type, kind, frame, asked, preview,
                                                     callback = std::move(callback)] {
        for (;;) {
            // A playback frame behind the play position is no longer wanted and is dropped.
            if (type == RenderTaskType::Playback && frame < playPosition.load())
                return;
            if (stopping_.load() || cancelled_[kind].load() != asked)
                return;
            System::PerformanceCounter counter;
            counter.start();
            // The loop repeats only when the frame was abandoned for an edit and is still wanted.
            const bool rendered = renderingFrame(type, frame, callback, asked);
            counter.stop();
            if (rendered) {
                System::Log::verbose(RequestTag, "rendered video frame [%d] %1.3lf ms", frame,
                                     counter.getElapsedMilliseconds());
                return;
            }
            // Given up for an edit: the next read section waits for it, then the frame is drawn again,
            // unless a newer preview replaces this one.
            if (type == RenderTaskType::Preview && previewRequests_.load() != preview)
                return;
        }
    });
}

bool RenderVideoWorker::renderingFrame(RenderTaskType type, int frame, const FrameCallback& callback,
                                       uint32_t asked) {
    // The read section is held until the method returns, which is after waitTask, so the scene
    // cannot change while the object tasks read it.
    auto section = edit_->beginReadSection();
    Edit::Scene* scene = &section.scene();
    if (Cache::VramCache* vram = Cache::VramCache::current())
        vram->beginFrame();

    Media::Direct3DService& d3d = Media::Direct3DService::Get();
    const auto samples = static_cast<int32_t>(d3d.sampleDesc.count);
    // The frame buffer is rebuilt only when the device's pixel format or sample count has changed;
    // otherwise it is reused across frames.
    if (!frameBuffer_ || frameBuffer_->format != d3d.pixelFormat || frameBuffer_->sampleCount != samples) {
        // The object worker is idle between frame renders: nothing draws into the old target now.
        frameBuffer_ = std::make_unique<Media::RenderBuffer>(d3d.pixelFormat, samples,
                                                             static_cast<int32_t>(d3d.sampleDesc.quality));
        resolvedFrame_.reset();
    }
    ResourceCache cache(temporaryImageCacheSize_);
    anchorList.clear();
    ChainScope chain(*this);
    FrameScope giving(*this, type, asked);

    // Anchors are collected only for previews; any other type renders with no anchor list.
    Anchor::AnchorList* anchors = type == RenderTaskType::Preview ? &anchorList : nullptr;
    try {
        RenderSection(*this, scene, frame, frameBuffer_.get(), &cache, anchors, INT_MAX, false, 0.0);
    } catch (...) {
        // Tasks already queued draw into the target and use the cache: wait for them first.
        objectWorker_->waitTask();
        throw;
    }
    // Capturing the callback by reference is valid because waitTask below blocks until this task
    // has run.
    queueObjectTask([this, frame, &callback] {
        if (frameAbandoned())
            return;
        trace("callback");
        Media::RenderBuffer* shown = frameBuffer_.get();
        // The callback always receives a single-sample picture: a multisampled frame is resolved
        // into resolvedFrame_ first.
        if (shown->sampleCount > 1 && shown->texture) {
            if (!resolvedFrame_)
                resolvedFrame_ = std::make_unique<Media::RenderBuffer>(shown->format, 1, 0);
            resolvedFrame_->createTexture2D(shown->width, shown->height, Platform::Gpu::TextureContents::Undefined);
            shown->direct3D->context()->resolveSubresource(*resolvedFrame_->texture, *shown->texture);
            shown = resolvedFrame_.get();
        }
        if (callback)
            callback(frame, *shown, anchorList);
    });
    objectWorker_->waitTask();
    // False means the frame was given up, and the request task then tries it again.
    return !abandoned_.load(std::memory_order_acquire);
}

// ---- pre-input renders ----

void RenderVideoWorker::renderingSceneForCache(Edit::Scene* scene, int frame,
                                               std::function<void(std::shared_ptr<Media::ImageBuffer>)> callback) {
    Media::Direct3DService& d3d = Media::Direct3DService::Get();
    auto buffer = std::make_shared<RenderingBuffer>(d3d.pixelFormat, static_cast<int32_t>(d3d.sampleDesc.count),
                                                    static_cast<int32_t>(d3d.sampleDesc.quality));
    auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize_);
    // The buffer and cache are shared pointers captured here, so they outlive this call until the
    // task has run.
    auto readBack = [this, buffer, cache, callback = std::move(callback)] {
        // Part of a frame given up: the picture may be unfinished, so no cache keeps it.
        if (frameAbandoned())
            return;
        trace("read back");
        buffer->resolve();
        if (callback)
            callback(buffer->picture().createImageBuffer());
    };
    try {
        // Sections queue their tasks and return; this call does not wait for any drawing to
        // finish.
        RenderSection(*this, scene, frame, buffer.get(), cache.get(), nullptr, INT_MAX, false, 0.0);
    } catch (...) {
        // The buffers outlive the tasks already queued; the callback is dropped undelivered.
        queueObjectTask([buffer, cache] {});
        throw;
    }
    queueObjectTask(std::move(readBack));
}

std::shared_ptr<RenderVideoWorker::RenderingBuffer> RenderVideoWorker::renderingSceneFrame(Edit::Scene* scene, int frame,
                                                                                          double time, int lastLayer) {
    Media::Direct3DService& d3d = Media::Direct3DService::Get();
    auto buffer = std::make_shared<RenderingBuffer>(d3d.pixelFormat, static_cast<int32_t>(d3d.sampleDesc.count),
                                                    static_cast<int32_t>(d3d.sampleDesc.quality));
    auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize_);
    try {
        // Renders as a sub-scene at the given time, up to lastLayer.
        RenderSection(*this, scene, frame, buffer.get(), cache.get(), nullptr, lastLayer, true, time);
    } catch (...) {
        queueObjectTask([buffer, cache] {});
        throw;
    }
    // Holds both until the object worker has drawn the scene.
    queueObjectTask([this, buffer, cache] {
        trace("hold");
        buffer->resolve();
    });
    // Returned before the queued tasks have drawn into it.
    return buffer;
}

void RenderVideoWorker::renderingSceneLayers(Edit::Scene* scene, double time, int lastLayer, Anchor::AnchorList* anchors,
                                             std::function<void(Media::RenderBuffer*)> callback) {
    Media::Direct3DService& d3d = Media::Direct3DService::Get();
    auto buffer = std::make_shared<RenderingBuffer>(d3d.pixelFormat, static_cast<int32_t>(d3d.sampleDesc.count),
                                                    static_cast<int32_t>(d3d.sampleDesc.quality));
    auto cache = std::make_shared<ResourceCache>(temporaryImageCacheSize_);
    try {
        // The frame is the time truncated toward zero; for example, 12.7 gives frame 12, while the
        // section still gets 12.7 as its time.
        RenderSection(*this, scene, static_cast<int>(time), buffer.get(), cache.get(), anchors, lastLayer, true, time);
    } catch (...) {
        queueObjectTask([buffer, cache] {});
        throw;
    }
    queueObjectTask([this, buffer, cache, callback = std::move(callback)] {
        if (frameAbandoned())
            return;
        trace("layers");
        buffer->resolve();
        if (callback)
            callback(&buffer->picture());
    });
}

} // namespace Render
