/*
 * Implements the listener bookkeeping and event-command dispatch. The lists change under one
 * mutex, and each entry records the threads calling it, so removeListener can mark entries removed
 * and then wait on callEnded_ until only its own thread's calls remain. Commands travel as WM_USER
 * with the type in wparam and a value or pointer in lparam. processEventCommandMessage takes
 * ownership of posted payloads, and the discard hook frees the ones the loop drops unrun.
 */
#include "core/event_service.h"

#include "core/error_box.h"
#include "core/exception.h"
#include "core/log.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

namespace Event {

namespace {
// Atomic because current() may be read on any thread while the UI thread creates or releases the
// service.
std::atomic<EventService*> currentService{nullptr};
constexpr const char* CommandTag = "Event::EventService::processEventCommandMessage";

// A posted command that never ran still owns its payload.
void discardEventCommand(Platform::WindowHandle, uint32_t message, Platform::WPARAM type, Platform::LPARAM lparam) {
    if (message != Platform::WM_USER || lparam == 0)
        return;
    switch (static_cast<int>(type)) {
    case RethrowException:
    case ShowException: delete reinterpret_cast<std::exception*>(lparam); break;
    case ShowError: delete reinterpret_cast<std::wstring*>(lparam); break;
    case ClipboardImage: delete reinterpret_cast<std::shared_ptr<Media::ImageBuffer>*>(lparam); break;
    default: break;
    }
}
} // namespace

void Detail::ListBase::removeOwner(const void* owner, std::vector<std::shared_ptr<EntryBase>>& removed) {
    // Stable: the entries that stay keep their order.
    auto kept = std::stable_partition(entries_.begin(), entries_.end(),
                                      [owner](const std::shared_ptr<EntryBase>& e) { return e->owner != owner; });
    // Everything from kept on belongs to the owner. Marking those entries removed under the mutex
    // makes beginCall skip them, even in a snapshot a firing took earlier.
    for (auto it = kept; it != entries_.end(); ++it) {
        (*it)->removed = true;
        removed.push_back(std::move(*it));
    }
    entries_.erase(kept, entries_.end());
}

EventService::EventService()
    : lists_{&frameEvent,       &viewRangeEvent,   &rangeSelectEvent, &focusObjectEvent, &layerEvent,
             &anchorSectionEvent, &sceneEvent,     &videoResultEvent, &audioResultEvent, &preLoadEvent,
             &objectEvent,      &layerStateEvent,  &selectionEvent,   &explorerEvent,    &playEvent,
             &beginEvent,       &endEvent,         &projectLoadEvent, &projectSaveEvent} {
    currentService.store(this);
    Platform::setDiscardHook(discardEventCommand);
}

EventService::~EventService() {
    EventService* self = this;
    // The pointer is cleared only while it still names this service, so releasing an older service
    // leaves a newer one current.
    currentService.compare_exchange_strong(self, nullptr);
    // The freeing itself needs no service; it stays installed for commands dropped later.
}

EventService* EventService::current() { return currentService.load(); }

void EventService::removeListener(const void* owner) {
    std::vector<std::shared_ptr<Detail::EntryBase>> removed;
    std::unique_lock lock(mutex_);
    for (Detail::ListBase* list : lists_)
        list->removeOwner(owner, removed);
    if (removed.empty())
        return;
    // Wait for calls of the removed entries on other threads; a call on this thread is the caller
    // itself (a listener removing itself or others) and waiting for it would never end.
    auto self = std::this_thread::get_id();
    // The predicate runs under the lock and again after each notify from endCall; e.g. an entry
    // whose calling holds only this thread's id passes at once, while one running on a worker
    // blocks until that worker's endCall.
    callEnded_.wait(lock, [&] {
        for (auto& entry : removed) {
            for (auto id : entry->calling) {
                if (id != self)
                    return false;
            }
        }
        return true;
    });
    lock.unlock();
    // The callables are destroyed here (or by the last firing copy), outside the lock.
}

bool EventService::beginCall(Detail::EntryBase& entry) {
    std::lock_guard lock(mutex_);
    // Checking and recording happen in one locked step. Either removeListener later sees this
    // thread in calling and waits, or it marked the entry first and this call is skipped.
    if (entry.removed)
        return false;
    entry.calling.push_back(std::this_thread::get_id());
    return true;
}

void EventService::endCall(Detail::EntryBase& entry) {
    {
        std::lock_guard lock(mutex_);
        // Only one occurrence is erased, so a nested call of the same entry on this thread stays
        // recorded until its outer call ends.
        auto it = std::find(entry.calling.begin(), entry.calling.end(), std::this_thread::get_id());
        if (it != entry.calling.end())
            entry.calling.erase(it);
    }
    callEnded_.notify_all();
}

size_t EventService::listenerCount(const Detail::ListBase& list) const {
    std::lock_guard lock(mutex_);
    return list.entries_.size();
}

void EventService::processEventCommandMessage(int type, intptr_t lparam) {
    switch (type) {
    case VideoResult: {
        auto kind = Render::RenderTaskType::Preview;
        // The value arrives narrowed from lparam, and both result commands report the kind
        // Preview.
        int value = static_cast<int>(lparam);
        fireEvent(videoResultEvent, kind, value);
        return;
    }
    case AudioResult: {
        auto kind = Render::RenderTaskType::Preview;
        int value = static_cast<int>(lparam);
        fireEvent(audioResultEvent, kind, value);
        return;
    }
    case PreLoad:
        fireEvent(preLoadEvent);
        return;
    case EditSection:
        if (commandHooks.callEditSection)
            commandHooks.callEditSection(lparam);
        else
            System::Log::warn(CommandTag, "no handler for EventCommandType %d.", type);
        return;
    case EditSectionParam:
        if (commandHooks.callEditSectionParam)
            commandHooks.callEditSectionParam(reinterpret_cast<void*>(lparam));
        else
            System::Log::warn(CommandTag, "no handler for EventCommandType %d.", type);
        return;
    case RethrowException: {
        // A null lparam gives an empty text. The posted exception is freed before the throw, so
        // its payload is released whether or not anything catches the copy.
        std::unique_ptr<std::exception> posted(reinterpret_cast<std::exception*>(lparam));
        System::Exception copy(posted ? posted->what() : "");
        posted.reset();
        throw copy;
    }
    case ShowException: {
        std::unique_ptr<std::exception> posted(reinterpret_cast<std::exception*>(lparam));
        // Copied before the payload is freed, so the hook receives a pointer that is still valid.
        std::string text = posted ? posted->what() : "";
        posted.reset();
        System::errorBoxHooks().showExceptionText(text.c_str());
        return;
    }
    case ShowError: {
        std::unique_ptr<std::wstring> posted(reinterpret_cast<std::wstring*>(lparam));
        System::errorBoxHooks().showErrorText(posted ? *posted : std::wstring());
        return;
    }
    case UpdateLayout:
        if (commandHooks.updateLayout)
            commandHooks.updateLayout();
        else
            System::Log::warn(CommandTag, "no handler for EventCommandType %d.", type);
        return;
    case ClipboardImage: {
        std::unique_ptr<std::shared_ptr<Media::ImageBuffer>> posted(
            reinterpret_cast<std::shared_ptr<Media::ImageBuffer>*>(lparam));
        // A null payload or empty image pointer is logged like a missing hook; the unique_ptr
        // frees the payload on every path.
        if (commandHooks.setClipboardImage && posted && *posted)
            commandHooks.setClipboardImage(**posted);
        else
            System::Log::warn(CommandTag, "no handler for EventCommandType %d.", type);
        return;
    }
    case OutputFileEnd:
        if (commandHooks.outputFileEnd)
            commandHooks.outputFileEnd();
        else
            System::Log::warn(CommandTag, "no handler for EventCommandType %d.", type);
        return;
    default:
        System::Log::warn(CommandTag, "unknown EventCommandType.");
        return;
    }
}

bool postEventCommand(EventCommandType type, intptr_t lparam) {
    Platform::WindowHandle main = Platform::mainWindow();
    return main && Platform::postMessage(main, Platform::WM_USER, static_cast<Platform::WPARAM>(type), lparam);
}

bool sendEventCommand(EventCommandType type, intptr_t lparam) {
    Platform::WindowHandle main = Platform::mainWindow();
    return main && Platform::sendMessage(main, Platform::WM_USER, static_cast<Platform::WPARAM>(type), lparam);
}

bool dispatchEventCommand(uint32_t message, Platform::WPARAM wparam, Platform::LPARAM lparam) {
    // Every WM_USER counts as handled, even with no current service, in which case the command
    // does not run.
    if (message != Platform::WM_USER)
        return false;
    if (EventService* service = EventService::current())
        service->processEventCommandMessage(static_cast<int>(wparam), lparam);
    return true;
}

} // namespace Event
