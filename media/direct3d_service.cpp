/*
 * Loads the GPU settings, brings up the one device and keeps the state that calls on every thread
 * share. The configuration comes from the settings service when it exists, else from the ini files
 * read directly. The constructor reads the pipeline formats and binds the "Direct3D" parameters.
 * Unless the device is being made on a thread of its own, it also finishes the device's start. The
 * device is made once, on first use, and the queued uses run before it is published. Binding
 * caches are thread-local and emptied when they belong to an earlier service, and the
 * render-target helpers bind views and set a full viewport.
 */
#include "media/direct3d_service.h"

#include "core/exception.h"
#include "core/ini_file.h"
#include "core/setting_service.h"
#include "core/log.h"
#include "core/text.h"
#include "core/translate_service.h"
#include "media/render_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/vertex_buffer.h"
#include "media/shaders/yuy2_to_rgb_ps.spv.h"
#include "media/yuv_format.h"
#include "platform/gpu/resource_pool.h"
#include "platform/system/waitable.h"

#include <atomic>
#include <charconv>
#include <mutex>
#include <thread>

namespace Media {
namespace {

// Set as the constructor's last step and cleared by the matching destructor; Get dereferences it
// without a check, so it is usable only in between.
Direct3DService* g_service = nullptr;

// The thread prepareDevice started and the event it sets when done; joined at exit.
struct Preparation {
    std::thread thread;
    // Set only by deferDevice, and only while no device exists yet; the constructor reads it to
    // decide whether to finish the device's start now.
    bool aside = false;  // the device is made on that thread: services do not wait for it
    // -1 means no event was made; a descriptor of 0 or more is closed at exit.
    int readyEvent = -1;
    DeferredCalls starts;  // run when the thread starts
    // Joins before closing, so the thread's setEventFd never writes to a descriptor already
    // closed.
    ~Preparation() {
        if (thread.joinable())
            thread.join();
        if (readyEvent >= 0)
            Platform::closeFd(readyEvent);
    }
};
// Function-local static: made on first use, and its destructor joins the preparing thread at exit.
Preparation& preparation() {
    static Preparation preparation;
    return preparation;
}
// Starts at 1 while a thread's cache starts at 0, so the first bindingCache call on every thread
// resets the cache; each service takes its own value.
std::atomic<uint64_t> g_generation{1};

struct ThreadCache {
    uint64_t generation = 0;
    Direct3DService::BindingCache cache;
};
thread_local ThreadCache t_cache;

using Section = std::map<std::string, std::string>;

// An ini integer; a missing key gives the default, a text that is no integer throws.
int readInt(const Section& section, const char* key, const int* defaultValue) {
    // A missing key with a default gives the default (PixelFormat absent gives 10); a missing key
    // with a null default throws.
    auto it = section.find(key);
    if (it == section.end()) {
        if (defaultValue)
            return *defaultValue;
        throw System::makeException("Media::Direct3DService::Direct3DService",
                                    "ini file parameter invalid format(int) or undefined.", key);
    }
    int value = 0;
    const std::string& text = it->second;
    // The whole text must parse: "12x" stops early and " 10" fails because from_chars skips no
    // spaces; both throw.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw System::makeException("Media::Direct3DService::Direct3DService",
                                    defaultValue ? "ini file parameter invalid format(int)."
                                                 : "ini file parameter invalid format(int) or undefined.",
                                    key);
    return value;
}

} // namespace

Direct3DConfig Direct3DConfig::load() {
    Direct3DConfig config;
    // Absent sections are skipped; emplace keeps an existing key's value rather than replacing it.
    const auto copy = [](const System::IniFile::SectionRef& ref, Section& out) {
        if (!ref.exists())
            return;
        for (const auto& [key, value] : *ref.section)
            out.emplace(key, value.text);
    };
    // Here direct3d stays empty, because settingsIni points at the service's own document.
    if (auto* settings = System::Singleton<Setting::SettingService>::instance()) {
        auto& system = settings->system.systemFile;
        copy(settings->system.config, config.config);
        copy(system.getSection("YUV2RGB"), config.yuv2rgb);
        copy(system.getSection("RGB2YUV"), config.rgb2yuv);
        config.settingsIni = &settings->settingsIni();
        return config;
    }
    // The same files the settings service reads, read the same way.
    System::IniFile system, ini;
    // The user's file is loaded before the one in the install folder.
    system.loadFile(L"%AppData%/system.conf");
    system.loadFile(L"%AppInstall%/system.conf", true);
    ini.loadFile(L"%AppData%/korvel2.ini");
    copy(system.getSection("Config"), config.config);
    copy(system.getSection("YUV2RGB"), config.yuv2rgb);
    copy(system.getSection("RGB2YUV"), config.rgb2yuv);
    // Only this branch fills direct3d, and settingsIni stays null, so the settings are not written
    // back.
    copy(ini.getSection("Direct3D"), config.direct3d);
    return config;
}

