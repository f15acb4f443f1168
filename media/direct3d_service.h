#pragma once
// The program's one GPU device and what belongs to it: the per-thread immediate contexts, the
// settings of section "Direct3D", the pipeline formats, the binding caches and the thin operations
// every shader pass uses (render targets, vertex buffers, constant buffers, staging read-backs).
//
// Lifetime: created once on the UI thread at start-up (after the 2-D service, before the render
// resource service) and destroyed at shutdown; Get() is valid in between. When the entry function
// has the device made on a thread of its own (prepareDevice), the service starts without waiting
// for it: the first GPU use waits, and the device's part of the start (its log lines and warning)
// is finished on the UI thread once the device is up (finishDeviceStart).
// Threads: every thread that renders gets its own GL context from context(); the binding caches are
// kept per thread (bindingCache()), so a cache always describes the calling thread's context.

#include "core/config.h"
#include "media/deferred_calls.h"
#include "platform/gpu/context.h"
#include "platform/gpu/device.h"
#include "platform/gpu/resources.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Media {

class PixelShader;
class ComputeShader;
class VertexShader;
class VertexBufferCommon;
class RenderBuffer;
class ResourceBuffer;

// What the service reads from system.conf ([Config] and the YUV tables) and the settings file.
struct Direct3DConfig {
    // [Config] of system.conf; a missing ShadowBufferSize fails the start.
    std::map<std::string, std::string> config;
    // [YUV2RGB] and [RGB2YUV] keys "0".."99" of system.conf.
    std::map<std::string, std::string> yuv2rgb;
    std::map<std::string, std::string> rgb2yuv;
    // Section "Direct3D" of the settings file (may be empty); used when settingsIni is null.
    std::map<std::string, std::string> direct3d;
    // The settings document the service binds its "Direct3D" list to (loaded at construction,
    // written back at destruction); null: the list loads from `direct3d` and is not written.
    System::IniFile* settingsIni = nullptr;

    // Through the settings service when it exists (system.conf and the settings ini it holds);
    // otherwise the files themselves ("%AppData%" first, then the program's folder).
    static Direct3DConfig load();
};

// The shaders and states the full-screen quad draws use, registered by the owner of the common
// shader list (entries: position and textured quad vertex shaders and buffers, rasterizer entry 0,
// blend entry 4).
struct QuadDrawResources {
    const VertexShader* positionShader = nullptr;
    const VertexBufferCommon* positionQuad = nullptr;
    const VertexShader* texturedShader = nullptr;
    const VertexBufferCommon* texturedQuad = nullptr;
    std::function<Platform::Gpu::RasterizerState*()> rasterizer;  // solid, no culling
    std::function<Platform::Gpu::BlendState*()> defaultBlend;     // blending off
};

// The common full-screen passes the buffers convert with, by their entry in the common shader list
// (0 YUV to RGB, 1 RGB to YUV, 2 copy, 12 premultiply, 13 unpremultiply, 14 opaque, 15 clamp).
using CommonPixelShaders = std::function<PixelShader*(int entry)>;

class Direct3DService {
public:
    struct SampleDesc {
        uint32_t count = 1;
        uint32_t quality = 0;
    };
    // The identities last bound on this thread's context; compare before binding, store after.
    struct BindingCache {
        const VertexShader* vertexShader = nullptr;
        const PixelShader* pixelShader = nullptr;
        const ComputeShader* computeShader = nullptr;
        const Platform::Gpu::BlendState* blendState = nullptr;
        const Platform::Gpu::RasterizerState* rasterizerState = nullptr;
        const Platform::Gpu::SamplerState* sampler = nullptr;
        // The compiled modules the shader identities stood for when bound, so that a shader object
        // made anew at a freed one's address is never taken for it.
        uint64_t vertexModule = 0, pixelModule = 0, computeModule = 0;
    };

    explicit Direct3DService(const Direct3DConfig& config = Direct3DConfig::load());
    ~Direct3DService();
    Direct3DService(const Direct3DService&) = delete;
    Direct3DService& operator=(const Direct3DService&) = delete;

    static Direct3DService& Get();
    static Direct3DService* instance();
    // The entry function has the GPU device (display, driver, share group) made on a thread of its
    // own: deferDevice declares it, so that a service made afterwards does not wait for the device,
    // and prepareDevice starts that thread (declaring it first when needed). Without them the
    // constructor makes the device itself.
    static void deferDevice();
    static void prepareDevice();
    // An event descriptor set when the thread prepareDevice started is done; -1 without one.
    static int deviceReadyEvent();
    // Runs `start` when prepareDevice starts the device's thread, on prepareDevice's thread: work for
    // the device's first user that would only compete with the start for the processor. Run now when
    // the device is not being made aside or its thread has started. The id cancels a start not run
    // yet (0 when run now).
    static uint64_t whenDevicePrepares(std::function<void()> start);
    static void cancelDevicePrepare(uint64_t id);
    // Shows a warning box (caption "Korvel Zandri2", warning icon) over the main window inside a modal
    // scope when the window service exists, else task-modal; the text is already translated. Set by
    // the window layer; while empty the warning is only logged. UI thread.
    static std::function<void(const std::wstring& text)>& warningBox();

