#pragma once
// A picture on the GPU: one texture (one level, one sample) with its views made on first use. In
// the pipeline's pixel format it holds premultiplied alpha. ResourceConvert uploads processor
// images of any supported format into it.
//
// Ownership: a buffer owns its texture and views and cannot be copied. Threads: used on the thread
// that renders with it; a buffer written on one thread and read on another needs a context flush.

#include "platform/gpu/resource_pool.h"
#include "platform/gpu/resources.h"
#include "media/rows_ahead.h"
#include "platform/picture_limits.h"

#include <cstdint>
#include <memory>

namespace Media {

class Direct3DService;
class ImageBuffer;
class RenderTargetDirect3D;

// Textures come from the calling thread's pool (Platform::Gpu::ResourcePool) and go back to it with
// the buffer, so a buffer made and dropped every frame allocates nothing after the first.
class ResourceBuffer {
public:
    // The program's largest picture (platform/picture_limits.h): the constructors that take a size
    // clamp each side to MaxSide; a picture of more than MaxPixels pixels is refused as the device
    // refuses any texture it cannot make (the CreateTexture2D error).
    static constexpr uint32_t MaxSide = Platform::MaxPictureSide;
    static constexpr uint64_t MaxPixels = Platform::MaxPicturePixels;

    // The texture starts transparent black (all bytes zero), as a new one does.
    ResourceBuffer(uint32_t width, uint32_t height);
    ResourceBuffer(uint32_t width, uint32_t height, int32_t format);
    // Undefined contents skip the clear: for a buffer the caller overwrites whole before reading.
    ResourceBuffer(uint32_t width, uint32_t height, int32_t format, Platform::Gpu::TextureContents contents);
    // Uploads the image: directly in the pixel format, else converted (yuv = {colour table, full range}).
    // prepared: a conversion posted ahead (ResourceConvert::convertAhead), taken when it is this one.
    ResourceBuffer(const ImageBuffer& image, const int32_t yuv[2], RowsAhead::Step* prepared = nullptr);
    ResourceBuffer(const ResourceBuffer&) = delete;
    ResourceBuffer& operator=(const ResourceBuffer&) = delete;

    // Without initial rows the texture starts as `contents` says.
    void createTexture2D(const Platform::Gpu::InitialData* initial,
                         Platform::Gpu::TextureContents contents = Platform::Gpu::TextureContents::Cleared);
    void createShaderResourceView();
    void createRenderTargetView();
    void createUnorderedAccessView();
    // The view, created on first use.
    Platform::Gpu::ShaderResourceView* getShaderResourceView();
    Platform::Gpu::UnorderedAccessView* getUnorderedAccessView();
    void releaseResource();
    void createFromImage(const ImageBuffer& image);
    void copyFromRGBA(int32_t format, const void* pixels, uint32_t width, uint32_t height);
    void clear(const float rgba[4]);
    void clearRect(const float rgba[4], int left, int top, int right, int bottom);
    void copyRegion(const ResourceBuffer& source, uint32_t x, uint32_t y, uint32_t w, uint32_t h);
    std::unique_ptr<ResourceBuffer> clone() const;
    std::unique_ptr<ResourceBuffer> createCrop(int32_t w, int32_t h, int32_t x, int32_t y) const;
    // A 2-D target on the picture (formats 10, 28 and 65): the picture's pixels are read into an image
    // that is drawn on and written back when the target's draw scope ends, on the calling thread.
    std::unique_ptr<RenderTargetDirect3D> getSurface();

    // Half-float rows (a staging texture of the same size in the pixel format) that hold the
    // texture's pixels, kept by the processor step that made them so that a following processor
    // step reads them instead of the texture. They count only while the texture is unchanged since.
    void keepRows(std::shared_ptr<Platform::Gpu::Texture2D> rows);
    // The kept rows, or null when none were kept or the texture has been written since.
    Platform::Gpu::Texture2D* processorRows() const;
    void dropRows() {
        rows_.reset();
        ahead_.reset();
    }
    // The step posted for the next frame of whatever made these rows (a movie's next frame
    // converted ahead): a step reading them posts its own next-frame step after it.
    void setRowsAhead(std::shared_ptr<RowsAhead::Step> step) { ahead_ = std::move(step); }
    // That step while the kept rows count, else null.
    const std::shared_ptr<RowsAhead::Step>& rowsAhead() const;

    Direct3DService* direct3D;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t format = 0;
    std::shared_ptr<Platform::Gpu::Texture2D> texture;
    std::shared_ptr<Platform::Gpu::RenderTargetView> renderTargetView;
    std::shared_ptr<Platform::Gpu::ShaderResourceView> shaderResourceView;
    std::shared_ptr<Platform::Gpu::UnorderedAccessView> unorderedAccessView;

private:
    std::shared_ptr<Platform::Gpu::Texture2D> rows_;
    std::shared_ptr<RowsAhead::Step> ahead_;
    uint64_t rowsAt_ = 0;  // the texture's write count when the rows were kept
};

class RenderBuffer;

// Format conversions by one full-screen pass of the common shaders; rows already in the target's
// format are copied without a pass.
class ResourceConvert {
public:
    // Uploads image into target (pixel format 10), premultiplying, making opaque or decoding YUV.
    // A step posted ahead for it is taken where its key is this conversion's (the same image, size,
    // colour table and sum order); otherwise the conversion runs here and the step is left.
    static void convert(const ImageBuffer& image, ResourceBuffer& target, const int32_t yuv[2],
                        RowsAhead::Step* prepared = nullptr);
    // Posts the processor conversion of a YUY2 image as convert would run it into a new picture, for
    // a later convert of the same image to take; null where convert would not take that path.
    // The thread that renders (its pool holds the rows).
    static std::shared_ptr<RowsAhead::Step> convertAhead(std::shared_ptr<const ImageBuffer> image, const int32_t yuv[2]);
    // Encodes a frame (format 10) into a YC48 (13) or YUY2 (107) image with the output colour table.
    // The image `out` holds is refilled when nobody else shares it (see reuseImage).
    static void convert(std::shared_ptr<ImageBuffer>& out, RenderBuffer& frame, int32_t format);
};

} // namespace Media
