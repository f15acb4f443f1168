#include "platform/gpu/gl_loader.h"

// This unit defines the entry points the others declare (hidden, no longer imported): epoxy's headers
// declare each as EPOXY_PUBLIC, here nothing but the visibility, so each declaration is a definition.
#undef EPOXY_PUBLIC
#define EPOXY_PUBLIC __attribute__((visibility("hidden")))
#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace Platform::Gpu {

namespace {

constexpr const char* EpoxyLibrary = "libepoxy.so.0";

std::atomic<bool> g_loaded{false};
std::string g_error;

// epoxy's helpers, taken with the entry points.
bool (*g_hasGlExtension)(const char*) = nullptr;
bool (*g_isDesktopGl)() = nullptr;
int (*g_glVersion)() = nullptr;
int (*g_glslVersion)() = nullptr;
bool (*g_extensionInString)(const char*, const char*) = nullptr;
bool (*g_hasEglExtension)(EGLDisplay, const char*) = nullptr;
int (*g_eglVersion)(EGLDisplay) = nullptr;
bool (*g_hasEgl)() = nullptr;

template <typename Function>
void take(void* library, const char* name, Function& out) {
    out = reinterpret_cast<Function>(::dlsym(library, name));
}

// Each entry point takes the value epoxy's own pointer has at the load: its resolving stub, which
// resolves on the first call and from then on calls what it resolved, so the program's calls do
// what they did when they went through epoxy's pointer.
void fill(void* library) {
    const auto value = [library](const char* name) -> void* {
        void* variable = ::dlsym(library, name);
        return variable ? *static_cast<void**>(variable) : nullptr;
    };
#define KORVEL_GL_ENTRY(name) epoxy_##name = reinterpret_cast<decltype(epoxy_##name)>(value("epoxy_" #name));
#include "gl_entries.inc"
#undef KORVEL_GL_ENTRY
    take(library, "epoxy_has_gl_extension", g_hasGlExtension);
    take(library, "epoxy_is_desktop_gl", g_isDesktopGl);
    take(library, "epoxy_gl_version", g_glVersion);
    take(library, "epoxy_glsl_version", g_glslVersion);
    take(library, "epoxy_extension_in_string", g_extensionInString);
    take(library, "epoxy_has_egl_extension", g_hasEglExtension);
    take(library, "epoxy_egl_version", g_eglVersion);
    take(library, "epoxy_has_egl", g_hasEgl);
}

} // namespace

bool tryLoadGl() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen(EpoxyLibrary, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* reason = ::dlerror();
            g_error = std::string("cannot load the GL loader: ") + (reason ? reason : EpoxyLibrary);
            return;
        }
        fill(library);
        g_loaded.store(true, std::memory_order_release);
    });
    return g_loaded.load(std::memory_order_acquire);
}

void loadGl() {
    if (!tryLoadGl())
        throw std::runtime_error(g_error);
}

bool glLoaded() { return g_loaded.load(std::memory_order_acquire); }

} // namespace Platform::Gpu

// epoxy's helpers as its header declares them, through the loaded library.
extern "C" {
bool epoxy_has_gl_extension(const char* extension) { return Platform::Gpu::g_hasGlExtension(extension); }
bool epoxy_is_desktop_gl(void) { return Platform::Gpu::g_isDesktopGl(); }
int epoxy_gl_version(void) { return Platform::Gpu::g_glVersion(); }
int epoxy_glsl_version(void) { return Platform::Gpu::g_glslVersion(); }
bool epoxy_extension_in_string(const char* list, const char* extension) {
    return Platform::Gpu::g_extensionInString(list, extension);
}
bool epoxy_has_egl_extension(EGLDisplay display, const char* extension) {
    return Platform::Gpu::g_hasEglExtension(display, extension);
}
int epoxy_egl_version(EGLDisplay display) { return Platform::Gpu::g_eglVersion(display); }
bool epoxy_has_egl(void) { return Platform::Gpu::g_hasEgl(); }
}
