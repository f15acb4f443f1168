#pragma once
// The UI thread's notification hub: one listener list per kind of change, each entry keyed by its
// owner, and the dispatch of the event commands that other threads post or send to the main window.
//
// Threads: lists are normally added to and fired on the UI thread, but addListener, removeListener
// and fireEvent are safe from any thread (an edit read section removes its listeners on the worker
// that held it). Once removeListener returns, none of the removed listeners runs again, not even
// from a firing already under way on another thread: removeListener waits for such a call to end.
// A listener may add or remove listeners (its own included) while its list fires; entries added
// during a firing run from the next firing on. A listener must not wait for a thread that is
// removing listeners whose calls are running.

#include "platform/window/message_loop.h"
#include "core/render_task_type.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Edit {
class Object;
}
namespace Media {
class ImageBuffer;
}

namespace Event {

class EventService;

// What wparam of WM_USER carries to the main window.
enum EventCommandType : int {
    VideoResult = 0,      // lparam: value; fires videoResultEvent(Preview, value)
    AudioResult = 1,      // lparam: value; fires audioResultEvent(Preview, value)
    PreLoad = 2,          // fires preLoadEvent
    EditSection = 3,      // sent; lparam: the generic plug-in host's request for an edit callback
    EditSectionParam = 4, // sent; lparam: the same for a callback with a parameter
    RethrowException = 5, // posted; lparam: std::exception* owned by the message, thrown on the UI thread
    ShowException = 6,    // posted; lparam: std::exception* owned by the message
    ShowError = 7,        // posted; lparam: std::wstring* owned by the message
    UpdateLayout = 8,     // posted
    ClipboardImage = 9,   // posted; lparam: std::shared_ptr<Media::ImageBuffer>* owned by the message
    OutputFileEnd = 10,   // posted
};

namespace Detail {

// One subscription. Its state is guarded by the service's mutex.
struct EntryBase {
    const void* owner;
    bool removed = false;
    // Threads in a call of this entry now (a thread may appear more than once when it nests).
    std::vector<std::thread::id> calling;
    explicit EntryBase(const void* o) : owner(o) {}
    virtual ~EntryBase() = default;
};

class ListBase {
public:
    virtual ~ListBase() = default;
    // Caller holds the service's mutex. Moves the owner's entries to removed, marked removed.
    void removeOwner(const void* owner, std::vector<std::shared_ptr<EntryBase>>& removed);

protected:
    std::vector<std::shared_ptr<EntryBase>> entries_;
    friend class Event::EventService;
};

} // namespace Detail

// A list of listeners of one signature, fired with the arguments by reference.
template <class... Args>
class ListenerList : public Detail::ListBase {
public:
    using Callable = std::function<void(Args&...)>;

private:
    struct Entry : Detail::EntryBase {
        Callable callable;
        Entry(const void* o, Callable c) : EntryBase(o), callable(std::move(c)) {}
    };
    friend class EventService;
};

// Hooks through which event commands reach services that register them. Each is set by its
// service while it exists (UI thread); an empty hook makes its command log a WARN and do nothing.
struct EventCommandHooks {
    std::function<void(intptr_t callback)> callEditSection;          // 3: generic plug-ins
    std::function<void(void* record)> callEditSectionParam;          // 4: generic plug-ins
    std::function<void()> updateLayout;                              // 8: window service
    std::function<void(const Media::ImageBuffer& image)> setClipboardImage; // 9: clipboard
    std::function<void()> outputFileEnd;                             // 10: output service
};

class EventService {
public:
    // Sets the process-wide current service (EventInstance's default); cleared when destroyed.
    // Also makes the message loop free the payload of posted commands that are dropped unrun.
    EventService();
    ~EventService();
    EventService(const EventService&) = delete;
    EventService& operator=(const EventService&) = delete;

    // The live service, null before its creation and after its release.
    static EventService* current();

    ListenerList<int> frameEvent;                                   // frame
    ListenerList<int, int> viewRangeEvent;                          // first, count
    ListenerList<int, int> rangeSelectEvent;                        // start, end (-1: none)
    ListenerList<std::shared_ptr<Edit::Object>> focusObjectEvent;   // focus object or empty
    ListenerList<int> layerEvent;                                   // layer
    ListenerList<int> anchorSectionEvent;                           // section
    ListenerList<int> sceneEvent;                                   // scene id
    ListenerList<Render::RenderTaskType, int> videoResultEvent;     // kind, value
    ListenerList<Render::RenderTaskType, int> audioResultEvent;     // kind, value
    ListenerList<> preLoadEvent;
    ListenerList<std::shared_ptr<Edit::Object>> objectEvent;        // edited object or empty
    ListenerList<> layerStateEvent;
    ListenerList<> selectionEvent;
    ListenerList<> explorerEvent;
    ListenerList<bool> playEvent;                                   // playing
    ListenerList<> beginEvent;
    ListenerList<> endEvent;
    ListenerList<> projectLoadEvent;
    ListenerList<> projectSaveEvent;

