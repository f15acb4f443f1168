/*
 * Makes pooled GPU textures for ResourceBuffer and converts pictures into and out of the
 * pipeline's pixel format. ResourceConvert::convert chooses one of three paths for each image
 * format: a direct row copy, a processor conversion uploaded from staging rows, or a common-shader
 * pass through a temporary texture. A processor path is taken only where a probe shows it gives
 * the pass's exact bits. The rows it makes are kept on the target through keepRows, and they count
 * only while the texture's write count stays unchanged. convertAhead posts the YUY2 processor
 * conversion early, and convert takes that step when its key matches.
 */
#include "media/resource_buffer.h"

#include "core/exception.h"
#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/pixel_convert.h"
#include "media/render_buffer.h"
#include "media/shader.h"
#include "media/yuv_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Media {

using namespace Platform::Gpu;

namespace {

uint32_t bindFlagsFor(int32_t format, const Direct3DService& d3d) {
    // Formats the pipeline draws into get render-target and unordered-access binding as well.
    // These are the pixel and mask formats and the one- and two-channel floats. Any other format,
    // such as an uploaded source, is only sampled.
    if (format == d3d.pixelFormat || format == d3d.maskFormat || format == Dxgi::R32_FLOAT || format == Dxgi::R32G32_FLOAT)
        return BindShaderResource | BindRenderTarget | BindUnorderedAccess;
    return BindShaderResource;
}

// The pass path of an upload: the rows into a pooled texture of their own format, read once by the
// common pass `entry` into the target.
void uploadByPass(Direct3DService& d3d, const ImageBuffer& image, int32_t imageFormat, int entry, ResourceBuffer& target) {
    // Built at 0×0 so its constructor makes no texture. The size is then set from the image, and
    // the texture is acquired Undefined because updateSubresource overwrites it whole.
    ResourceBuffer temporary(0, 0, imageFormat);
    temporary.width = static_cast<uint32_t>(image.width);
    temporary.height = static_cast<uint32_t>(image.height);
    temporary.createTexture2D(nullptr, TextureContents::Undefined);
    d3d.context()->updateSubresource(*temporary.texture, image.data.data(), static_cast<uint32_t>(image.pitch));
    // No constant buffer: the entry passes used here need no colour block.
    d3d.commonPixelShader(entry).draw(target, temporary, nullptr);
}

// The YUY2 pass into `target` (pixel format) with the table's constants.
void yuy2ByPass(Direct3DService& d3d, const ImageBuffer& image, const YUVformat::ConstantBlock& block,
                ResourceBuffer& target) {
    ResourceBuffer temporary(0, 0, Dxgi::G8R8_G8B8_UNORM);
    temporary.width = static_cast<uint32_t>(image.width);
    temporary.height = static_cast<uint32_t>(image.height);
    temporary.createTexture2D(nullptr, TextureContents::Undefined);
    d3d.context()->updateSubresource(*temporary.texture, image.data.data(), static_cast<uint32_t>(image.pitch));
    std::shared_ptr<Buffer> constants;
    ConstantBufferCommon::create(constants, &block, sizeof(block));
    d3d.yuy2Shader().draw(target, temporary, constants.get(), nullptr);
    Buffer* none[] = {nullptr};
    // Unbinds slot 0 after the draw so this block does not stay bound for a later pass.
    d3d.context()->psSetConstantBuffers(0, 1, none);
}

// Clamps to 1..8 threads. A hardware_concurrency of 0 (unknown) gives 1, and 16 cores give 8.
unsigned conversionThreads() { return std::max(1u, std::min(8u, std::thread::hardware_concurrency())); }

// The order of the sum in which the processor's YUY2 conversion gives this device's pass bits for a
// colour table, found once per table on a probe of every luma byte under a spread of chroma pairs;
// none when no order does (the pass is used then).
std::optional<PixelConvert::Sum> yuy2Sum(Direct3DService& d3d, const YUVformat::ConstantBlock& block) {
    static std::mutex mutex;
    // Keyed by the block's raw bytes. A found order and a none result are both stored, so each
    // table is probed at most once per process.
    static std::map<std::array<uint8_t, sizeof(YUVformat::ConstantBlock)>, std::optional<PixelConvert::Sum>> found;
    std::array<uint8_t, sizeof(YUVformat::ConstantBlock)> key;
    std::memcpy(key.data(), &block, sizeof(block));
    // The lock is held through the whole probe, so a second caller with the same table waits for
    // the first result instead of probing again.
    std::lock_guard lock(mutex);
    if (auto it = found.find(key); it != found.end())
        return it->second;
    std::optional<PixelConvert::Sum> result;
    if (PixelConvert::available()) {
        // 512 pairs per row. x runs 0..511, so the byte written from x wraps through 0..255 twice
        // on every row.
        constexpr int width = 1024, height = 512;
        auto image = ImageBuffer::create(Dxgi::YUY2, width, height);
        uint32_t seed = 12345;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width / 2; ++x) {
                // A linear congruential step from a fixed seed, so the probe image is the same on
                // every run.
                seed = seed * 1664525u + 1013904223u;
                uint8_t* p = image->row(y) + x * 4;
                p[0] = static_cast<uint8_t>(x);          // every luma byte along each row
                p[1] = static_cast<uint8_t>(seed >> 8);  // chroma spread over the probe
                p[2] = static_cast<uint8_t>(seed >> 16);
                p[3] = static_cast<uint8_t>(seed >> 24);
            }
        ResourceBuffer passed(width, height, d3d.pixelFormat, TextureContents::Undefined);
        yuy2ByPass(d3d, *image, block, passed);
        // 8 bytes per pixel, four half floats. Both buffers use the tight pitch width × 8, so they
        // can be compared whole.
        std::vector<uint8_t> gpu(size_t(width) * height * 8), cpu(gpu.size());
        d3d.context()->readTexture(*passed.texture, gpu.data(), width * 8);
        // Orders are tried in this sequence, and the first whose rows equal the pass's byte for
        // byte wins. A conversion that returns false is skipped like a mismatch.
        for (const auto sum : {PixelConvert::Sum::Backward, PixelConvert::Sum::Forward,
                               PixelConvert::Sum::BackwardFused, PixelConvert::Sum::ForwardFused})
            if (PixelConvert::yuy2ToHalf(*image, width, height, block.transform, block.offset, sum, cpu.data(), width * 8,
                                         conversionThreads()) &&
                cpu == gpu) {
                result = sum;
                break;
            }
    }
    // Stored even when empty, so an unavailable processor or a table no order matches is
    // remembered too.
    found.emplace(key, result);
    return result;
}

