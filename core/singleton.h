#pragma once
// The holder of a process-wide service: the first holder of a type creates the instance, every holder
// counts, and the last one to go destroys it. The entry function keeps one holder per service, so the
// services are created in the order of the holders and released in reverse.
//
// Threads: holders are made and destroyed on the UI thread only, so the count has no lock. Other
// threads read instance() only while the service lives.

#include "core/exception.h"

#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <string>
#include <typeinfo>
#include <utility>

namespace System {

template <typename T>
class Singleton {
public:
    // Creates the instance when there is none, passing args to its constructor. A throwing constructor
    // leaves the pointer null and the count unchanged.
    template <typename... Args>
    explicit Singleton(Args&&... args) {
        if (!instance_)
            instance_ = new T(std::forward<Args>(args)...);
        ++count_;
    }

    ~Singleton() {
        if (--count_ == 0 && instance_) {
            T* old = instance_;
            instance_ = nullptr;
            delete old;
        }
    }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    // The instance, null when no holder lives.
    static T* instance() { return instance_; }
    static T& get() { return *instance_; }
    static int32_t count() { return count_; }

    // Single-instance windows: destroys the instance, builds a new one in its place and shows it
    // (setVisible(true)); the count is unchanged. The pointer is null from the destruction of the old
    // instance until the new one is constructed, so a throwing constructor leaves null, never a
    // destroyed object. Throws "singleton instance not created." when there is no instance.
    template <typename... Args>
    static void recreateInstance(Args&&... args) {
        if (!instance_)
            throw makeException(placeName("recreateInstance").c_str(), "singleton instance not created.");
        T* old = instance_;
        instance_ = nullptr;
        delete old;
        instance_ = new T(std::forward<Args>(args)...);
        instance_->setVisible(true);
    }

    // "System::Singleton<class Ns::Type>::operation", the place text of this holder's errors.
    static std::string placeName(const char* operation) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
        std::string name = status == 0 && demangled ? demangled : typeid(T).name();
        std::free(demangled);
        return "System::Singleton<class " + name + ">::" + operation;
    }

private:
    static inline T* instance_ = nullptr;
    static inline int32_t count_ = 0;
};

} // namespace System