    // The GPU device, waited for while it is being made; throws the "D3D11CreateDevice" exception
    // when none can be made.
    Platform::Gpu::Device* device() const;
    // The calling thread's immediate context.
    Platform::Gpu::Context* context() const;
    // Runs `use` once the device is up: now when it is, else on the thread that first needs the
    // device, before that thread gets it. For objects made before the device that hold GPU objects;
    // `use` must not call device() or context(). The id cancels a use not run yet (0 when run now).
    uint64_t whenDeviceUp(std::function<void()> use);
    void cancelDeviceUse(uint64_t id);
    // Whether the device's part of the start is still to be done (see finishDeviceStart).
    bool deviceStartPending() const { return deviceStartPending_; }
    // The device's part of the start: waits for the device, logs its feature level, its ordered-path
    // support (warning when there is none) and the texture formats. Run by the constructor unless
    // the device is being made elsewhere; then by the entry function, once, on the UI thread.
    void finishDeviceStart();
    BindingCache& bindingCache() const;

    int32_t pixelFormat = 10;
    int32_t maskFormat = 65;
    SampleDesc sampleDesc;
    int32_t shadowBufferSize = 0;
    bool rovsSupported = false;

    // Section "Direct3D".
    int multiSampleCount = 8;
    int maxAnisotropy = 16;
    int highDpiMode = 1;
    std::wstring outputYUVColorSpace;
    int outputYUVColorRange = 0;

    void setQuadDrawResources(QuadDrawResources resources) { quad_ = std::move(resources); }
    const QuadDrawResources& quadDrawResources() const { return quad_; }
    void setCommonPixelShaders(CommonPixelShaders shaders) { common_ = std::move(shaders); }
    // The YUY2 decoding pass of uploads, loaded on first use and kept with the service.
    PixelShader& yuy2Shader();
    // Whether 8-bit pictures are premultiplied and widened on the processor when uploaded: decided
    // once per service by `check` (run on the first caller's thread; the others wait for it).
    bool cpuUpload(const std::function<bool()>& check);
    // The object pipelines the vertex lists bind (see media/vertex_list.h); null until registered.
    const struct ObjectPipelines* objectPipelines = nullptr;
    // The entry; throws when no common shader list is registered.
    PixelShader& commonPixelShader(int entry) const;

    // Binds target with a full viewport. Without an area the whole target counts as drawn (see
    // RenderBuffer::drawnArea); a caller that knows its draw stays inside `drawn` reports that.
    void setRenderTarget(RenderBuffer& target);
    void setRenderTarget(RenderBuffer& target, const Platform::Gpu::Rect& drawn);
    void setRenderTarget(ResourceBuffer& target);
    void setRenderTargetAndUnorderedAccessViews(RenderBuffer& target, uint32_t count,
                                                Platform::Gpu::UnorderedAccessView* const* views);
    void setComputeUnorderedAccessView(uint32_t slot, ResourceBuffer& buffer);
    void drawVertexBuffer(const VertexBufferCommon& buffer);
    // Three 28-byte vertices drawn as a strip from a temporary buffer.
    void drawTriangle(const void* vertices);

private:
    void setViewport(uint32_t width, uint32_t height);

    Platform::Gpu::Device& bringUpDevice();

    mutable std::atomic<Platform::Gpu::Device*> device_{nullptr};
    std::once_flag deviceOnce_;
    DeferredCalls deviceUses_;
    bool deviceStartPending_ = false;
    System::Config::ParameterList settings_{"Direct3D"};
    System::Config::Int multiSampleCountParameter_{settings_, "MultiSampleCount", multiSampleCount, 8};
    System::Config::Int maxAnisotropyParameter_{settings_, "MaxAnisotropy", maxAnisotropy, 16};
    System::Config::Int highDpiModeParameter_{settings_, "HighDpiMode", highDpiMode, 1};
    System::Config::String outputYUVColorSpaceParameter_{settings_, "OutputYUVColorSpace", outputYUVColorSpace, L""};
    System::Config::Int outputYUVColorRangeParameter_{settings_, "OutputYUVColorRange", outputYUVColorRange, 0};
    std::unique_ptr<System::Config::Binding> settingsBinding_;
    uint64_t generation_;
    std::once_flag cpuUploadOnce_;
    bool cpuUpload_ = false;
    std::mutex yuy2Mutex_;
    std::unique_ptr<PixelShader> yuy2Shader_;
    QuadDrawResources quad_;
    CommonPixelShaders common_;
};

// Mix-in of the classes that draw on the GPU.
class Direct3DInstance {
public:
    Direct3DInstance() : Direct3D(Direct3DService::Get()) {}
    Direct3DService& Direct3D;
};

// One constant buffer of a shader pass.
class ConstantBufferCommon {
public:
    // Releases `buffer`, then takes one of `size` bytes (a multiple of 16) holding `data` or zeros
    // from the calling thread's pool.
    static void create(std::shared_ptr<Platform::Gpu::Buffer>& buffer, const void* data, uint32_t size);
    std::shared_ptr<Platform::Gpu::Buffer> buffer;
};

// A processor-readable copy of a texture (from the thread's pool; its rows are undefined until the
// first copy): copy into it with copyFrom, then read the rows through a Mapping while it lives.
class CpuAccessBuffer {
public:
    CpuAccessBuffer(uint32_t width, uint32_t height, int32_t format);
    Platform::Gpu::Texture2D& texture() { return *texture_; }
    const std::shared_ptr<Platform::Gpu::Texture2D>& shared() const { return texture_; }
    // Reads the texture back (same size and format) into this buffer.
    void copyFrom(Platform::Gpu::Texture2D& source);

    struct Mapping {
        const uint8_t* data;
        uint32_t rowPitch;
    };
    Mapping map() { return {texture_->stagingData(), texture_->rowPitch()}; }

private:
    std::shared_ptr<Platform::Gpu::Texture2D> texture_;
};

} // namespace Media