// Every input of the processor's YUY2 conversion besides the image: the size, the table's block
// and the order of the sum.
std::vector<uint8_t> yuy2Parameters(uint32_t width, uint32_t height, const YUVformat::ConstantBlock& block,
                                    PixelConvert::Sum sum) {
    const auto order = static_cast<int32_t>(sum);
    // Packs width, height, the block and the order in that sequence. p advances by the previous
    // field's size before each copy. The result is the ahead step's key, so a step matches only
    // when every one of these inputs is equal.
    std::vector<uint8_t> bytes(sizeof(width) + sizeof(height) + sizeof(block) + sizeof(order));
    uint8_t* p = bytes.data();
    std::memcpy(p, &width, sizeof(width));
    std::memcpy(p += sizeof(width), &height, sizeof(height));
    std::memcpy(p += sizeof(height), &block, sizeof(block));
    std::memcpy(p += sizeof(block), &order, sizeof(order));
    return bytes;
}

// The colour table's block an upload of image converts with.
const YUVformat::ConstantBlock& yuvBlock(const ImageBuffer& image, int32_t imageFormat, const int32_t yuv[2]) {
    const auto& table = YUVformat::yuv2rgb();
    // The entry is chosen from yuv[0] and the image height. A null yuv picks entry 0.
    const auto& chosen = YUVformat::chooseEntry(table, yuv ? yuv[0] : 0, image.height);
    // A signed 16-bit source uses the yc48 block. Otherwise yuv[1] chooses full (nonzero) or
    // limited (zero or null yuv).
    return imageFormat == Dxgi::R16G16B16A16_SNORM ? chosen.yc48 : (yuv && yuv[1] != 0 ? chosen.full : chosen.limited);
}

bool isEightBit(int32_t format) {
    return format == Dxgi::R8G8B8A8_UNORM || format == Dxgi::B8G8R8A8_UNORM || format == Dxgi::B8G8R8X8_UNORM;
}

