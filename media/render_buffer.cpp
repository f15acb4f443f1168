/*
 * Manages one GPU texture, its lazily created views, and companion buffers (depth, transparent,
 * normal, shadow) that are made on first request and then kept. The writing methods here call
 * markDrawn first; it grows drawnArea_, the bounding rectangle of everything drawn, and when a
 * keeper is set it first copies the newly covered pixels into the keeper's texture. Clears to
 * transparent record the texture's serial and write count, which clearAndTransparent compares
 * later. Reads into an ImageBuffer try, in order, a plain copy, FrameRead's tables, a driver
 * conversion checked once against the opaque pass, and finally a pass into a temporary texture.
 */
#include "media/render_buffer.h"

#include "core/exception.h"
#include "media/direct3d_service.h"
#include "media/frame_read.h"
#include "media/image_buffer.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "platform/gpu/texture_read.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace Media {

using namespace Platform::Gpu;

// The service is looked up once and kept for every later call.
RenderBuffer::RenderBuffer(int32_t f, int32_t samples, int32_t quality)
    : direct3D(&Direct3DService::Get()), format(f), sampleCount(samples), sampleQuality(quality) {}

RenderBuffer::~RenderBuffer() = default;

void RenderBuffer::createTexture2D(int32_t w, int32_t h, TextureContents contents) {
    // The same size keeps the current texture and views, whatever contents is asked for; the
    // format and sample settings are fixed at construction.
    if (w == width && h == height)
        return;
    width = w;
    height = h;
    // Dropped before markDrawn so that marking the new size copies nothing into the keeper; the
    // new texture counts as wholly drawn.
    stopKeeping(); // a new texture has no old pixels to keep
    markDrawn();
    // The views go before the texture they were created from; they are rebuilt on demand.
    unorderedAccessView.reset();
    shaderResourceView.reset();
    renderTargetView.reset();
    texture.reset();
    TextureDesc desc;
    desc.width = static_cast<uint32_t>(w);
    desc.height = static_cast<uint32_t>(h);
    desc.format = format;
    desc.sampleCount = static_cast<uint32_t>(sampleCount);
    desc.sampleQuality = static_cast<uint32_t>(sampleQuality);
    // Multisampled textures are render targets only; unordered access is added only when the
    // format is the service's pixel format.
    desc.bindFlags = sampleCount > 1 ? BindRenderTarget
                                     : (BindRenderTarget | BindShaderResource |
                                        (format == direct3D->pixelFormat ? BindUnorderedAccess : 0u));
    // The texture comes from the context's pool; any result other than S_Ok throws with the
    // HResult.
    const HResult result = direct3D->context()->pool().acquireTexture(desc, contents, nullptr, texture);
    if (result != S_Ok)
        throw System::makeHresultException("Direct3D.device->CreateTexture2D", "Media::RenderBuffer::createTexture2D", result);
}

void RenderBuffer::createRenderTargetView() {
    // Unlike the other views, this one is released and made anew on every call.
    renderTargetView.reset();
    const HResult result = RenderTargetView::create(texture, renderTargetView);
    if (result != S_Ok)
        throw System::makeHresultException("Direct3D.device->CreateRenderTargetView",
                                           "Media::RenderBuffer::createRenderTargetView", result);
}

ShaderResourceView* RenderBuffer::createShaderResourceView() {
    // Cached until createTexture2D releases it along with the texture.
    if (!shaderResourceView) {
        const HResult result = ShaderResourceView::create(texture, shaderResourceView);
        if (result != S_Ok)
            throw System::makeHresultException("Direct3D.device->CreateShaderResourceView",
                                               "Media::RenderBuffer::createShaderResourceView", result);
    }
    return shaderResourceView.get();
}

UnorderedAccessView* RenderBuffer::createUnorderedAccessView() {
    // Taken to write through it: where is not known here.
    markDrawn();
    if (!unorderedAccessView) {
        const HResult result = UnorderedAccessView::create(texture, unorderedAccessView);
        if (result != S_Ok)
            throw System::makeHresultException("Direct3D.device->CreateUnorderedAccessView",
                                               "Media::RenderBuffer::createUnorderedAccessView", result);
    }
    return unorderedAccessView.get();
}

