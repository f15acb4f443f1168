/*
 * Renders a scene's sound one frame at a time. An AudioSection walks the layers on the calling
 * thread, tracking the enclosing group-audio controls and the active time control, and hands each
 * audible or control object to the worker, which queues a copy of the walk's context on the object
 * worker. The object worker first sizes and clears the target, then mixes the objects into it in
 * queue order, so whoever reads the target must wait for those tasks. Queued requests render on
 * the request worker under a read section; pre-input renders and scene audio blocks render on the
 * caller's thread.
 */
#include "render/render_audio_worker.h"

#include "core/log.h"
#include "edit/edit_service.h"
#include "edit/effect_manager.h"
#include "edit/layer.h"
#include "edit/object.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "render/control_state.h"
#include "render/rendering_object.h"

#include <exception>
#include <utility>

namespace Render {

namespace Name = Effect::BuiltinName;

namespace {

// The last layer the object's control reaches, compared inclusively by the callers: its own layer
// plus its range count, or plus AllLayers when the count is 0.
int32_t rangeEnd(const Edit::Object& object) {
    const int count = Edit::EffectManager::getLayerRangeCount(object);
    return object.layer + (count == 0 ? Edit::LayerObjectList::AllLayers : count);
}

int64_t sampleOf(const Edit::Scene& scene, int64_t frame) {
    return firstSampleOfFrame(scene.audioRate, frame, scene.rate, scene.scale);
}

// The audio form of the section render; local to one call.
class AudioSection {
public:
    AudioSection(RenderAudioWorker& worker, Edit::Scene* scene, int32_t frame, Media::AudioBuffer* target)
        : worker_(worker), scene_(scene) {
        context_.scene = scene;
        context_.frame = context_.requestedFrame = context_.sectionFrame = context_.renderSequence = frame;
        context_.time = frame;
        context_.audioTarget = target;
        context_.audioRange.rate = scene->audioRate;
        context_.audioRange.sample = sampleOf(*scene, frame);
        // The count is the gap between the first samples of this frame and the next, so
        // consecutive frames tile the samples with no gap or overlap even when the rates do not
        // divide evenly.
        context_.audioRange.count = static_cast<int32_t>(sampleOf(*scene, int64_t{frame} + 1) - context_.audioRange.sample);
    }

    void run() {
        const int32_t count = context_.audioRange.count;
        // The sizing task is queued before the recursion check, so even a recursive scene leaves a
        // silent target of the right length.
        worker_.queueObjectTask([target = context_.audioTarget, count] {
            target->allocate(count, 2);
            target->clear();
        });
        // Not held means this scene is already being rendered further up the chain, so it contains
        // itself.
        RenderWorkerBase::KeyScope key(worker_, scene_->id);
        if (!key.held()) {
            System::Log::warn("Render::RenderWorkerBase::RenderSection::RenderSection", "recursive scene. index=%d num=%d",
                              scene_->id, static_cast<int>(worker_.renderingKeys().size()));
            return;
        }
        for (int32_t layer = 0; layer <= scene_->lastUsedLayer; ++layer)
            renderLayer(layer);
    }

private:
    void restoreTime() {
        context_.frame = context_.requestedFrame;
        context_.time = context_.frame;
        context_.audioRange.sample = sampleOf(*scene_, context_.frame);
    }

