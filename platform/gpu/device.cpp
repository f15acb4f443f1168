/*
 * Creates the process's single device on first request and gives each thread its own GL context,
 * made current on that thread and torn down when the thread ends. Device::get builds the device
 * under a mutex. Its constructor loads the GL entry points, opens the surfaceless EGL display,
 * makes the root context and reads the features inside it. Device::context hands the root to the
 * first thread that asks and a new context sharing with it to each later one, keeping it in a
 * thread-local holder. The thread-local flags let ensureCurrent tell destructors of shared objects
 * whether GL calls may still be made.
 */
#include "platform/gpu/device.h"

#include "platform/gpu/context.h"

#include "platform/gpu/gl_loader.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Platform::Gpu {
namespace {

// Written once under the creation mutex in get(). Read without locking by get, created,
// ensureCurrent and the thread holder's destructor.
std::atomic<Device*> g_device{nullptr};

// Set once the thread's context is gone (thread or process exit): later releases skip GL calls.
thread_local bool t_contextGone = false;
// Set while the ending context releases what its bindings held: it is still current then.
thread_local bool t_contextEnding = false;

// Owns the calling thread's context; the context ends with the thread.
struct ThreadContext {
    std::unique_ptr<Context> context;
    bool root = false;  // the device's own context: released at the end, never destroyed
    // A thread that never made a context only marks itself gone, so later releases on it skip GL.
    ~ThreadContext() {
        Device* device = g_device.load();
        if (!context || !device) {
            t_contextGone = true;
            return;
        }
        void* egl = context->eglContext();
        // Deletes the per-context GL objects, and the shared objects whose last holder was a
        // binding of this context, while the context is still current.
        t_contextEnding = true;
        // reset empties the pointer before deleting, so a release during teardown would otherwise
        // make context() build a fresh context. With t_contextEnding set, ensureCurrent instead
        // answers true against the still-current one.
        context.reset();
        t_contextEnding = false;
        t_contextGone = true;
        auto display = static_cast<EGLDisplay>(device->display());
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // The root is kept because the Device still holds it as shareContext_ and
        // createThreadContext shares every later context with it.
        if (!root)
            eglDestroyContext(display, static_cast<EGLContext>(egl));
    }
};

thread_local ThreadContext t_context;

// Only errors and high-severity messages are printed; the rest are dropped.
void GLAPIENTRY debugMessage(GLenum, GLenum type, GLuint, GLenum severity, GLsizei, const GLchar* message, const void*) {
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH)
        std::fprintf(stderr, "GL: %s\n", message);
}

void setupContextState() {
    // KORVEL_GL_DEBUG=1 prints the driver's error messages to standard error.
    if (const char* debug = std::getenv("KORVEL_GL_DEBUG"); debug && *debug == '1') {
        // Synchronous output makes the callback run inside the failing GL call, so the message
        // prints next to its cause.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(debugMessage, nullptr);
    }
    // Direct3D conventions: memory row 0 at the top, depth 0..1, clockwise front faces.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glFrontFace(GL_CW);
    // With alignment 1, rows are taken as tightly packed bytes. An A8 row 3 texels wide is 3
    // bytes, not padded to 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Values are written and blended as stored, with no sRGB conversion or dithering to alter
    // them.
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DITHER);
}

} // namespace

// The first load is the lock-free fast path; the second, under the lock, lets only one of two
// racing threads construct. If the constructor throws, g_device stays null and the next call tries
// again.
Device& Device::get() {
    static std::mutex creation;
    Device* device = g_device.load();
    if (device)
        return *device;
    std::lock_guard lock(creation);
    device = g_device.load();
    if (!device) {
        device = new Device();  // lives until the process ends
        g_device.store(device);
    }
    return *device;
}

bool Device::created() { return g_device.load() != nullptr; }

namespace {
std::atomic<Format> g_storageFormat4{Dxgi::R16G16B16A16_FLOAT};
}

void Device::setStorageFormat4(Format format) { g_storageFormat4.store(format); }
Format Device::storageFormat4() { return g_storageFormat4.load(); }