void RenderBuffer::clear(const float rgba[4]) {
    markDrawn();
    if (!renderTargetView)
        createRenderTargetView();
    direct3D->context()->clearRenderTargetView(*renderTargetView, rgba);
    // This is a plain float comparison, so -0 counts as zero here; any other colour stores serial
    // 0, which clearAndTransparent never accepts.
    const bool transparent = rgba[0] == 0 && rgba[1] == 0 && rgba[2] == 0 && rgba[3] == 0;
    clearedSerial_ = transparent && texture ? texture->serial() : 0;
    clearedWrites_ = transparent && texture ? texture->writes() : 0;
}

void RenderBuffer::clearWhenUsed(const float rgba[4]) {
    static constexpr float zero[4] = {0, 0, 0, 0};
    // Bit for bit: a clear to -0 stores other halves than the late clear's +0.
    if (!texture || sampleCount != 1 || std::memcmp(rgba, zero, sizeof zero) != 0) {
        clear(rgba);
        return;
    }
    // The clear is queued rather than issued, yet the serial and write count are recorded now, so
    // later writes still invalidate it.
    markDrawn();
    if (!renderTargetView)
        createRenderTargetView();
    direct3D->context()->clearRenderTargetViewLater(*renderTargetView);
    clearedSerial_ = texture->serial();
    clearedWrites_ = texture->writes();
}

bool RenderBuffer::clearAndTransparent() const {
    // True only while the texture is the same one by serial, single-sampled, and has had no write
    // since the transparent clear recorded its count.
    return texture && sampleCount == 1 && clearedSerial_ != 0 && texture->serial() == clearedSerial_ &&
           texture->writes() == clearedWrites_;
}

void RenderBuffer::markDrawn() { markDrawn(Rect{0, 0, width, height}); }

namespace {
bool isEmpty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }
} // namespace

void RenderBuffer::markDrawn(const Rect& area) {
    // Clipped to the texture; an area wholly outside it, or of zero size, marks nothing.
    const Rect cut{std::max(area.left, 0), std::max(area.top, 0), std::min(area.right, width),
                   std::min(area.bottom, height)};
    if (isEmpty(cut))
        return;
    // Bounding box of the old and new areas: drawn {0,0,10,10} plus area {5,5,20,8} on a texture
    // 16 wide and at least 8 high gives cut {5,5,16,8} and grown {0,0,16,10}.
    const Rect grown = isEmpty(drawnArea_)
                           ? cut
                           : Rect{std::min(drawnArea_.left, cut.left), std::min(drawnArea_.top, cut.top),
                                  std::max(drawnArea_.right, cut.right), std::max(drawnArea_.bottom, cut.bottom)};
    // keepArea reads drawnArea_ as the old area, so it must run before the assignment.
    if (keeper_)
        keepArea(grown);
    drawnArea_ = grown;
}

void RenderBuffer::keepOldPixels(std::shared_ptr<ResourceBuffer> keeper) { keeper_ = std::move(keeper); }

void RenderBuffer::stopKeeping() { keeper_.reset(); }

