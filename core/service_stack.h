#pragma once
// The services the entry function has created, released in exactly the reverse order of creation.
// A release that throws is shown and the releases not yet done still run in their order.
//
// Threads: UI thread only.

#include "core/singleton.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Core {

class ServiceStack {
public:
    // Called with the exception of a failed release.
    using ErrorHandler = std::function<void(const std::exception&)>;

    explicit ServiceStack(ErrorHandler onError) : onError_(std::move(onError)) {}
    ~ServiceStack() { releaseAll(); }
    ServiceStack(const ServiceStack&) = delete;
    ServiceStack& operator=(const ServiceStack&) = delete;

    // Takes a holder of T (creating the service when it is the first) and returns the service.
    template <typename T, typename... Args>
    T& create(Args&&... args) {
        auto holder = std::make_shared<System::Singleton<T>>(std::forward<Args>(args)...);
        releases_.push_back([holder]() mutable { holder.reset(); });
        return System::Singleton<T>::get();
    }

    // A release step of something that is not a singleton holder.
    void push(std::function<void()> release) { releases_.push_back(std::move(release)); }

    size_t size() const { return releases_.size(); }

    void releaseAll() noexcept {
        while (!releases_.empty()) {
            auto release = std::move(releases_.back());
            releases_.pop_back();
            try {
                release();
            } catch (const std::exception& e) {
                if (onError_)
                    onError_(e);
            }
        }
    }

private:
    ErrorHandler onError_;
    std::vector<std::function<void()>> releases_;
};

} // namespace Core