// Makes the device as a side effect when it succeeds.
bool Device::available() {
    try {
        get();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Device::Device() {
    loadGl();
    auto display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        throw std::runtime_error("eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA) failed");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        throw std::runtime_error("eglInitialize failed");
    if (!eglBindAPI(EGL_OPENGL_API))
        throw std::runtime_error("eglBindAPI(EGL_OPENGL_API) failed");
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0)
        config = EGL_NO_CONFIG_KHR;
    display_ = display;
    config_ = config;
    // shareContext_ is still null here, so the context is created without a share partner and
    // becomes the root of the group.
    shareContext_ = createThreadContext();
    if (!shareContext_)
        throw std::runtime_error("eglCreateContext (OpenGL 4.5 core) failed");

    // Read the features in a context of the group (made current here, then released).
    auto share = static_cast<EGLContext>(shareContext_);
    // glGetString needs a current context; the caller's own context is restored afterwards.
    EGLContext previous = eglGetCurrentContext();
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, share);
    features_.renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    features_.version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    features_.fragmentShaderInterlock = epoxy_has_gl_extension("GL_ARB_fragment_shader_interlock");
    features_.framebufferFetch = epoxy_has_gl_extension("GL_EXT_shader_framebuffer_fetch");
    // epoxy reports the version as major times ten plus minor. Dual-source blending is core from
    // 3.3; older versions need the extension.
    features_.dualSourceBlend = epoxy_gl_version() >= 33 || epoxy_has_gl_extension("GL_ARB_blend_func_extended");
    glGetIntegerv(GL_MAX_SAMPLES, &features_.maxSamples);
    // KORVEL_GPU_NO_ORDERED_PATH=1 behaves as a driver without one (to check the fallbacks).
    if (const char* off = std::getenv("KORVEL_GPU_NO_ORDERED_PATH"); off && *off == '1')
        features_.fragmentShaderInterlock = features_.framebufferFetch = false;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, previous ? previous : EGL_NO_CONTEXT);
}

// Returns null rather than throwing; the callers turn that into their own error.
void* Device::createThreadContext() {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    std::lock_guard lock(shareMutex_);
    eglBindAPI(EGL_OPENGL_API);  // the bound API is per thread
    EGLContext context = eglCreateContext(static_cast<EGLDisplay>(display_), static_cast<EGLConfig>(config_),
                                          shareContext_ ? static_cast<EGLContext>(shareContext_) : EGL_NO_CONTEXT,
                                          attributes);
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

Context& Device::context() {
    if (!t_context.context) {
        // exchange lets exactly one thread see false and take the root; every later thread gets a
        // new context.
        const bool root = !shareTaken_.exchange(true);
        void* egl = root ? shareContext_ : createThreadContext();
        if (!egl)
            throw std::runtime_error("eglCreateContext (thread context) failed");
        if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(egl)))
            throw std::runtime_error("eglMakeCurrent failed");
        // These settings are per GL context, so each new thread context receives them once here.
        setupContextState();
        t_context.context = std::make_unique<Context>(egl);
        t_context.root = root;
    }
    return *t_context.context;
}

// Returns 0 for formats findFormat does not know. A8_UNORM, fully renderable with some sample
// count, gives 0x20 | 0x4000 | 0x200000.
uint32_t Device::formatSupport(Format format) const {
    const FormatInfo* info = findFormat(format);
    if (!info)
        return 0;
    Device& self = const_cast<Device&>(*this);
    // context() is non-const but is needed only to make this thread's context current for the
    // queries.
    self.context();
    GLint supported = GL_FALSE;
    glGetInternalformativ(GL_TEXTURE_2D, info->internalFormat, GL_INTERNALFORMAT_SUPPORTED, 1, &supported);
    uint32_t bits = 0;
    if (supported == GL_TRUE)
        bits |= FormatSupportTexture2D;
    GLint renderable = GL_NONE;
    glGetInternalformativ(GL_TEXTURE_2D, info->internalFormat, GL_FRAMEBUFFER_RENDERABLE, 1, &renderable);
    // The table's own renderable flag must agree too, so G8R8_G8B8_UNORM never gets the
    // render-target or multisample bits.
    if (renderable == GL_FULL_SUPPORT && info->renderable)
        bits |= FormatSupportRenderTarget;
    GLint samples = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, info->internalFormat, GL_NUM_SAMPLE_COUNTS, 1, &samples);
    if (samples > 0 && info->renderable)
        bits |= FormatSupportMultisample;
    return bits;
}

// A thread with no context yet gets one made here just so the release can run.
bool ensureCurrent() {
    Device* device = g_device.load();
    if (!device || t_contextGone)
        return false;
    if (t_contextEnding)
        return true;
    device->context();
    return true;
}

} // namespace Platform::Gpu