void RenderBuffer::keepArea(const Rect& grown) {
    // If either texture is missing there is nothing to copy; drawnArea_ still grows in markDrawn.
    if (!texture || !keeper_->texture)
        return;
    // grown minus the old area: at most a band above, one below, and one on each side between them.
    Rect parts[4];
    uint32_t count = 0;
    const Rect& old = drawnArea_;
    if (isEmpty(old)) {
        parts[count++] = grown;
    } else {
        // grown always contains old, so the top and bottom bands span grown's full width and the
        // side bands only old's rows, with no overlap; old {0,0,10,10} and grown {0,0,16,10} yield
        // just {10,0,16,10}.
        if (grown.top < old.top)
            parts[count++] = {grown.left, grown.top, grown.right, old.top};
        if (old.bottom < grown.bottom)
            parts[count++] = {grown.left, old.bottom, grown.right, grown.bottom};
        if (grown.left < old.left)
            parts[count++] = {grown.left, old.top, old.left, old.bottom};
        if (old.right < grown.right)
            parts[count++] = {old.right, old.top, grown.right, old.bottom};
    }
    auto* context = direct3D->context();
    for (uint32_t i = 0; i < count; ++i) {
        const Rect& r = parts[i];
        const Box box{static_cast<uint32_t>(r.left), static_cast<uint32_t>(r.top), 0,
                      static_cast<uint32_t>(r.right), static_cast<uint32_t>(r.bottom), 1};
        // Each part is copied at its own position from this texture into the keeper's, as a
        // one-slice box (z 0 to 1).
        context->copySubresourceRegion(*keeper_->texture, box.left, box.top, *texture, &box);
    }
}

namespace {

// Makes a frame-sized buffer in the given format and fills it with (r, g, b, a), either through
// its unordered access view or as a render target.
std::unique_ptr<ResourceBuffer> extraBuffer(RenderBuffer& frame, int32_t format, float r, float g, float b, float a,
                                            bool throughUav) {
    auto buffer = std::make_unique<ResourceBuffer>(static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height),
                                                   format, TextureContents::Undefined);
    const float value[4] = {r, g, b, a};
    if (throughUav)
        frame.direct3D->context()->clearUnorderedAccessViewFloat(*buffer->getUnorderedAccessView(), value);
    else
        buffer->clear(value);
    return buffer;
}

} // namespace

ResourceBuffer* RenderBuffer::getDepthBuffer() {
    if (!depthBuffer)
        depthBuffer = extraBuffer(*this, Dxgi::R32_FLOAT, 0, 0, 0, 0, true);
    return depthBuffer.get();
}

ResourceBuffer* RenderBuffer::getTransparentBuffer() {
    // The object shaders read the layer back as colour and alpha; a mask (one channel, held in
    // red) would give them neither, so a mask's layer is kept in the pixel format.
    if (!transparentBuffer)
        transparentBuffer = extraBuffer(*this, format == direct3D->maskFormat ? direct3D->pixelFormat : format, 0, 0, 0, 0, false);
    return transparentBuffer.get();
}

ResourceBuffer* RenderBuffer::getTransparentDepthBuffer() {
    if (!transparentDepthBuffer)
        transparentDepthBuffer = extraBuffer(*this, Dxgi::R32_FLOAT, 0, 0, 0, 0, true);
    return transparentDepthBuffer.get();
}

ResourceBuffer* RenderBuffer::getNormalBuffer() {
    if (!normalBuffer)
        normalBuffer = extraBuffer(*this, Dxgi::R16G16B16A16_FLOAT, 0, 0, 0, -1, false);
    return normalBuffer.get();
}

ResourceBuffer* RenderBuffer::getNormalTransparentBuffer() {
    if (!normalTransparentBuffer)
        normalTransparentBuffer = extraBuffer(*this, Dxgi::R16G16B16A16_FLOAT, 0, 0, 0, -1, false);
    return normalTransparentBuffer.get();
}

ResourceBuffer* RenderBuffer::getShadowBuffer(int32_t light) {
    // at() throws std::out_of_range for a light index past the slots.
    auto& slot = shadowMaps.at(static_cast<size_t>(light));
    if (!slot) {
        const auto size = static_cast<uint32_t>(direct3D->shadowBufferSize);
        // Shadow maps are square, shadowBufferSize on each side regardless of the frame's size,
        // and start filled with 1.
        slot = std::make_unique<ResourceBuffer>(size, size, Dxgi::R32G32_FLOAT, TextureContents::Undefined);
        const float one[4] = {1, 1, 1, 1};
        direct3D->context()->clearUnorderedAccessViewFloat(*slot->getUnorderedAccessView(), one);
    }
    return slot.get();
}