    EventCommandHooks commandHooks;

    // Appends an entry; one owner may add several entries to one list.
    template <class... Args>
    void addListener(ListenerList<Args...>& list, const void* owner, typename ListenerList<Args...>::Callable callable);
    // Removes every entry of this owner from all lists (the others keep their order) and returns
    // when none of them is running on another thread.
    void removeListener(const void* owner);
    // Calls the list's entries in the order added. A listener's exception passes to the caller
    // and the rest of the list does not run.
    template <class... Args, class... Values>
    void fireEvent(ListenerList<Args...>& list, Values&&... values);

    // Runs an event command on the UI thread (the main window's procedure for WM_USER). Posted
    // payloads (5, 6, 7, 9) are freed here; sent ones (3, 4) stay the sender's.
    void processEventCommandMessage(int type, intptr_t lparam);

    size_t listenerCount(const Detail::ListBase& list) const;

private:
    template <class Entry>
    std::vector<std::shared_ptr<Entry>> snapshot(Detail::ListBase& list);
    // Marks the calling thread in the entry's call; false when it was removed.
    bool beginCall(Detail::EntryBase& entry);
    void endCall(Detail::EntryBase& entry);
    Detail::ListBase* lists_[19];

    mutable std::mutex mutex_;
    std::condition_variable callEnded_;
};

// Mix-in base of a subscriber: its address is the owner key of every listener it adds, and its
// destruction removes them all.
class EventInstance {
public:
    // Uses the current service when none is given; a subscriber made without one adds nothing.
    explicit EventInstance(EventService* service = EventService::current()) : eventService_(service) {}
    virtual ~EventInstance() {
        if (eventService_)
            eventService_->removeListener(this);
    }
    EventInstance(const EventInstance&) = delete;
    EventInstance& operator=(const EventInstance&) = delete;

protected:
    template <class... Args>
    void addListener(ListenerList<Args...>& list, typename ListenerList<Args...>::Callable callable) {
        if (eventService_)
            eventService_->addListener(list, this, std::move(callable));
    }
    EventService* eventService() const { return eventService_; }

private:
    EventService* eventService_;
};

// Hands an event command to the main window from any thread. post queues it; send waits until the
// UI thread has run it. False when there is no main window or the message loop has ended (a
// posted payload is then still the caller's to free).
bool postEventCommand(EventCommandType type, intptr_t lparam);
bool sendEventCommand(EventCommandType type, intptr_t lparam);

// The main window procedure's share: WM_USER goes to the current event service. Returns true when
// the message was an event command.
bool dispatchEventCommand(uint32_t message, Platform::WPARAM wparam, Platform::LPARAM lparam);

template <class... Args>
void EventService::addListener(ListenerList<Args...>& list, const void* owner,
                               typename ListenerList<Args...>::Callable callable) {
    auto entry = std::make_shared<typename ListenerList<Args...>::Entry>(owner, std::move(callable));
    std::lock_guard lock(mutex_);
    list.entries_.push_back(std::move(entry));
}

template <class Entry>
std::vector<std::shared_ptr<Entry>> EventService::snapshot(Detail::ListBase& list) {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Entry>> copy;
    copy.reserve(list.entries_.size());
    for (auto& entry : list.entries_)
        copy.push_back(std::static_pointer_cast<Entry>(entry));
    return copy;
}

template <class... Args, class... Values>
void EventService::fireEvent(ListenerList<Args...>& list, Values&&... values) {
    using Entry = typename ListenerList<Args...>::Entry;
    // Firing walks a copy, so listeners may change the list while it fires.
    auto entries = snapshot<Entry>(list);
    for (auto& entry : entries) {
        if (!beginCall(*entry))
            continue;
        struct CallGuard {
            EventService* service;
            Detail::EntryBase* entry;
            ~CallGuard() { service->endCall(*entry); }
        } guard{this, entry.get()};
        entry->callable(values...);
    }
}

} // namespace Event