// fetch_add gives each service a distinct generation, which invalidates per-thread caches left by
// an earlier service.
Direct3DService::Direct3DService(const Direct3DConfig& config) : generation_(g_generation.fetch_add(1)) {
    if (config.settingsIni) {
        settingsBinding_ = std::make_unique<System::Config::Binding>(settings_, *config.settingsIni);
    } else {
        // Rebuilds an ini text from the map so the parameter list can load it;
        // {"MaxAnisotropy":"4"} becomes "[Direct3D]\nMaxAnisotropy=4\n".
        System::IniFile document;
        std::string text = "[Direct3D]\n";
        for (const auto& [key, value] : config.direct3d)
            text += key + "=" + value + "\n";
        document.loadMemory(text.c_str());
        settings_.load(document);
    }

    const int defaultPixel = 10, defaultMask = 65;
    pixelFormat = readInt(config.config, "PixelFormat", &defaultPixel);
    maskFormat = readInt(config.config, "MaskFormat", &defaultMask);
    // A null default makes a missing ShadowBufferSize throw and fail the start.
    shadowBufferSize = readInt(config.config, "ShadowBufferSize", nullptr);
    Platform::Gpu::Device::setStorageFormat4(pixelFormat);

    // While the entry function has the device made elsewhere, the start goes on without it.
    deviceStartPending_ = true;
    if (!preparation().aside || Platform::Gpu::Device::created())
        finishDeviceStart();

    YUVformat::InitializeColorTable(config.yuv2rgb, config.rgb2yuv);
    // Set last, so a constructor that throws leaves the previous pointer in place.
    g_service = this;
}

Direct3DService::~Direct3DService() {
    // Released first, while the rest of the service's members are still alive.
    yuy2Shader_.reset();
    // Clears the pointer only if it still names this service, so destroying an older service
    // leaves a newer one reachable.
    if (g_service == this)
        g_service = nullptr;
}

Platform::Gpu::Device& Direct3DService::bringUpDevice() {
    // If the body throws, call_once leaves the flag unset and the next caller tries again;
    // meanwhile other callers wait inside call_once.
    std::call_once(deviceOnce_, [this] {
        Platform::Gpu::Device* made = nullptr;
        try {
            made = &Platform::Gpu::Device::get();
            // Takes the calling thread's context as well, so a context that cannot be made fails
            // here as a device failure.
            made->context();
        } catch (const std::exception& e) {
            System::Log::error("Media::Direct3DService::Direct3DService", "%s", e.what());
            throw System::makeHresultException("D3D11CreateDevice", "Media::Direct3DService::Direct3DService",
                                               Platform::Gpu::E_Fail);
        }
        // Deferred uses run before the pointer is published, so device()'s fast path never returns
        // a device whose uses are still pending.
        deviceUses_.runAll();
        device_.store(made, std::memory_order_release);
    });
    return *device_.load(std::memory_order_acquire);
}

Platform::Gpu::Device* Direct3DService::device() const {
    // The acquire load pairs with the release store in bringUpDevice.
    if (auto* up = device_.load(std::memory_order_acquire))
        return up;
    return &const_cast<Direct3DService*>(this)->bringUpDevice();
}

uint64_t Direct3DService::whenDeviceUp(std::function<void()> use) { return deviceUses_.add(std::move(use)); }

void Direct3DService::cancelDeviceUse(uint64_t id) { deviceUses_.cancel(id); }