void RenderBuffer::createResourceBuffer(std::unique_ptr<ResourceBuffer>& out, bool exactCopy) {
    // Every path below writes the whole buffer.
    out = std::make_unique<ResourceBuffer>(static_cast<uint32_t>(width), static_cast<uint32_t>(height), direct3D->pixelFormat,
                                           TextureContents::Undefined);
    // Multisampled frames are resolved whatever exactCopy says; single-sampled ones are either
    // copied exactly or drawn through the opaque pass (entry 14).
    if (sampleCount > 1)
        direct3D->context()->resolveSubresource(*out->texture, *texture);
    else if (exactCopy)
        direct3D->context()->copyResource(*out->texture, *texture);
    else
        direct3D->commonPixelShader(14).draw(*out, *this);
}

void RenderBuffer::readImageBuffer(ImageBuffer& image) {
    const auto& info = texture->info();
    // Row pitch is rounded up to 32 bytes: if texelWidth gives 101 texels of 8 bytes, the 808
    // bytes become 832.
    const uint32_t pitch = (texelWidth(info, static_cast<uint32_t>(width)) * info.texelBytes + 31) / 32 * 32;
    image.format = format;
    image.resize(width, height, static_cast<int>(pitch));
    direct3D->context()->readTexture(*texture, image.data.data(), pitch);
}

std::shared_ptr<ImageBuffer> RenderBuffer::createImageBuffer() {
    auto image = std::make_shared<ImageBuffer>();
    readImageBuffer(*image);
    return image;
}

namespace {

// Sets the fourth byte of every pixel of 4-byte rows to 255 (the opaque read's alpha).
void setOpaque(ImageBuffer& image) {
    for (int y = 0; y < image.height; ++y) {
        uint8_t* p = image.row(y);
        for (int x = 0; x < image.width; ++x)
            p[x * 4 + 3] = 255;
    }
}

// Whether the driver's conversion of half floats into opaque BGRA bytes on read gives the bits of the
// opaque pass (common shader entry 14) for every half value from below 0 to above 1, checked once.
bool readConvertsLikePass(Direct3DService& d3d) {
    // The probe runs once per process; same stays false if the driver read below fails.
    static std::once_flag once;
    static bool same = false;
    std::call_once(once, [&d3d] {
        constexpr uint32_t width = 256, height = 72;
        std::vector<uint16_t> halves(size_t(width) * height * 4);
        // Over the 18432 texels (256 x 72), red takes i up to 0x3FFF, with values past 1.0 from
        // 0x3C01, then 0x8000 plus the rest, giving negative halves up to 0x87FF; the other
        // channels, taken mod 0x3C01, stay within 0 .. 1.
        for (size_t i = 0; i < size_t(width) * height; ++i) {
            // 0 .. 1 (0x0000 .. 0x3C00), then past 1 and below 0.
            const auto value = static_cast<uint16_t>(i <= 0x3C00 ? i : i < 0x4000 ? i : 0x8000 + (i - 0x4000));
            halves[i * 4 + 0] = value;
            halves[i * 4 + 1] = static_cast<uint16_t>(0x3C00 - std::min<size_t>(i % 0x3C01, 0x3C00));
            halves[i * 4 + 2] = static_cast<uint16_t>((i * 7) % 0x3C01);
            halves[i * 4 + 3] = static_cast<uint16_t>(i % 0x3C01);
        }
        RenderBuffer probe(d3d.pixelFormat, 1, 0);
        probe.createTexture2D(width, height, TextureContents::Undefined);
        d3d.context()->updateSubresource(*probe.texture, halves.data(), width * 8);
        RenderBuffer passed(Dxgi::B8G8R8X8_UNORM, 1, 0);
        passed.createTexture2D(width, height, TextureContents::Undefined);
        // The same halves are converted twice: by the opaque pass into a BGRX target here, then
        // below by reading the half texture as BGRX directly.
        d3d.commonPixelShader(14).draw(passed, probe.createShaderResourceView(), nullptr);
        ImageBuffer byPass, byRead;
        passed.readImageBuffer(byPass);
        byRead.format = Dxgi::B8G8R8X8_UNORM;
        byRead.resize(width, height, byPass.pitch);
        if (!readTextureAs(*probe.texture, Dxgi::B8G8R8X8_UNORM, byRead.data.data(), static_cast<uint32_t>(byRead.pitch)))
            return;
        // The read's fourth bytes are set to 255 before the rows, those bytes included, are
        // compared.
        setOpaque(byRead);
        same = byPass.pitch == byRead.pitch && byPass.data.size == byRead.data.size &&
               std::memcmp(byPass.data.data(), byRead.data.data(), byRead.data.size) == 0;
    });
    return same;
}

} // namespace

