#pragma once
// Process-wide hooks: a callable that a subsystem above installs for one below, so includes keep
// pointing down. A hook carries its own name. Calling a hook that nobody installed is missing wiring:
// the call logs once per hook, at WARN with the tag "System::Hook", "hook <name> is not installed",
// and gives the neutral answer (a value-initialised result, or the fallback given to callOr). A
// caller whose empty case is designed (an override with a default behind it) tests the hook first;
// that logs nothing.
//
// Threads: owners install and clear hooks on the UI thread while no other thread calls them (start-up,
// shutdown, tests); any thread may call. The once-only report is atomic.

#include <atomic>
#include <functional>
#include <type_traits>
#include <utility>

namespace System {

// Logs the missing hook unless reported is already set (and sets it).
void reportMissingHook(const char* name, std::atomic<bool>& reported) noexcept;

template <typename Signature>
class Hook;

template <typename R, typename... A>
class Hook<R(A...)> {
public:
    using Function = std::function<R(A...)>;

    explicit Hook(const char* name) noexcept : name_(name) {}
    // Copies carry the callable; the name stays the target's.
    Hook(const Hook& other) : function_(other.function_), name_(other.name_) {}
    Hook& operator=(const Hook& other) {
        if (this != &other)
            *this = other.function_;
        return *this;
    }
    // Installs a callable; nullptr or an empty one clears the hook.
    Hook& operator=(Function function) {
        function_ = std::move(function);
        reported_.store(false, std::memory_order_relaxed);
        return *this;
    }

    explicit operator bool() const noexcept { return static_cast<bool>(function_); }
    // For a caller that must skip a whole step without the hook: whether it is installed, reporting
    // it (once) when it is not.
    bool available() const noexcept {
        if (function_)
            return true;
        reportMissingHook(name_, reported_);
        return false;
    }
    const char* name() const noexcept { return name_; }
    const Function& function() const noexcept { return function_; }

    // The installed callable's answer; without one, the missing hook is reported and R{} returned.
    R operator()(A... args) const {
        if (function_)
            return function_(std::forward<A>(args)...);
        reportMissingHook(name_, reported_);
        if constexpr (!std::is_void_v<R>)
            return R{};
    }

    // The same with the neutral answer given by the caller.
    template <typename Fallback>
        requires(!std::is_void_v<R>)
    R callOr(Fallback&& fallback, A... args) const {
        if (function_)
            return function_(std::forward<A>(args)...);
        reportMissingHook(name_, reported_);
        return std::forward<Fallback>(fallback);
    }

private:
    Function function_;
    const char* name_;
    mutable std::atomic<bool> reported_{false};
};

} // namespace System