// Whether the processor's conversion gives the passes' bits: every colour byte under every alpha
// byte, in each 8-bit format, through the device's own passes.
bool processorMatchesPasses(Direct3DService& d3d) {
    // Without the processor conversion the upload always goes through the pass.
    if (!PixelConvert::available())
        return false;
    constexpr uint32_t side = 256;
    for (const int32_t format : {Dxgi::R8G8B8A8_UNORM, Dxgi::B8G8R8A8_UNORM, Dxgi::B8G8R8X8_UNORM}) {
        auto image = ImageBuffer::create(format, side, side);
        // Along a row x sweeps every colour byte, and each row y carries one alpha byte, so the
        // 256 rows cover every alpha.
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x) {
                uint8_t* p = image->row(static_cast<int>(y)) + x * 4;
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(255 - x);
                p[2] = static_cast<uint8_t>(x * 7 + y);
                p[3] = static_cast<uint8_t>(y);
            }
        ResourceBuffer passed(side, side, d3d.pixelFormat, TextureContents::Undefined);
        uploadByPass(d3d, *image, format, format == Dxgi::B8G8R8X8_UNORM ? 14 : 12, passed);
        std::vector<uint8_t> gpu(side * side * 8), cpu(side * side * 8);
        d3d.context()->readTexture(*passed.texture, gpu.data(), side * 8);
        PixelConvert::toPremultipliedHalf(*image, side, side, cpu.data(), side * 8);
        // One mismatching byte in any of the three formats rejects the processor path for all of
        // them.
        if (gpu != cpu)
            return false;
    }
    return true;
}

} // namespace

// Delegates to the pixel format and then to Cleared contents.
ResourceBuffer::ResourceBuffer(uint32_t w, uint32_t h) : ResourceBuffer(w, h, Direct3DService::Get().pixelFormat) {}

ResourceBuffer::ResourceBuffer(uint32_t w, uint32_t h, int32_t f) : ResourceBuffer(w, h, f, TextureContents::Cleared) {}

ResourceBuffer::ResourceBuffer(uint32_t w, uint32_t h, int32_t f, TextureContents contents)
    : direct3D(&Direct3DService::Get()), format(f) {
    // Only a 0×0 size skips the texture, which leaves it for the caller to size and create. A side
    // above MaxSide becomes MaxSide.
    if (w != 0 || h != 0) {
        width = std::min(w, MaxSide);
        height = std::min(h, MaxSide);
        createTexture2D(nullptr, contents);
    }
}

ResourceBuffer::ResourceBuffer(const ImageBuffer& image, const int32_t yuv[2], RowsAhead::Step* prepared)
    : direct3D(&Direct3DService::Get()), format(Direct3DService::Get().pixelFormat) {
    // An image already in the pixel format is uploaded as it is. Any other format is handed to
    // convert, which sizes this buffer itself.
    if (image.format == format)
        createFromImage(image);
    else
        ResourceConvert::convert(image, *this, yuv, prepared);
}

void ResourceBuffer::createTexture2D(const InitialData* initial, TextureContents contents) {
    // Drops the current texture before acquiring the new one from the calling thread's pool.
    texture.reset();
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.bindFlags = bindFlagsFor(format, *direct3D);
    const HResult result = direct3D->context()->pool().acquireTexture(desc, contents, initial, texture);
    // A failed acquire throws with the device's HRESULT.
    if (result != S_Ok)
        throw System::makeHresultException("Direct3D.device->CreateTexture2D", "Media::ResourceBuffer::createTexture2D", result);
}

void ResourceBuffer::createShaderResourceView() {
    shaderResourceView.reset();
    const HResult result = ShaderResourceView::create(texture, shaderResourceView);
    if (result != S_Ok)
        throw System::makeHresultException("Direct3D.device->CreateShaderResourceView",
                                           "Media::ResourceBuffer::createShaderResourceView", result);
}

void ResourceBuffer::createRenderTargetView() {
    renderTargetView.reset();
    const HResult result = RenderTargetView::create(texture, renderTargetView);
    if (result != S_Ok)
        throw System::makeHresultException("Direct3D.device->CreateRenderTargetView",
                                           "Media::ResourceBuffer::createRenderTargetView", result);
}