void RenderBuffer::convertToImageBuffer(std::shared_ptr<ImageBuffer>& out, int32_t target, bool straightAlpha) {
    // These two targets go wholly to ResourceConvert.
    if (target == Dxgi::YUY2 || target == Dxgi::R16G16B16A16_SNORM) {
        ResourceConvert::convert(out, *this, target);
        return;
    }
    // Entry 2 serves any other target; 8-bit RGBA or BGRA take 13 with straight alpha and 15
    // without, and BGRX takes 14.
    int entry = 2;
    if (target == Dxgi::R8G8B8A8_UNORM || target == Dxgi::B8G8R8A8_UNORM)
        entry = straightAlpha ? 13 : 15;
    else if (target == Dxgi::B8G8R8X8_UNORM)
        entry = 14;
    if (entry == 2 && target == format && sampleCount == 1) {
        readImageBuffer(reuseImage(out));  // a plain copy: no pass
        return;
    }
    // The opaque read (export) and the clamped one (playback) through the pass's own tables.
    if ((entry == 14 || (entry == 15 && target == Dxgi::R8G8B8A8_UNORM)) &&
        FrameRead::read(*this, entry == 14 ? FrameRead::Kind::Opaque : FrameRead::Kind::ClampToAlpha, reuseImage(out)))
        return;
    // A straight read of a frame whose alphas are all 0 or 1 (over a background) through tables too.
    if (entry == 13 &&
        FrameRead::read(*this, target == Dxgi::R8G8B8A8_UNORM ? FrameRead::Kind::Straight : FrameRead::Kind::StraightBgra,
                        reuseImage(out)))
        return;
    // Taken only when FrameRead declined, for a single-sampled texture in the service's pixel
    // format, and once readConvertsLikePass has matched.
    if (entry == 14 && format == direct3D->pixelFormat && sampleCount == 1 && readConvertsLikePass(*direct3D)) {
        // The driver converts on the read the pass would make: no pass, the alpha bytes set after.
        ImageBuffer& image = reuseImage(out);
        image.format = target;
        // Pitch of 4-byte pixels rounded up to 32 bytes: a width of 100 gives 400 bytes, stored as
        // 416.
        image.resize(width, height, (width * 4 + 31) / 32 * 32);
        // A failed read falls through to the pass below, which rewrites the image.
        if (readTextureAs(*texture, target, image.data.data(), static_cast<uint32_t>(image.pitch))) {
            setOpaque(image);
            return;
        }
    }
    // Last resort: the chosen entry draws into a single-sampled texture of the target format,
    // which is then read back.
    RenderBuffer temporary(target, 1, 0);
    temporary.createTexture2D(width, height, TextureContents::Undefined);
    direct3D->commonPixelShader(entry).draw(temporary, createShaderResourceView(), nullptr);
    temporary.readImageBuffer(reuseImage(out));
}

void RenderBuffer::copyToRGBA(void* dest) {
    // Only the two 4-byte 8-bit formats are accepted; dest receives tightly packed rows of width *
    // 4 bytes.
    if (format != Dxgi::R8G8B8A8_UNORM && format != Dxgi::B8G8R8A8_UNORM)
        throw System::makeException("Media::RenderBuffer::copyToRGBA", "invalid pixel format.");
    direct3D->context()->readTexture(*texture, dest, static_cast<uint32_t>(width) * 4);
}

} // namespace Media
