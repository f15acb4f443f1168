#include "render/render_worker_base.h"

#include "core/log.h"

#include <exception>
#include <unordered_map>

namespace Render {

namespace {

// The sets of the calling thread, one per worker. An entry lives while its set is not empty or a
// chain scope of the thread refers to it.
thread_local std::unordered_map<const RenderWorkerBase*, RenderWorkerBase::Keys> t_keys;

} // namespace

RenderWorkerBase::Keys& RenderWorkerBase::renderingKeys() const { return t_keys[this]; }

RenderWorkerBase::ChainScope::ChainScope(const RenderWorkerBase& worker) : worker_(worker) {
    saved_.swap(worker.renderingKeys());
}

RenderWorkerBase::ChainScope::~ChainScope() {
    Keys& keys = worker_.renderingKeys();
    keys.swap(saved_);
    if (keys.empty())
        t_keys.erase(&worker_);
}

RenderWorkerBase::KeyScope::KeyScope(const RenderWorkerBase& worker, int32_t key)
    : worker_(worker), key_(key), held_(worker.renderingKeys().insert(key).second) {}

RenderWorkerBase::KeyScope::~KeyScope() {
    if (!held_)
        return;
    Keys& keys = worker_.renderingKeys();
    keys.erase(key_);
    if (keys.empty())
        t_keys.erase(&worker_);
}

void RenderWorkerBase::queueObjectTask(Worker::WorkerThread& worker, Worker::WorkerThread::Task task) {
    if (!worker.isWorkerThread()) {
        worker.addTask(0, std::move(task));
        return;
    }
    try {
        task();
    } catch (const std::exception& e) {
        System::Log::error("Worker::WorkerThread::processTask", "[%s] exception.\n%s", worker.name(), e.what());
    }
}

} // namespace Render
