#pragma once
// A vector of trivially copyable values that keeps up to N of them inside itself and goes to the heap
// only beyond that. For lists that are almost always short and that many objects carry (a number
// item's stored values): a project of many objects is then made without one allocation per list.
// The interface is the part of std::vector those lists use; iterators are plain pointers and are
// invalidated as std::vector's are. Compares equal to a std::vector of the same values and converts
// to one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace System {

template <class T, size_t N>
class SmallVector {
    static_assert(std::is_trivially_copyable_v<T>, "the values are moved as bytes");
    static_assert(N > 0 && N * sizeof(T) <= 64, "the inline room is meant for a few values");

public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;

    SmallVector() = default;
    SmallVector(std::initializer_list<T> list) { assign(list.begin(), list.end()); }
    SmallVector(size_t count, const T& value) { assign(count, value); }
    SmallVector(const std::vector<T>& other) { assign(other.data(), other.data() + other.size()); }
    SmallVector(const SmallVector& other) { assign(other.begin(), other.end()); }
    SmallVector(SmallVector&& other) noexcept { take(other); }
    ~SmallVector() { release(); }

    SmallVector& operator=(const SmallVector& other) {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    SmallVector& operator=(SmallVector&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    SmallVector& operator=(std::initializer_list<T> list) {
        assign(list.begin(), list.end());
        return *this;
    }

    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }

    T* data() { return onHeap() ? heap_ : local_; }
    const T* data() const { return onHeap() ? heap_ : local_; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size_ - 1]; }
    const T& back() const { return data()[size_ - 1]; }

    void clear() { size_ = 0; }
    void reserve(size_t count) {
        if (count > capacity_)
            grow(count);
    }
    void push_back(T value) { // by value: the value may be one of this list's own
        if (size_ == capacity_)
            grow(size_ + 1);
        data()[size_++] = value;
    }
    void resize(size_t count, T value = T()) {
        reserve(count);
        std::fill(data() + std::min<size_t>(size_, count), data() + count, value);
        size_ = static_cast<uint32_t>(count);
    }
    void assign(size_t count, T value) {
        size_ = 0;
        resize(count, value);
    }
    void assign(const T* first, const T* last) {
        const auto count = static_cast<size_t>(last - first);
        T* target = data();
        if (count > capacity_) { // first..last cannot be this list's own room: that would fit
            size_ = 0;
            grow(count);
            target = heap_;
        }
        // An empty source may be a null pointer (an empty std::vector's data()), which memmove must
        // not be given even with no bytes to move.
        if (count != 0)
            std::memmove(target, first, count * sizeof(T));
        size_ = static_cast<uint32_t>(count);
    }
    T* insert(const T* position, T value) {
        const auto at = static_cast<size_t>(position - data());
        if (size_ == capacity_)
            grow(size_ + 1);
        T* base = data();
        std::memmove(base + at + 1, base + at, (size_ - at) * sizeof(T));
        base[at] = value;
        ++size_;
        return base + at;
    }
    T* erase(const T* position) {
        const auto at = static_cast<size_t>(position - data());
        T* base = data();
        std::memmove(base + at, base + at + 1, (size_ - at - 1) * sizeof(T));
        --size_;
        return base + at;
    }

    friend bool operator==(const SmallVector& a, const SmallVector& b) { return equal(a, b.begin(), b.size()); }
    friend bool operator==(const SmallVector& a, const std::vector<T>& b) { return equal(a, b.data(), b.size()); }

private:
    bool onHeap() const { return capacity_ > N; }
    static bool equal(const SmallVector& a, const T* b, size_t size) {
        return a.size_ == size && std::equal(a.begin(), a.end(), b);
    }
    void grow(size_t wanted) {
        if (wanted > UINT32_MAX)
            throw std::length_error("SmallVector too long");
        const size_t capacity = std::min<size_t>(UINT32_MAX, std::max<size_t>(wanted, size_t(capacity_) * 2));
        T* room = static_cast<T*>(::operator new(capacity * sizeof(T)));
        if (size_ != 0)
            std::memcpy(room, data(), size_ * sizeof(T));
        release();
        heap_ = room;
        capacity_ = static_cast<uint32_t>(capacity);
    }
    void release() {
        if (onHeap())
            ::operator delete(heap_);
        capacity_ = N;
    }
    void take(SmallVector& other) {
        size_ = other.size_;
        capacity_ = other.capacity_;
        if (other.onHeap())
            heap_ = other.heap_;
        else
            std::memcpy(local_, other.local_, sizeof(local_));
        other.size_ = 0;
        other.capacity_ = N;
    }

    union {
        T* heap_;
        T local_[N] = {};
    };
    uint32_t size_ = 0;
    uint32_t capacity_ = N;
};

} // namespace System
