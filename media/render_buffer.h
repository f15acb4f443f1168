#pragma once
// A render target on the GPU (multisampled when its creator asks for more than one sample) with the
// extra buffers the 3-D drawing creates on demand, and the read-back paths to processor images.
// Textures come from the calling thread's pool and go back to it; read-backs write straight into
// the image they fill.
//
// Threads: used by the thread that renders the frame; no lock.

#include "platform/gpu/context.h"
#include "platform/gpu/resource_pool.h"
#include "platform/gpu/resources.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Media {

class Direct3DService;
class ImageBuffer;
class ResourceBuffer;

// One light of the frame, as the lighting shader reads it (48 bytes).
struct LightSource {
    int32_t type;
    float pos[3];
    float col[4];
    float range;
    float depth;
    float dummy[2];
};
static_assert(sizeof(LightSource) == 48);

class RenderBuffer {
public:
    RenderBuffer(int32_t format, int32_t sampleCount, int32_t sampleQuality);
    ~RenderBuffer();
    RenderBuffer(const RenderBuffer&) = delete;
    RenderBuffer& operator=(const RenderBuffer&) = delete;

    // Nothing when the size is unchanged; otherwise releases the views and takes a new texture,
    // zero in every byte unless the caller overwrites it whole (Undefined).
    void createTexture2D(int32_t width, int32_t height,
                         Platform::Gpu::TextureContents contents = Platform::Gpu::TextureContents::Cleared);
    void createRenderTargetView();
    // The cached view, made on first use; null for a multisampled buffer.
    Platform::Gpu::ShaderResourceView* createShaderResourceView();
    Platform::Gpu::UnorderedAccessView* createUnorderedAccessView();
    // Clears every pixel (counts as drawn over the whole buffer).
    void clear(const float rgba[4]);
    // The same, but a transparent clear (every bit of the four channels zero) of a single-sampled
    // buffer is made only on the texture's first use: a copy or upload that then replaces every
    // pixel leaves it unmade. Other colours are cleared at once.
    void clearWhenUsed(const float rgba[4]);
    // Every pixel still holds a transparent clear (all four channels zero): the last clear was one
    // and nothing has written the texture since (its write count is the clear's). Single-sampled only.
    bool clearAndTransparent() const;

    // What was drawn into the buffer since resetDrawnArea(): the bounding rectangle of the areas the
    // drawing paths reported, in pixels; left >= right when nothing was. A path that binds the buffer
    // as a target without reporting one (setRenderTarget without an area), clears it, takes its
    // unordered-access view or a new texture counts as the whole buffer, so a writer that does not
    // report can never leave pixels out. Whoever writes the texture by other means (copies into
    // it) calls markDrawn() itself, BEFORE it writes: the keeping below acts on the report.
    void resetDrawnArea() { drawnArea_ = {}; }
    void markDrawn();
    void markDrawn(const Platform::Gpu::Rect& area);
    const Platform::Gpu::Rect& drawnArea() const { return drawnArea_; }

    // Until stopKeeping() (or a new texture), the part of each report outside drawnArea() is first
    // copied into `keeper` (single-sampled, same size and format; a copy without a shader), so after
    // any drawing the keeper holds the old pixels of exactly drawnArea(). This buffer must be
    // single-sampled. Reads are not affected: they see the buffer as drawn.
    void keepOldPixels(std::shared_ptr<ResourceBuffer> keeper);
    void stopKeeping();

    ResourceBuffer* getDepthBuffer();
    ResourceBuffer* getTransparentBuffer();
    ResourceBuffer* getTransparentDepthBuffer();
    ResourceBuffer* getNormalBuffer();
    ResourceBuffer* getNormalTransparentBuffer();
    ResourceBuffer* getShadowBuffer(int32_t light);

    void createResourceBuffer(std::unique_ptr<ResourceBuffer>& out, bool exactCopy);
    std::shared_ptr<ImageBuffer> createImageBuffer();
    // Reads this single-sampled buffer in its own format into image (format, size and a pitch of
    // the row rounded up to 32 bytes are set; its storage is reused when large enough).
    void readImageBuffer(ImageBuffer& image);
    // 28/87 straight (un-premultiplied) or clamped to alpha, 88 opaque, 13/107 YUV, others copied
    // (the buffer's own format is read without a pass). The image `out` holds is refilled when
    // nobody else shares it (see reuseImage).
    void convertToImageBuffer(std::shared_ptr<ImageBuffer>& out, int32_t format, bool straightAlpha);
    void copyToRGBA(void* dest);

    Direct3DService* direct3D;
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    int32_t sampleCount = 1;
    int32_t sampleQuality = 0;
    std::shared_ptr<Platform::Gpu::Texture2D> texture;
    std::shared_ptr<Platform::Gpu::RenderTargetView> renderTargetView;
    std::shared_ptr<Platform::Gpu::ShaderResourceView> shaderResourceView;
    std::shared_ptr<Platform::Gpu::UnorderedAccessView> unorderedAccessView;
    std::unique_ptr<ResourceBuffer> depthBuffer;
    std::unique_ptr<ResourceBuffer> transparentBuffer;
    std::unique_ptr<ResourceBuffer> transparentDepthBuffer;
    std::unique_ptr<ResourceBuffer> normalBuffer;
    std::unique_ptr<ResourceBuffer> normalTransparentBuffer;
    std::vector<LightSource> lights;
    std::vector<std::unique_ptr<ResourceBuffer>> shadowMaps;
    // Straight read-backs that go to the pass at once: set when one met alphas other than 0 and 1,
    // since the next frames of the same scene likely hold them too (see FrameRead::read).
    int straightReadSkips = 0;

private:
    // Copies the part of `grown` outside drawnArea_ (which it contains) into the keeper.
    void keepArea(const Platform::Gpu::Rect& grown);

    Platform::Gpu::Rect drawnArea_;
    std::shared_ptr<ResourceBuffer> keeper_;
    // The texture and its write count right after the last transparent clear (serial 0: none).
    uint64_t clearedSerial_ = 0;
    uint64_t clearedWrites_ = 0;
};

} // namespace Media