    void renderLayer(int32_t layer) {
        // A time control covers layers up to and including timeControlEnd_; on the first layer
        // beyond it the time is restored before this layer's object is looked up.
        if (context_.timeControl && timeControlEnd_ != 0 && timeControlEnd_ < layer) {
            context_.timeControl.reset();
            timeControlEnd_ = 0;
            restoreTime();
        }
        // Hidden layers, objects off the frame and objects that are not audible give nothing.
        const std::shared_ptr<Edit::Object> object = scene_->findLayerObject(layer, context_.frame, Effect::MediaAudio);
        if (!object)
            return;
        context_.layer = layer;
        context_.layerVolume.reset();
        // Groups nest with the innermost at the back; groups whose range ended below this layer
        // are dropped, so the next one out becomes the object's audio group.
        while (!groups_.empty() && groups_.back().endLayer < layer)
            groups_.pop_back();
        context_.audioGroup = groups_.empty() ? nullptr : groups_.back().object;

        const Effect::EffectBase& top = *object->effects.front();
        if (top.kind == Effect::KindControl) {
            if (isEffectNamed(top, Name::GroupAudioControl)) {
                if (auto* state = GroupAudioControlState::find(object.get())) {
                    const auto& enclosing = context_.audioGroup;
                    // -1 tells the state that this group sits inside no other group.
                    state->parentGroupLayer.store(enclosing ? enclosing->layer : -1, std::memory_order_relaxed);
                }
                worker_.renderingControlObject(context_, object);
                context_.audioGroup = object;
                groups_.push_back({object, rangeEnd(*object)});
            } else if (isEffectNamed(top, Name::TimeControl)) {
                // A new time control replaces the active one instead of stacking, so the time is
                // restored first and the new control works from the requested frame.
                if (context_.timeControl) {
                    context_.timeControl.reset();
                    restoreTime();
                }
                context_.setObject(object);
                object->effects.front()->preInputAudio(context_);
                context_.timeControl = object;
                // Without a layer range the control ends on its own layer, so the next layer
                // restores the time.
                timeControlEnd_ = object->layerRange ? rangeEnd(*object) : object->layer;
            } else {
                worker_.renderingControlObject(context_, object);
            }
            return;
        }
        // Only input objects followed by an output effect take part, and that output must carry
        // audio.
        if (top.kind != Effect::KindInput || object->effects.size() < 2)
            return;
        const uint8_t outputMedia = object->effects[1]->media;
        if (outputMedia != Effect::MediaAudio && outputMedia != Effect::MediaVideoAudio)
            return;
        const Edit::Layer& record = *scene_->getLayer(layer).layer;
        // Default volume 100 and balance 0 leave layerVolume null; it was reset above, so an
        // earlier layer's volume never carries over.
        if (record.volume != 100.0f || record.balance != 0.0f)
            context_.layerVolume = std::make_shared<Media::Volume>(Media::Volume::fromLayer(record.volume, record.balance));
        worker_.renderingObject(context_, object);
    }

    struct GroupEntry {
        std::shared_ptr<Edit::Object> object;
        int32_t endLayer;
    };