void Direct3DService::finishDeviceStart() {
    // Runs only once; later calls return here.
    if (!deviceStartPending_)
        return;
    deviceStartPending_ = false;
    Platform::Gpu::Device& up = *device();
    System::Log::info("Media::Direct3DService::Direct3DService", "D3D feature level : 0x%08x", up.featureLevel());

    rovsSupported = up.features().rovsSupported();
    System::Log::info("Media::Direct3DService::Direct3DService", "D3D ROVsSupported : %d", rovsSupported ? 1 : 0);
    // Without a warning hook the message is only logged.
    if (!rovsSupported) {
        const std::wstring text = Translate::messageText(L"D3D ROVs not supported.\n\n一部の機能が正しく動作しない可能性があります");
        System::Log::warn("Media::Direct3DService::Direct3DService", L"%ls", text.c_str());
        if (warningBox())
            warningBox()(text);
    }

    static const int32_t formats[] = {28, 87, 65, 10, 69, 11, 13};
    // Logs each listed format by name, or "?" when findFormat does not know it, with its 2-D
    // texture support.
    for (int32_t format : formats) {
        const auto* info = Platform::Gpu::findFormat(format);
        System::Log::info("Media::Direct3DService::Direct3DService", "D3D %s Texture2D Supported : %d",
                          info ? info->name : "?",
                          (up.formatSupport(format) & Platform::Gpu::FormatSupportTexture2D) ? 1 : 0);
    }
}

PixelShader& Direct3DService::yuy2Shader() {
    std::lock_guard lock(yuy2Mutex_);
    // Built in a local first, so if loadFromMemory throws the member stays null and the next call
    // retries.
    if (!yuy2Shader_) {
        auto shader = std::make_unique<PixelShader>();
        shader->loadFromMemory(Shader::Code::yuy2_to_rgb_ps);
        yuy2Shader_ = std::move(shader);
    }
    return *yuy2Shader_;
}

bool Direct3DService::cpuUpload(const std::function<bool()>& check) {
    // A check that throws leaves the flag unset, so the next caller runs check again.
    std::call_once(cpuUploadOnce_, [&] { cpuUpload_ = check(); });
    return cpuUpload_;
}

void Direct3DService::deferDevice() {
    Preparation& p = preparation();
    // No-op when already declared or when a device already exists, so the event is made at most
    // once.
    if (p.aside || Platform::Gpu::Device::created())
        return;
    p.aside = true;
    p.readyEvent = Platform::createEventFd();
}

void Direct3DService::prepareDevice() {
    deferDevice();
    Preparation& p = preparation();
    // Returns when the thread already runs or when nothing was declared aside (a device already
    // existed).
    if (p.thread.joinable() || !p.aside)
        return;
    p.thread = std::thread([event = p.readyEvent] {
        Platform::Gpu::Device::available();  // a failure is made again, and reported, by the first user
        // Signals the event only when deferDevice made one.
        if (event >= 0)
            Platform::setEventFd(event);
    });
    // Queued starts run on the caller's thread, after the device thread has been launched.
    p.starts.runAll();
}

uint64_t Direct3DService::whenDevicePrepares(std::function<void()> start) {
    Preparation& p = preparation();
    // The second argument is true only while the device is declared aside and not yet created.
    return p.starts.add(std::move(start), p.aside && !Platform::Gpu::Device::created());
}

void Direct3DService::cancelDevicePrepare(uint64_t id) { preparation().starts.cancel(id); }

int Direct3DService::deviceReadyEvent() { return preparation().readyEvent; }

Direct3DService& Direct3DService::Get() { return *g_service; }

std::function<void(const std::wstring& text)>& Direct3DService::warningBox() {
    // One hook shared by every service, set by the window layer.
    static std::function<void(const std::wstring& text)> hook;
    return hook;
}
Direct3DService* Direct3DService::instance() { return g_service; }

Platform::Gpu::Context* Direct3DService::context() const { return &device()->context(); }

Direct3DService::BindingCache& Direct3DService::bindingCache() const {
    // A thread whose cache holds generation 1 and then serves the service with generation 2 starts
    // from an empty cache.
    if (t_cache.generation != generation_) {
        t_cache.generation = generation_;
        t_cache.cache = BindingCache{};
    }
    return t_cache.cache;
}

PixelShader& Direct3DService::commonPixelShader(int entry) const {
    // An empty shader list, or a list that returns null for an entry, throws and names the entry.
    PixelShader* shader = common_ ? common_(entry) : nullptr;
    if (!shader)
        throw System::makeExceptionFormat("Media::Direct3DService::commonPixelShader", "common shader not loaded.",
                                          L"entry = %d", entry);
    return *shader;
}