void ResourceBuffer::createUnorderedAccessView() {
    unorderedAccessView.reset();
    const HResult result = UnorderedAccessView::create(texture, unorderedAccessView);
    if (result != S_Ok)
        throw System::makeHresultException("Direct3D.device->CreateUnorderedAccessView",
                                           "Media::ResourceBuffer::createUnorderedAccessView", result);
}

ShaderResourceView* ResourceBuffer::getShaderResourceView() {
    // Made on first request and reused afterwards. clear and clearRect make the render-target view
    // the same way.
    if (!shaderResourceView)
        createShaderResourceView();
    return shaderResourceView.get();
}

UnorderedAccessView* ResourceBuffer::getUnorderedAccessView() {
    if (!unorderedAccessView)
        createUnorderedAccessView();
    return unorderedAccessView.get();
}

void ResourceBuffer::keepRows(std::shared_ptr<Texture2D> rows) {
    // Rows are accepted only onto an existing texture and only as a staging texture of this
    // buffer's size. Both the rows and this buffer must be half-float. Anything else drops
    // whatever rows were kept.
    if (!texture || !rows || !rows->desc().staging || rows->desc().width != width || rows->desc().height != height ||
        rows->desc().format != Dxgi::R16G16B16A16_FLOAT || format != Dxgi::R16G16B16A16_FLOAT) {
        rows_.reset();
        return;
    }
    rows_ = std::move(rows);
    // New rows make the old ahead step stale. The write count recorded next is what processorRows
    // compares against.
    ahead_.reset();
    rowsAt_ = texture->writes();
}

const std::shared_ptr<RowsAhead::Step>& ResourceBuffer::rowsAhead() const {
    // A static empty pointer, so a valid reference can be returned when the rows do not count.
    static const std::shared_ptr<RowsAhead::Step> none;
    return processorRows() ? ahead_ : none;
}

Texture2D* ResourceBuffer::processorRows() const {
    // The rows count only while the texture's write count equals the one recorded by keepRows and
    // its size still matches width and height.
    if (!rows_ || !texture || texture->writes() != rowsAt_ || texture->desc().width != width ||
        texture->desc().height != height)
        return nullptr;
    return rows_.get();
}

void ResourceBuffer::releaseResource() {
    // Releases the rows and step first, then the views, and the texture last.
    rows_.reset();
    ahead_.reset();
    unorderedAccessView.reset();
    renderTargetView.reset();
    shaderResourceView.reset();
    texture.reset();
}

void ResourceBuffer::createFromImage(const ImageBuffer& image) {
    width = static_cast<uint32_t>(image.width);
    height = static_cast<uint32_t>(image.height);
    // YUY2 rows are stored as a G8R8_G8B8 texture of the image's width.
    format = image.format == Dxgi::YUY2 ? Dxgi::G8R8_G8B8_UNORM : image.format;
    releaseResource();
    InitialData initial{image.data.data(), static_cast<uint32_t>(image.pitch)};
    createTexture2D(&initial);
}

void ResourceBuffer::copyFromRGBA(int32_t f, const void* pixels, uint32_t w, uint32_t h) {
    // Only an empty (0×0) buffer accepts pixels, and only in the two 8-bit RGBA orders. The rows
    // are read with the tight pitch w × 4.
    if (width != 0 || height != 0)
        throw System::makeException("Media::ResourceBuffer::copyFromRGBA", "already allocated resource buffer.");
    if (f != Dxgi::R8G8B8A8_UNORM && f != Dxgi::B8G8R8A8_UNORM)
        throw System::makeException("Media::ResourceBuffer::copyFromRGBA", "invalid pixel format.");
    format = f;
    width = w;
    height = h;
    InitialData initial{pixels, w * 4};
    createTexture2D(&initial);
}

void ResourceBuffer::clear(const float rgba[4]) {
    if (!renderTargetView)
        createRenderTargetView();
    direct3D->context()->clearRenderTargetView(*renderTargetView, rgba);
}

void ResourceBuffer::clearRect(const float rgba[4], int left, int top, int right, int bottom) {
    // An empty or inverted rectangle returns before any view is made.
    if (left >= right || top >= bottom)
        return;
    if (!renderTargetView)
        createRenderTargetView();
    Rect rect{left, top, right, bottom};
    direct3D->context()->clearView(*renderTargetView, rgba, &rect, 1);
}