    RenderAudioWorker& worker_;
    Edit::Scene* scene_;
    RenderingObject context_;
    std::vector<GroupEntry> groups_;
    int32_t timeControlEnd_ = 0;
};

} // namespace

RenderWorkerBase::RenderSection::RenderSection(RenderAudioWorker& worker, Edit::Scene* scene, int32_t frame,
                                               Media::AudioBuffer* target) {
    AudioSection(worker, scene, frame, target).run();
}

// ---- the worker ----

RenderAudioWorker::RenderAudioWorker(Edit::EditService* edit)
    : edit_(edit), requestWorker_(std::make_unique<Worker::WorkerThread>("RenderAudioWorker")),
      objectWorker_(std::make_unique<Worker::WorkerThread>("RenderObjectWorkerAudio")) {
    objectWorker_->setMax(10);
}

RenderAudioWorker::~RenderAudioWorker() {
    // The request worker, which feeds the object worker, is stopped first.
    requestWorker_->stop();
    objectWorker_->stop();
}

void RenderAudioWorker::stop() {
    requestWorker_->stop();
    objectWorker_->stop();
}

bool RenderAudioWorker::stop(const Worker::WorkerThread::GiveUp& giveUp) {
    // The && stops short: when the request worker gives up, the object worker is left running and
    // false is returned.
    return requestWorker_->stop(giveUp) && objectWorker_->stop(giveUp);
}

namespace {
// The pre-input request the calling thread is rendering, if any.
thread_local std::shared_ptr<RenderAudioWorker::RenderingBuffer> requesting;
} // namespace

void RenderAudioWorker::queueObjectTask(Worker::WorkerThread::Task task) {
    // Inside requestPreInputAudio the caller may hold a lock that a queued step needs, so steps go
    // in without waiting for room and are skipped once the buffer is abandoned. On the object
    // worker itself, or outside such a request, the base class queues as usual.
    if (requesting && !objectWorker_->isWorkerThread()) {
        objectWorker_->addTaskNow(0, [buffer = requesting, task = std::move(task)] {
            if (!buffer->abandoned())
                task();
        });
        return;
    }
    RenderWorkerBase::queueObjectTask(*objectWorker_, std::move(task));
}

void RenderAudioWorker::requestRenderingAudio(RenderTaskType type, int frame, AudioCallback callback) {
    // A new preview drops the queued previews, so only the latest frame asked for is rendered;
    // other types are all kept.
    if (type == RenderTaskType::Preview)
        requestWorker_->removeTask(static_cast<int>(RenderTaskType::Preview));
    requestWorker_->addTask(static_cast<int>(type), [this, frame, callback = std::move(callback)] {
        renderingAudio(frame, callback);
    });
}

void RenderAudioWorker::renderingAudio(int frame, const AudioCallback& callback) {
    // The buffer lives on this stack frame, which is why both paths wait for the object worker
    // before leaving the block.
    Media::AudioBuffer buffer;
    {
        auto section = edit_->beginReadSection();
        ChainScope chain(*this);
        try {
            RenderSection(*this, &section.scene(), frame, &buffer);
        } catch (...) {
            // The queued tasks mix into the buffer: let them finish first.
            objectWorker_->waitTask();
            throw;
        }
        // The read section closes at the end of this block, after the object tasks are done, so
        // the callback runs without the edit lock.
        objectWorker_->waitTask();
    }
    if (callback)
        callback(frame, buffer);
}

std::shared_ptr<RenderAudioWorker::RenderingBuffer>
RenderAudioWorker::requestPreInputAudio(Edit::Scene* scene, int frame, std::function<void()> finished) {
    auto buffer = std::make_shared<RenderingBuffer>();
    // Whatever happens to the render, the buffer's event is set: by the last task, or when that task
    // is dropped by a stopping worker.
    struct Completion {
        std::shared_ptr<RenderingBuffer> buffer;
        std::function<void()> finished;
        bool failed = false;
        // Runs when the last owner lets go. A failed render is cleared before the event is set, so
        // waiters read silence.
        ~Completion() {
            if (failed)
                buffer->clear();
            buffer->set();
            if (finished)
                finished();
        }
    };
    auto completion = std::make_shared<Completion>();
    completion->buffer = buffer;
    completion->finished = std::move(finished);
    struct Requesting {
        // Sets the thread's current request for the render's duration and puts the previous one
        // back, so nested requests on one thread each route their own steps.
        explicit Requesting(std::shared_ptr<RenderingBuffer> buffer) : saved(std::exchange(requesting, std::move(buffer))) {}
        ~Requesting() { requesting = std::move(saved); }
        std::shared_ptr<RenderingBuffer> saved;
    } scope(buffer);
    try {
        // A std::exception from the walk is logged and turns into a silent buffer instead of
        // reaching the caller; the final task is queued either way.
        RenderSection(*this, scene, frame, buffer.get());
    } catch (const std::exception& e) {
        System::Log::error("Render::RenderAudioWorker::requestPreInputAudio", "%s", e.what());
        completion->failed = true;
    }
    // Skipped or dropped, this step still sets the event as it goes.
    queueObjectTask([completion = std::move(completion)]() mutable {
        // Stored with release before the reset below sets the event, so a waiter that sees the
        // event also sees completed() true.
        completion->buffer->completed_.store(true, std::memory_order_release);
        // Resetting here runs Completion's destructor now, on the object worker, instead of
        // whenever the task object is destroyed.
        completion.reset();
    });
    return buffer;
}

void RenderAudioWorker::createSceneAudioBlock(Edit::Scene* scene, int blockIndex, BlockCallback callback) {
    constexpr const char* Tag = "Render::RenderAudioWorker::createSceneAudioBlock";
    const int32_t rate = scene->audioRate;
    auto block = std::make_shared<Media::AudioBlockBuffer>();
    block->allocate(rate, 2);
    block->clear();
    const int64_t samples = block->samples;
    // One frame buffer serves every frame: each frame's sizing, mixing and copy tasks run in queue
    // order, so a copy reads its frame before the next frame's sizing clears it.
    auto frameBuffer = std::make_shared<Media::AudioBuffer>();
    // Example: audioRate 48000, scene rate 30, scale 1, block 2 gives first 96000 and starting
    // frame 96000×30/48000 = 60, the frame holding the block's first sample (integer division
    // rounds down).
    const int64_t first = int64_t{blockIndex} * rate;
    int64_t frame = rate > 0 ? first * scene->rate / (int64_t{scene->scale} * rate) : 0;
    int64_t written = 0;
    while (written < samples && frame <= scene->lastFrame) {
        RenderSection(*this, scene, static_cast<int32_t>(frame), frameBuffer.get());
        // The part of the frame before the block's start. After the first frame, first + written
        // equals the next frame's first sample, so skip is 0.
        const int64_t skip = first + written - sampleOf(*scene, frame);
        const int64_t n = sampleOf(*scene, frame + 1) - sampleOf(*scene, frame);
        // The unsigned cast also catches a negative skip, which would put the starting frame after
        // the block's first sample.
        if (static_cast<uint64_t>(skip) > static_cast<uint64_t>(n)) {
            System::Log::error(Tag, "invalid rendering sample position.");
            break;
        }
        queueObjectTask([block, frameBuffer, written, skip, n] {
            // A frame whose mixed length differs from n is left out, and that stretch of the
            // cleared block stays silent.
            if (frameBuffer->samples != n) {
                System::Log::error("Render::RenderAudioWorker::createSceneAudioBlock", "invalid rendering sample num.");
                return;
            }
            block->copyFrom(static_cast<uint32_t>(written), *frameBuffer, static_cast<uint32_t>(skip),
                            static_cast<uint32_t>(n));
        });
        // The loop ends when the block is full or the scene has no more frames; an unfilled
        // remainder stays silent.
        written += n - skip;
        ++frame;
    }
    // Queued after all the copies, so the callback receives the finished block.
    queueObjectTask([block, callback = std::move(callback)] {
        if (callback)
            callback(block);
    });
}

// ---- the object steps ----

void RenderAudioWorker::renderingObject(RenderingObject& context, const std::shared_ptr<Edit::Object>& object) {
    context.setObject(object);
    // The current sample measured from the object's start, which is its offset into its own sound.
    context.audioRange.position = context.audioRange.sample - sampleOf(*context.scene, object->start);
    context.collectFilterObjects(Effect::MediaAudio);
    context.collectGroupAudioControlObjects();
    context.preInputAudio();
    // The context is copied into the task because the walk goes on changing it; the chain is reset
    // so the next object starts a chain of its own.
    queueObjectTask([copy = context]() mutable { copy.runAudioPipeline(); });
    context.chain.reset();
}

void RenderAudioWorker::renderingControlObject(RenderingObject& context, const std::shared_ptr<Edit::Object>& object) {
    context.setObject(object);
    context.audioRange.position = context.audioRange.sample - sampleOf(*context.scene, object->start);
    object->effects.front()->preInputAudio(context);
    // The control runs on the object worker with its own copy, in queue order between the objects
    // mixed before and after it.
    queueObjectTask([copy = context]() mutable { copy.object->effects.front()->controlAudio(copy); });
    context.chain.reset();
}

} // namespace Render
