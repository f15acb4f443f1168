#pragma once
// The GPU device: one EGL display on the surfaceless platform and an OpenGL 4.5 core context per
// thread, all in one share group. Textures, buffers, samplers and shader objects are shared by every
// context; vertex arrays, framebuffers and linked programs are kept per context (see Context).
//
// Threads: any thread may call Device::get() and Device::context(); the calling thread's context is
// created on first use and made current on that thread for the rest of its life (it is destroyed
// when the thread ends). The first thread to ask takes the context the device was made with (the
// root of the share group) instead of a new one: on the software driver each context costs tens of
// milliseconds, and at start-up that first thread is the UI thread waiting for the device. The root
// outlives that thread, released but not destroyed. A thread that writes a texture which another thread reads calls
// Context::flush() before handing it over.

#include "platform/gpu/formats.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Platform::Gpu {

class Context;

// Results of the device calls, with the values the callers report.
using HResult = int32_t;
inline constexpr HResult S_Ok = 0;
inline constexpr HResult E_Fail = static_cast<HResult>(0x80004005u);
inline constexpr HResult E_InvalidArg = static_cast<HResult>(0x80070057u);
inline constexpr HResult E_OutOfMemory = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult E_NotSupported = static_cast<HResult>(0x80070032u);

// Bits of formatSupport().
inline constexpr uint32_t FormatSupportTexture2D = 0x20;
inline constexpr uint32_t FormatSupportRenderTarget = 0x4000;
inline constexpr uint32_t FormatSupportMultisample = 0x200000;

struct Features {
    bool fragmentShaderInterlock = false;  // GL_ARB_fragment_shader_interlock
    bool framebufferFetch = false;         // coherent GL_EXT_shader_framebuffer_fetch
    bool dualSourceBlend = false;
    int maxSamples = 1;
    std::string renderer;
    std::string version;
    // Rasterizer-ordered views: the per-pixel buffers are read through framebuffer fetch, so they
    // work where the driver has a coherent one (interlock alone is not used by the shader loader).
    bool rovsSupported() const { return framebufferFetch; }
};

class Device {
public:
    // The process's device, created on first use; throws std::runtime_error (with the EGL step that
    // failed) when no OpenGL 4.5 core context can be made. Never destroyed before the process ends.
    static Device& get();
    // True when get() would succeed (a device exists or can be made).
    static bool available();
    // True once get() has made the device in this process.
    static bool created();

    // The calling thread's context, created and made current on first use.
    Context& context();

    const Features& features() const { return features_; }
    // Texture2D / render target / multisample support of a format (bits above); 0 when unknown.
    uint32_t formatSupport(Format format) const;
    // The GL texture of this thread's share group can be created and used: always true after get().
    int featureLevel() const { return 0xb100; }

    // Storage images declared with four float components are given this format when shaders load
    // (the pixel format of the pipeline). Set once at start-up by the Direct3D service; kept for the
    // process, not the device, so shaders may load before the device is up.
    static void setStorageFormat4(Format format);
    static Format storageFormat4();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Internal: EGL handles for the per-thread context holder.
    void* display() const { return display_; }
    void* shareContext() const { return shareContext_; }
    void* createThreadContext();
    std::mutex& shareMutex() { return shareMutex_; }

private:
    Device();

    void* display_ = nullptr;
    void* config_ = nullptr;
    void* shareContext_ = nullptr;  // the root of the share group; current only on the thread that took it
    std::atomic<bool> shareTaken_{false};
    Features features_;
    std::mutex shareMutex_;  // eglCreateContext with a shared context is not thread-safe in all drivers
};

// Makes sure the calling thread has a current context (for destructors of shared objects).
// Returns false when no device was ever created (nothing to release).
bool ensureCurrent();

} // namespace Platform::Gpu
