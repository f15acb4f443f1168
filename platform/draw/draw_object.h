#pragma once
// Reference-counted base of every drawing object (brushes, stroke styles, geometries, bitmaps,
// targets, fonts, faces, text formats and layouts). A new object starts with one reference owned by
// its creator; release() drops one and deletes the object at zero. Counting is atomic, so an object
// may be released on another thread than the one that made it; the objects themselves are not
// thread-safe unless their header says so.

#include <atomic>
#include <memory>
#include <utility>

namespace Platform {

class DrawObject {
public:
    DrawObject() = default;
    DrawObject(const DrawObject&) = delete;
    DrawObject& operator=(const DrawObject&) = delete;
    virtual ~DrawObject() = default;

    void addRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    unsigned release() {
        unsigned left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<unsigned> refs_{1};
};

// Owning pointer to a DrawObject: releases its reference when destroyed or reset.
template <class T> class Ref {
public:
    Ref() = default;
    // Takes over the reference the pointer carries (a new object or a getter's new reference).
    explicit Ref(T* object) : object_(object) {}
    Ref(const Ref& other) : object_(other.object_) {
        if (object_)
            object_->addRef();
    }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { reset(); }

    void reset(T* object = nullptr) {
        if (object_)
            object_->release();
        object_ = object;
    }
    T* detach() { return std::exchange(object_, nullptr); }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

} // namespace Platform

namespace Platform {

// Shares a reference-counted object through a shared_ptr that releases the reference it takes over.
template <class T> std::shared_ptr<T> share(T* object) {
    return std::shared_ptr<T>(object, [](T* p) {
        if (p)
            p->release();
    });
}

} // namespace Platform