void Direct3DService::setViewport(uint32_t width, uint32_t height) {
    // The origin is at 0,0 with depth 0 to 1, covering the whole target.
    Platform::Gpu::Viewport viewport{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    context()->rsSetViewports(1, &viewport);
}

void Direct3DService::setRenderTarget(RenderBuffer& target) {
    // With no area given, the whole target is reported as drawn.
    setRenderTarget(target, Platform::Gpu::Rect{0, 0, target.width, target.height});
}

void Direct3DService::setRenderTarget(RenderBuffer& target, const Platform::Gpu::Rect& drawn) {
    // The render-target view is made on first bind and kept on the buffer.
    if (!target.renderTargetView)
        target.createRenderTargetView();
    Platform::Gpu::RenderTargetView* views[] = {target.renderTargetView.get()};
    context()->omSetRenderTargets(1, views);
    setViewport(static_cast<uint32_t>(target.width), static_cast<uint32_t>(target.height));
    target.markDrawn(drawn);
}

void Direct3DService::setRenderTarget(ResourceBuffer& target) {
    if (!target.renderTargetView)
        target.createRenderTargetView();
    Platform::Gpu::RenderTargetView* views[] = {target.renderTargetView.get()};
    context()->omSetRenderTargets(1, views);
    setViewport(target.width, target.height);
}

void Direct3DService::setRenderTargetAndUnorderedAccessViews(RenderBuffer& target, uint32_t count,
                                                             Platform::Gpu::UnorderedAccessView* const* views) {
    if (!target.renderTargetView)
        target.createRenderTargetView();
    Platform::Gpu::RenderTargetView* targets[] = {target.renderTargetView.get()};
    // The unordered-access views start at slot 1, after the single render target in slot 0.
    context()->omSetRenderTargetsAndUnorderedAccessViews(1, targets, 1, count, views);
    setViewport(static_cast<uint32_t>(target.width), static_cast<uint32_t>(target.height));
    // Marks the whole target as drawn, since the views may write anywhere.
    target.markDrawn();
}

void Direct3DService::setComputeUnorderedAccessView(uint32_t slot, ResourceBuffer& buffer) {
    if (!buffer.unorderedAccessView)
        buffer.createUnorderedAccessView();
    Platform::Gpu::UnorderedAccessView* views[] = {buffer.unorderedAccessView.get()};
    context()->csSetUnorderedAccessViews(slot, 1, views);
}

void Direct3DService::drawVertexBuffer(const VertexBufferCommon& buffer) {
    auto* ctx = context();
    ctx->iaSetPrimitiveTopology(buffer.topology);
    Platform::Gpu::Buffer* buffers[] = {buffer.buffer.get()};
    const uint32_t stride = buffer.stride, offset = 0;
    // One buffer is bound at slot 0 with its own stride and a zero offset; all of its vertices are
    // drawn from the first.
    ctx->iaSetVertexBuffers(0, 1, buffers, &stride, &offset);
    ctx->draw(buffer.vertexCount, 0);
}

void Direct3DService::drawTriangle(const void* vertices) {
    VertexBufferCommon temporary;
    // Three vertices with a 28-byte stride form one triangle as a strip; the buffer is freed when
    // the call returns.
    VertexBufferCommon::create(temporary, vertices, 3, 28);
    temporary.topology = Platform::Gpu::Topology::TriangleStrip;
    drawVertexBuffer(temporary);
}

void ConstantBufferCommon::create(std::shared_ptr<Platform::Gpu::Buffer>& buffer, const void* data, uint32_t size) {
    // The old buffer is dropped first, so a failed acquire leaves the caller with an empty
    // pointer.
    buffer.reset();
    // The thread's pool straight from the device (see VertexBufferCommon::create).
    const auto result = Platform::Gpu::ResourcePool::current().acquireBuffer(size, Platform::Gpu::BindConstantBuffer, data, buffer);
    if (result != Platform::Gpu::S_Ok)
        throw System::makeHresultException("Direct3DService::Get().device->CreateBuffer", "Media::ConstantBufferCommon::create",
                                           result);
}

// A staging texture with no bind flags and undefined contents, readable by the processor after
// copyFrom.
CpuAccessBuffer::CpuAccessBuffer(uint32_t width, uint32_t height, int32_t format) {
    Platform::Gpu::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.bindFlags = 0;
    desc.staging = true;
    const auto result = Direct3DService::Get().context()->pool().acquireTexture(
        desc, Platform::Gpu::TextureContents::Undefined, nullptr, texture_);
    if (result != Platform::Gpu::S_Ok)
        throw System::makeHresultException("Direct3DService::Get().device->CreateTexture2D",
                                           "Media::CpuAccessBuffer::CpuAccessBuffer", result);
}

void CpuAccessBuffer::copyFrom(Platform::Gpu::Texture2D& source) {
    // texture_ is the destination; source must match its size and format.
    Direct3DService::Get().context()->copyResource(*texture_, source);
}

} // namespace Media
