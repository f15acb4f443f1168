#include "core/timer.h"

#include "core/exception.h"
#include "core/log.h"
#include "platform/window/message_loop.h"

#include <memory>
#include <unordered_map>

namespace System {

namespace {

// Timer id to its callable; an entry exists exactly while its timer runs. UI thread only.
std::unordered_map<uintptr_t, std::shared_ptr<std::function<void()>>>& callables() {
    static std::unordered_map<uintptr_t, std::shared_ptr<std::function<void()>>> map;
    return map;
}

} // namespace

Timer::~Timer() {
    try {
        clear();
    } catch (const std::exception&) {
        // The maker already logged it; a destructor cannot report further.
    }
}

void Timer::set(uint32_t intervalMs, std::function<void()> callable) {
    uintptr_t id = Platform::setTimer(id_, intervalMs, &Timer::timerProc);
    if (id == 0)
        throw makeLastErrorException("SetTimer", "System::Timer::set");
    id_ = id;
    callables()[id] = std::make_shared<std::function<void()>>(std::move(callable));
}

void Timer::clear() {
    if (id_ == 0)
        return;
    if (!Platform::killTimer(id_))
        throw makeLastErrorException("KillTimer", "System::Timer::clear");
    callables().erase(id_);
    id_ = 0;
}

void Timer::timerProc(uintptr_t id) {
    auto& map = callables();
    auto it = map.find(id);
    if (it == map.end())
        return;
    auto callable = it->second;
    if (*callable)
        (*callable)();
}

} // namespace System
