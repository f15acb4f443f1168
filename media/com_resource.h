#pragma once
// An object of the drawing layer made on first use by a stored generator and kept until the holder
// is destroyed. Lists of brushes, stroke styles, text formats and bitmaps are declared up front and
// only the entries a window or effect really uses are ever made. No lock: an entry used by several
// threads must be created before they share it.

#include "core/exception.h"

#include <functional>
#include <string>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <utility>

namespace Media {

template <class T> class ComResource {
public:
    using Generator = std::function<void(T**)>;

    ComResource() = default;
    explicit ComResource(Generator generator) : generator(std::move(generator)) {}
    ComResource(const ComResource&) = delete;
    ComResource& operator=(const ComResource&) = delete;
    ~ComResource() {
        reset();
        generator = nullptr;
    }

    // The object, made by the generator on the first call. A generator that throws leaves the
    // entry empty, so the next call tries again; an empty generator throws every time.
    T* createResource() {
        if (resource)
            return resource;
        Generator copy = generator;
        if (!copy)
            throw System::makeException(placeText().c_str(), "resource generator not set.");
        copy(&resource);
        return resource;
    }
    T* get() { return createResource(); }
    T* operator->() { return createResource(); }

    // Releases the object; the generator stays.
    void reset(T* object = nullptr) {
        if (resource)
            resource->release();
        resource = object;
    }

    T* resource = nullptr;
    Generator generator;

private:
    static std::string placeText() {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
        std::string text = std::string("Media::ComResource<") + (name ? name : typeid(T).name()) + ">::createResource";
        std::free(name);
        return text;
    }
};

} // namespace Media