void ResourceBuffer::copyRegion(const ResourceBuffer& source, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    if (x + w < width || y + h < height)
        return;
    // The box spans columns x to x+w and rows y to y+h of the source and lands at this texture's
    // origin.
    Box box{x, y, 0, x + w, y + h, 1};
    direct3D->context()->copySubresourceRegion(*texture, 0, 0, *source.texture, &box);
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::clone() const {
    // The copy is always in the pixel format, and contents are copied only when both textures
    // exist.
    auto copy = std::make_unique<ResourceBuffer>(width, height, direct3D->pixelFormat, TextureContents::Undefined);
    if (texture && copy->texture)
        direct3D->context()->copyResource(*copy->texture, *texture);
    return copy;
}

std::unique_ptr<ResourceBuffer> ResourceBuffer::createCrop(int32_t w, int32_t h, int32_t x, int32_t y) const {
    auto crop = std::make_unique<ResourceBuffer>(static_cast<uint32_t>(w), static_cast<uint32_t>(h), direct3D->pixelFormat,
                                                 TextureContents::Undefined);
    const float transparent[4] = {0, 0, 0, 0};
    // Cleared first, so any part of the crop the source does not reach stays transparent.
    crop->clear(transparent);
    const int32_t dstX = std::max(x, 0), dstY = std::max(y, 0);
    const int32_t left = std::max(-x, 0), top = std::max(-y, 0);
    // Example: a 100×80 crop at x = −10, y = 20 of a 200×100 source. That gives dstX 0, dstY 20,
    // left 10 and top 0, with right = min(200, 110) = 110 and bottom = min(100, 60) = 60. Source
    // columns 10..110 and rows 0..60 land at (0, 20).
    const int32_t right = std::min(static_cast<int32_t>(width), left + w - dstX);
    const int32_t bottom = std::min(static_cast<int32_t>(height), top + h - dstY);
    if (dstX < w && dstY < h && left < right && top < bottom && texture) {
        Box box{static_cast<uint32_t>(left), static_cast<uint32_t>(top), 0, static_cast<uint32_t>(right),
                static_cast<uint32_t>(bottom), 1};
        direct3D->context()->copySubresourceRegion(*crop->texture, static_cast<uint32_t>(dstX), static_cast<uint32_t>(dstY),
                                                   *texture, &box);
    }
    return crop;
}

// ---- conversions ----

void ResourceConvert::convert(const ImageBuffer& image, ResourceBuffer& target, const int32_t yuv[2],
                              RowsAhead::Step* prepared) {
    Direct3DService& d3d = *target.direct3D;
    // A target of another size is resized to the image, with each side clamped to MaxSide, and its
    // old texture and views are released.
    if (static_cast<int32_t>(target.width) != image.width || static_cast<int32_t>(target.height) != image.height) {
        target.width = std::min(static_cast<uint32_t>(image.width), ResourceBuffer::MaxSide);
        target.height = std::min(static_cast<uint32_t>(image.height), ResourceBuffer::MaxSide);
        target.releaseResource();
        target.createTexture2D(nullptr, TextureContents::Undefined);  // the upload covers all of it
    }
    const int32_t imageFormat = image.format == Dxgi::YUY2 ? Dxgi::G8R8_G8B8_UNORM : image.format;
    // The common pass for the source format. An unlisted format keeps −1 and throws below, as does
    // any target that is not half-float.
    int entry = -1;
    switch (imageFormat) {
    case 10: case 11: entry = 2; break;
    case 28: case 87: entry = 12; break;
    case 88: entry = 14; break;
    case 13: case 69: entry = 0; break;
    default: break;
    }
    if (target.format != Dxgi::R16G16B16A16_FLOAT || entry < 0)
        throw System::makeExceptionFormat("Media::ResourceConvert::convert", "unsupported convert format.",
                                          L"DXGI format %d -> %d", imageFormat, target.format);
    Context& context = *d3d.context();
    // Kept rows are dropped before any write. The processor paths keep their own rows again
    // afterwards.
    target.dropRows();
    if (imageFormat == target.format) {
        // Rows already in the pixel format: written into the target as they are.
        context.updateSubresource(*target.texture, image.data.data(), static_cast<uint32_t>(image.pitch));
        return;
    }
    // 8-bit sources go through the processor when the device's cpuUpload allows it, with
    // processorMatchesPasses as its probe.
    if (isEightBit(imageFormat) && d3d.cpuUpload([&d3d] { return processorMatchesPasses(d3d); })) {
        // Converted on one core into pooled rows and uploaded: no pass over the picture.
        CpuAccessBuffer rows(target.width, target.height, Dxgi::R16G16B16A16_FLOAT);
        Texture2D& staging = rows.texture();
        PixelConvert::toPremultipliedHalf(image, target.width, target.height, staging.stagingData(), staging.rowPitch());
        context.updateSubresource(*target.texture, staging.stagingData(), staging.rowPitch());
        target.keepRows(rows.shared());
        return;
    }
    // Every nonzero entry is a plain pass without constants. Only entry 0 needs a colour block.
    if (entry != 0) {
        uploadByPass(d3d, image, imageFormat, entry, target);
        return;
    }
    const YUVformat::ConstantBlock& block = yuvBlock(image, imageFormat, yuv);
    if (imageFormat == Dxgi::G8R8_G8B8_UNORM) {
        // A movie frame: converted on the processor's cores when it gives the pass's bits, so the
        // picture costs no pass before it is drawn. The rows go up on the texture's first use: a
        // blur that walks them on the processor never uploads them.
        if (const auto sum = yuy2Sum(d3d, block)) {
            // The key compares the image's address and the parameter bytes. A matching step whose
            // take gives nothing falls through to converting here.
            if (prepared && prepared->key().matches(&image, yuy2Parameters(target.width, target.height, block, *sum))) {
                // Converted ahead from this very image with these very inputs.
                if (auto rows = prepared->take()) {
                    context.updateSubresourceLater(*target.texture, rows);
                    target.keepRows(std::move(rows));
                    return;
                }
            }
            CpuAccessBuffer rows(target.width, target.height, Dxgi::R16G16B16A16_FLOAT);
            Texture2D& staging = rows.texture();
            // A conversion that returns false, like a table with no matching order, falls back to
            // the pass.
            if (PixelConvert::yuy2ToHalf(image, target.width, target.height, block.transform, block.offset, *sum,
                                         staging.stagingData(), staging.rowPitch(), conversionThreads())) {
                context.updateSubresourceLater(*target.texture, rows.shared());
                target.keepRows(rows.shared());
                return;
            }
        }
        yuy2ByPass(d3d, image, block, target);
        return;
    }
    // The remaining entry-0 formats go through a temporary texture in the image's own format and
    // pass 0 with the block's constants.
    ResourceBuffer temporary(0, 0, imageFormat);
    temporary.width = static_cast<uint32_t>(image.width);
    temporary.height = static_cast<uint32_t>(image.height);
    temporary.createTexture2D(nullptr, TextureContents::Undefined);
    context.updateSubresource(*temporary.texture, image.data.data(), static_cast<uint32_t>(image.pitch));
    std::shared_ptr<Buffer> constants;
    ConstantBufferCommon::create(constants, &block, sizeof(block));
    d3d.commonPixelShader(0).draw(target, temporary, constants.get(), nullptr);
    Buffer* none[] = {nullptr};
    context.psSetConstantBuffers(0, 1, none);
}

std::shared_ptr<RowsAhead::Step> ResourceConvert::convertAhead(std::shared_ptr<const ImageBuffer> image,
                                                               const int32_t yuv[2]) {
    Direct3DService& d3d = Direct3DService::Get();
    // Returns null where convert would not run the processor YUY2 path: the feature is off, the
    // image is null, not YUY2 or empty, or the pipeline is not half-float.
    if (!RowsAhead::enabled() || !image || image->format != Dxgi::YUY2 || d3d.pixelFormat != Dxgi::R16G16B16A16_FLOAT || image->width <= 0 ||
        image->height <= 0)
        return nullptr;
    // Clamped as convert clamps the target, so the key's parameters equal the ones convert builds.
    const uint32_t width = std::min(static_cast<uint32_t>(image->width), ResourceBuffer::MaxSide);
    const uint32_t height = std::min(static_cast<uint32_t>(image->height), ResourceBuffer::MaxSide);
    // Copied by value because the posted work captures it and may outlive the table reference.
    const YUVformat::ConstantBlock block = yuvBlock(*image, Dxgi::G8R8_G8B8_UNORM, yuv);
    const auto sum = yuy2Sum(d3d, block);
    // With no matching order, convert would use the pass, so nothing is posted.
    if (!sum)
        return nullptr;
    CpuAccessBuffer rows(width, height, Dxgi::R16G16B16A16_FLOAT);
    Texture2D* out = &rows.texture();
    const PixelConvert::Sum order = *sum;
    RowsAhead::Key key{image, yuy2Parameters(width, height, block, order)};
    // The step holds the rows and the image while it lives; the work runs only then.
    return RowsAhead::post(std::move(key), rows.shared(), [image, out, width, height, block, order] {
        return PixelConvert::yuy2ToHalf(*image, width, height, block.transform, block.offset, order, out->stagingData(),
                                        out->rowPitch(), conversionThreads());
    });
}

void ResourceConvert::convert(std::shared_ptr<ImageBuffer>& out, RenderBuffer& frame, int32_t format) {
    Direct3DService& d3d = *frame.direct3D;
    // Only a half-float frame can be encoded, and only into the signed 16-bit or YUY2 format.
    if (frame.format != Dxgi::R16G16B16A16_FLOAT || (format != Dxgi::R16G16B16A16_SNORM && format != Dxgi::YUY2))
        throw System::makeExceptionFormat("Media::ResourceConvert::convert", "unsupported convert format.",
                                          L"DXGI format %d -> %d", frame.format, format);
    const auto& table = YUVformat::rgb2yuv();
    // The entry is chosen from the output colour space and the frame height. The output colour
    // range picks full or limited for YUY2.
    const auto& chosen = YUVformat::chooseEntry(table, YUVformat::getColorTableIndex(d3d.outputYUVColorSpace), frame.height);
    const bool yc48 = format == Dxgi::R16G16B16A16_SNORM;
    const YUVformat::ConstantBlock& block = yc48 ? chosen.yc48 : (d3d.outputYUVColorRange != 0 ? chosen.full : chosen.limited);
    std::shared_ptr<Buffer> constants;
    ConstantBufferCommon::create(constants, &block, sizeof(block));
    RenderBuffer temporary(yc48 ? Dxgi::R16G16B16A16_SNORM : Dxgi::R8G8B8A8_UNORM, 1, 0);
    temporary.createTexture2D(frame.width, frame.height, TextureContents::Undefined);
    // Pass 1 writes the encoded pixels into the temporary.
    d3d.commonPixelShader(1).draw(temporary, frame.createShaderResourceView(), constants.get(), nullptr);
    Buffer* none[] = {nullptr};
    d3d.context()->psSetConstantBuffers(0, 1, none);
    if (yc48) {
        // The signed 16-bit result is read out as it is, with no repacking.
        temporary.readImageBuffer(reuseImage(out));
        return;
    }
    CpuAccessBuffer staging(static_cast<uint32_t>(frame.width), static_cast<uint32_t>(frame.height), Dxgi::R8G8B8A8_UNORM);
    staging.copyFrom(*temporary.texture);
    const auto mapping = staging.map();
    ImageBuffer& image = reuseImage(out);
    image.format = Dxgi::YUY2;
    image.resize(frame.width, frame.height);
    // Rows are read at the mapping's row pitch, since staging rows may be wider than width × 4.
    for (int y = 0; y < frame.height; ++y) {
        const uint8_t* s = mapping.data + static_cast<size_t>(y) * mapping.rowPitch;
        uint8_t* d = image.row(y);
        // Each pixel pair becomes four bytes: bytes 0 and 1 of the first pixel, byte 0 of the
        // second, and byte 2 of the first. For x = 2, d[4..7] take s[8], s[9], s[12] and s[10].
        for (int x = 0; x + 1 < frame.width; x += 2) {
            d[x * 2 + 0] = s[x * 4 + 0];
            d[x * 2 + 1] = s[x * 4 + 1];
            d[x * 2 + 2] = s[(x + 1) * 4 + 0];
            d[x * 2 + 3] = s[x * 4 + 2];
        }
        if (frame.width % 2 == 1) {  // a lone last pixel repeats its luma
            const int x = frame.width - 1;
            d[x * 2 + 0] = s[x * 4 + 0];
            d[x * 2 + 1] = s[x * 4 + 1];
            d[x * 2 + 2] = s[x * 4 + 0];
            d[x * 2 + 3] = s[x * 4 + 2];
        }
    }
}

} // namespace Media
