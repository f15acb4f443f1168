/*
 * Creates the GL objects behind textures, views, buffers, samplers, states and input layouts. Each
 * factory resets its out pointer, checks the description and makes sure the thread has a context.
 * It then builds the object with direct-state calls, turns a GL error into an HResult and flushes
 * so other contexts see the object. Serials come from one process-wide counter, and retired
 * serials gather in a locked list read by index. A texture may also hold a promised upload or
 * clear that uploadPending applies later.
 */
#include "platform/gpu/resources.h"

#include "platform/gpu/context.h"
#include "platform/gpu/shader.h"
#include "platform/picture_limits.h"
#include "platform/system/log_hook.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/system/large_pages.h"

#include <sys/mman.h>

namespace Platform::Gpu {

// Process-wide and atomic, so any thread may call it. fetch_add returns the old value, so the
// first serial is 1, the next 2, and 0 is never issued.
uint64_t nextSerial() {
    static std::atomic<uint64_t> serial{1};
    return serial.fetch_add(1);
}

namespace {
std::mutex g_retiredMutex;
std::vector<uint64_t> g_retired;
} // namespace

void retireSerial(uint64_t serial) {
    std::lock_guard lock(g_retiredMutex);
    g_retired.push_back(serial);
}

// Copies the entries from index from to the current end and reports that end, so a caller passes
// it back next time. Example: with 5 entries, from = 3 returns entries 3 and 4 and sets end to 5;
// from = 5 then returns nothing.
std::vector<uint64_t> retiredSince(size_t from, size_t& end) {
    std::lock_guard lock(g_retiredMutex);
    end = g_retired.size();
    if (from >= end)
        return {};
    return std::vector<uint64_t>(g_retired.begin() + static_cast<long>(from), g_retired.end());
}

namespace {

// Shared objects created on one thread become visible to the other contexts after a flush.
void publish() { glFlush(); }

// The size test comes first so std::equal never reads past b. Characters pass through unsigned
// char because toupper is undefined for negative values other than EOF.
bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y)); });
}

} // namespace

// ---- Texture2D ----

uint32_t Texture2D::target() const { return desc_.sampleCount > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D; }

namespace {
// One mutex guards the pending rows and clear flag of every texture. pending_ is an atomic flag
// outside it that lets readers skip the lock when nothing is promised.
std::mutex pendingMutex;
std::atomic<uint64_t> lateUploadCount{0};
std::atomic<uint64_t> lateClearCount{0};
} // namespace

uint64_t Texture2D::lateUploads() { return lateUploadCount.load(std::memory_order_acquire); }
uint64_t Texture2D::lateClears() { return lateClearCount.load(std::memory_order_acquire); }

bool Texture2D::holdsPendingRows() const {
    if (!pending_.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(pendingMutex);
    return pendingRows_ != nullptr;
}

bool Texture2D::holdsPendingClear() const {
    if (!pending_.load(std::memory_order_acquire))
        return false;
    std::lock_guard lock(pendingMutex);
    return pendingClear_;
}

// Keeps the rows to upload later and cancels a promised clear; null rows leave nothing pending.
// The current context is recorded so uploadPending knows whether to flush.
void Texture2D::setPending(std::shared_ptr<Texture2D> rows) {
    std::lock_guard lock(pendingMutex);
    pendingRows_ = std::move(rows);
    pendingClear_ = false;
    pendingContext_ = &Device::get().context();
    pending_.store(pendingRows_ != nullptr, std::memory_order_release);
}

// A clear replaces any kept rows, so at most one of the two promises is held.
void Texture2D::setPendingClear() {
    std::lock_guard lock(pendingMutex);
    pendingRows_.reset();
    pendingClear_ = true;
    pendingContext_ = &Device::get().context();
    pending_.store(true, std::memory_order_release);
}

void Texture2D::dropPending() {
    if (!pending_.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(pendingMutex);
    pendingRows_.reset();
    pendingClear_ = false;
    pending_.store(false, std::memory_order_release);
}

void Texture2D::uploadPending() const {
    // Locking before the flag test lets only one caller take a promise: a second caller finds the
    // flag already false and returns.
    std::lock_guard lock(pendingMutex);
    if (!pending_.load(std::memory_order_acquire))
        return;
    // The promise is cleared before the GL work, still under the lock, so it runs once even if the
    // upload fails.
    const std::shared_ptr<Texture2D> rows = std::move(pendingRows_);
    const bool clear = pendingClear_;
    pendingRows_.reset();
    pendingClear_ = false;
    pending_.store(false, std::memory_order_release);
    Context& context = Device::get().context();
    if (clear) {
        context.clearToZero(name_);
        lateClearCount.fetch_add(1, std::memory_order_acq_rel);
    } else if (rows) {
        if (!uploadRows(name_, *info_, texelWidth(*info_, desc_.width), desc_.height, rows->rowPitch(),
                        rows->stagingData()))
            Platform::logError("Platform::Gpu::Texture2D::uploadPending", "%u x %u texture not written from kept rows",
                               desc_.width, desc_.height);
        lateUploadCount.fetch_add(1, std::memory_order_acq_rel);
    }
    // Another context made the promise: its later uses see these pixels after a flush.
    if (pendingContext_ != &context)
        glFlush();
}

// A non-zero mapped length marks rows from mapLargePages, unmapped with that length; zero marks
// rows from new[].
void Texture2D::StagingFree::operator()(uint8_t* rows) const {
    if (mapped)
        ::munmap(rows, mapped);
    else
        delete[] rows;
}

namespace {

constexpr size_t LargeStaging = size_t{2} << 20; // rows this large take a mapping of their own

} // namespace

// Rows of 2 MiB or more get a mapping rounded by largePageLength, falling back to new[] when
// mapping returns null. Example: 1920 texels of 4 bytes give a pitch of 7680 and, over 1080 rows,
// 8,294,400 bytes, which takes a mapping.
std::unique_ptr<uint8_t[], Texture2D::StagingFree> Texture2D::stagingRows(size_t bytes) {
    if (bytes >= LargeStaging) {
        const size_t length = largePageLength(bytes);
        if (uint8_t* rows = mapLargePages(length))
            return std::unique_ptr<uint8_t[], StagingFree>(rows, StagingFree{length});
    }
    return std::unique_ptr<uint8_t[], StagingFree>(new uint8_t[bytes], StagingFree{0});
}

Texture2D::~Texture2D() {
    if (name_ && ensureCurrent())
        glDeleteTextures(1, &name_);
}

HResult Texture2D::create(const TextureDesc& desc, const InitialData* initial, std::shared_ptr<Texture2D>& out) {
    out.reset();
    std::unique_ptr<Texture2D> texture;
    const HResult result = make(desc, initial, texture);
    if (result == S_Ok)
        out = std::move(texture);
    return result;
}

HResult Texture2D::make(const TextureDesc& desc, const InitialData* initial, std::unique_ptr<Texture2D>& out) {
    out.reset();
    const FormatInfo* info = findFormat(desc.format);
    // Rejects an unknown format, a size pictureFits refuses and zero samples. Render targets then
    // need a renderable format, and multisampled textures may be neither sampled nor bound for
    // unordered access.
    if (!info || !pictureFits(desc.width, desc.height) || desc.sampleCount == 0)
        return E_InvalidArg;
    if ((desc.bindFlags & BindRenderTarget) && !info->renderable)
        return E_InvalidArg;
    if (desc.sampleCount > 1 && (desc.bindFlags & (BindShaderResource | BindUnorderedAccess)))
        return E_InvalidArg;
    // Called for its effect: the calling thread gets a context before any GL call.
    Device::get().context();
    std::unique_ptr<Texture2D> texture(new Texture2D());
    texture->desc_ = desc;
    texture->info_ = info;
    texture->serial_ = nextSerial();
    const uint32_t texels = texelWidth(*info, desc.width);
    // Staging textures stay in processor memory with no GL name and return before any GL call.
    // Example pitch: 100 texels of 4 bytes are 400 bytes, rounded to (400 + 31) / 32 * 32 = 416.
    if (desc.staging) {
        // Rows padded to 32 bytes, as the images that receive them.
        texture->rowPitch_ = (texels * info->texelBytes + 31) / 32 * 32;  // at most 16384 x 16 bytes
        // Left uninitialised: every read-back overwrites the rows it maps.
        texture->staging_ = stagingRows(static_cast<size_t>(texture->rowPitch_) * desc.height);
        out = std::move(texture);
        return S_Ok;
    }
    if (desc.sampleCount > 1) {
        GLint maxSamples = 1;
        // A count above the driver's GL_MAX_SAMPLES is refused before any storage is made.
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        if (static_cast<GLint>(desc.sampleCount) > maxSamples)
            return E_InvalidArg;
        glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &texture->name_);
        glTextureStorage2DMultisample(texture->name_, desc.sampleCount, info->internalFormat, texels, desc.height, GL_TRUE);
    } else {
        glCreateTextures(GL_TEXTURE_2D, 1, &texture->name_);
        glTextureStorage2D(texture->name_, 1, info->internalFormat, texels, desc.height);
        // One level: complete for texelFetch and sampling alike.
        glTextureParameteri(texture->name_, GL_TEXTURE_MAX_LEVEL, 0);
        glTextureParameteri(texture->name_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(texture->name_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // {0, 0, 0, 0} keeps the default; GL_ZERO is 0 too, so look at every entry (A8 is (0, 0, 0, R)).
        if (info->swizzle[0] != 0 || info->swizzle[1] != 0 || info->swizzle[2] != 0 || info->swizzle[3] != 0)
            glTextureParameteriv(texture->name_, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
        if (initial && initial->data && !uploadRows(texture->name_, *info, texels, desc.height, initial->pitch, initial->data))
            return E_InvalidArg;  // the destructor deletes the name
    }
    // One check after all the calls: a storage or parameter failure comes back as E_OutOfMemory.
    if (glGetError() != GL_NO_ERROR) {
        return E_OutOfMemory;  // the destructor deletes the name
    }
    publish();
    out = std::move(texture);
    return S_Ok;
}

// ---- Views ----

HResult ShaderResourceView::create(const std::shared_ptr<Texture2D>& texture, std::shared_ptr<ShaderResourceView>& out) {
    out.reset();
    // Only the shader-resource view refuses staging textures; all three views require the matching
    // bind flag.
    if (!texture || !(texture->desc().bindFlags & BindShaderResource) || texture->desc().staging)
        return E_InvalidArg;
    out = std::make_shared<ShaderResourceView>(texture);
    return S_Ok;
}

HResult RenderTargetView::create(const std::shared_ptr<Texture2D>& texture, std::shared_ptr<RenderTargetView>& out) {
    out.reset();
    if (!texture || !(texture->desc().bindFlags & BindRenderTarget))
        return E_InvalidArg;
    out = std::make_shared<RenderTargetView>(texture);
    return S_Ok;
}

HResult UnorderedAccessView::create(const std::shared_ptr<Texture2D>& texture, std::shared_ptr<UnorderedAccessView>& out) {
    out.reset();
    if (!texture || !(texture->desc().bindFlags & BindUnorderedAccess))
        return E_InvalidArg;
    out = std::make_shared<UnorderedAccessView>(texture);
    return S_Ok;
}

// ---- Buffer ----

Buffer::~Buffer() {
    if (name_ && ensureCurrent())
        glDeleteBuffers(1, &name_);
}

HResult Buffer::create(uint32_t size, uint32_t bindFlags, const void* initial, std::shared_ptr<Buffer>& out) {
    out.reset();
    std::unique_ptr<Buffer> buffer;
    const HResult result = make(size, bindFlags, initial, buffer);
    if (result == S_Ok)
        out = std::move(buffer);
    return result;
}

HResult Buffer::make(uint32_t size, uint32_t bindFlags, const void* initial, std::unique_ptr<Buffer>& out) {
    out.reset();
    if (size == 0)
        return E_InvalidArg;
    Device::get().context();
    std::unique_ptr<Buffer> buffer(new Buffer());
    buffer->size_ = size;
    buffer->bindFlags_ = bindFlags;
    buffer->serial_ = nextSerial();
    // Constant buffers also keep a processor copy of size bytes, zeros unless initial is given.
    if (bindFlags & BindConstantBuffer) {
        buffer->shadow_.assign(size, 0);
        if (initial)
            std::memcpy(buffer->shadow_.data(), initial, size);
    }
    glCreateBuffers(1, &buffer->name_);
    // A null initial allocates the store without copying data; GL_DYNAMIC_DRAW is only a usage
    // hint.
    glNamedBufferData(buffer->name_, size, initial, GL_DYNAMIC_DRAW);
    if (glGetError() != GL_NO_ERROR)
        return E_OutOfMemory;
    publish();
    out = std::move(buffer);
    return S_Ok;
}

// ---- States ----

HResult BlendState::create(const BlendDesc& desc, std::shared_ptr<BlendState>& out) {
    out = std::make_shared<BlendState>(desc);
    return S_Ok;
}

HResult RasterizerState::create(const RasterizerDesc& desc, std::shared_ptr<RasterizerState>& out) {
    if (desc.fillMode != FillMode::Solid && desc.fillMode != FillMode::Wireframe) {
        out.reset();
        return E_InvalidArg;
    }
    out = std::make_shared<RasterizerState>(desc);
    return S_Ok;
}

namespace {

GLenum glAddress(AddressMode mode) {
    switch (mode) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Mirror: return GL_MIRRORED_REPEAT;
    case AddressMode::Clamp: return GL_CLAMP_TO_EDGE;
    case AddressMode::Border: return GL_CLAMP_TO_BORDER;
    case AddressMode::MirrorOnce: return GL_MIRROR_CLAMP_TO_EDGE;
    }
    return GL_CLAMP_TO_EDGE;
}

} // namespace

SamplerState::~SamplerState() {
    if (name_ && ensureCurrent())
        glDeleteSamplers(1, &name_);
}

HResult SamplerState::create(const SamplerDesc& desc, std::shared_ptr<SamplerState>& out) {
    out.reset();
    Device::get().context();
    std::shared_ptr<SamplerState> sampler(new SamplerState());
    sampler->desc_ = desc;
    glCreateSamplers(1, &sampler->name_);
    // Only MinMagMipPoint uses nearest texels; every other filter, anisotropic included, is
    // linear.
    const bool point = desc.filter == Filter::MinMagMipPoint;
    // Every texture has one level; the mip filter never matters.
    glSamplerParameteri(sampler->name_, GL_TEXTURE_MIN_FILTER, point ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(sampler->name_, GL_TEXTURE_MAG_FILTER, point ? GL_NEAREST : GL_LINEAR);
    glSamplerParameteri(sampler->name_, GL_TEXTURE_WRAP_S, glAddress(desc.addressU));
    glSamplerParameteri(sampler->name_, GL_TEXTURE_WRAP_T, glAddress(desc.addressV));
    glSamplerParameteri(sampler->name_, GL_TEXTURE_WRAP_R, glAddress(desc.addressW));
    glSamplerParameterfv(sampler->name_, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
    glSamplerParameterf(sampler->name_, GL_TEXTURE_LOD_BIAS, desc.mipLODBias);
    glSamplerParameterf(sampler->name_, GL_TEXTURE_MIN_LOD, desc.minLOD);
    glSamplerParameterf(sampler->name_, GL_TEXTURE_MAX_LOD, desc.maxLOD);
    if (desc.filter == Filter::Anisotropic && desc.maxAnisotropy > 1)
        glSamplerParameterf(sampler->name_, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(desc.maxAnisotropy));
    // A GL error here is reported as an invalid argument; the sampler's destructor deletes the
    // name.
    if (glGetError() != GL_NO_ERROR)
        return E_InvalidArg;
    publish();
    out = std::move(sampler);
    return S_Ok;
}

// ---- Input layout ----

HResult InputLayout::create(const std::vector<InputElementDesc>& elements, const ShaderModule& shader,
                            std::shared_ptr<InputLayout>& out) {
    out.reset();
    std::shared_ptr<InputLayout> layout(new InputLayout());
    // The serial is taken before validation, so a refused layout still uses one.
    layout->serial_ = nextSerial();
    uint32_t offset = 0;
    for (const auto& element : elements) {
        uint32_t components = 0, size = 0;
        GLenum type = GL_FLOAT;
        switch (element.format) {
        case Dxgi::R32_FLOAT: components = 1; break;
        case Dxgi::R32_UINT: components = 1; type = GL_UNSIGNED_INT; break;
        case Dxgi::R32_SINT: components = 1; type = GL_INT; break;
        case Dxgi::R32G32_FLOAT: components = 2; break;
        case Dxgi::R32G32_UINT: components = 2; type = GL_UNSIGNED_INT; break;
        case Dxgi::R32G32_SINT: components = 2; type = GL_INT; break;
        case Dxgi::R32G32B32_FLOAT: components = 3; break;
        case Dxgi::R32G32B32_UINT: components = 3; type = GL_UNSIGNED_INT; break;
        case Dxgi::R32G32B32_SINT: components = 3; type = GL_INT; break;
        case Dxgi::R32G32B32A32_FLOAT: components = 4; break;
        case Dxgi::R32G32B32A32_UINT: components = 4; type = GL_UNSIGNED_INT; break;
        case Dxgi::R32G32B32A32_SINT: components = 4; type = GL_INT; break;
        default: return E_InvalidArg;
        }
        size = components * 4;
        if (element.inputSlot != 0)
            return E_InvalidArg;
        // AppendAlignedElement places the element right after the previous one. An explicit offset
        // moves the running offset, and later appended elements follow it. Example:
        // R32G32B32_FLOAT appended at 0 takes 12 bytes, so an appended R32G32_FLOAT lands at 12
        // and the next at 20.
        if (element.alignedByteOffset != AppendAlignedElement)
            offset = element.alignedByteOffset;
        int location = -1;
        // Matches the semantic index exactly and the name ignoring case; if several inputs match,
        // the last one's location is used.
        for (const auto& input : shader.inputs())
            if (!input.builtIn && input.semanticIndex == element.semanticIndex &&
                equalsNoCase(input.semanticName, element.semanticName))
                location = input.location;
        // An element the shader does not read adds no attribute but still advances the offset.
        if (location >= 0)
            layout->attributes_.push_back({static_cast<uint32_t>(location), components, type, offset});
        offset += size;
    }
    // Every input the shader reads must be fed.
    for (const auto& input : shader.inputs()) {
        if (input.builtIn)
            continue;
        // Each non-built-in shader input needs an attribute at its location, or the whole layout
        // is refused.
        bool fed = std::any_of(layout->attributes_.begin(), layout->attributes_.end(),
                               [&](const Attribute& a) { return static_cast<int>(a.location) == input.location; });
        if (!fed)
            return E_InvalidArg;
    }
    out = std::move(layout);
    return S_Ok;
}

} // namespace Platform::Gpu
