#pragma once
// A picture bound to a script's shader: its render target, views, and a private copy for shaders
// that read the picture they write. The instance does not own the picture.
//
// Threads: used on the thread that runs the script's shader.

#include "platform/gpu/resources.h"

#include <memory>

namespace Media {

class RenderBuffer;
class ResourceBuffer;

class ShaderBufferInstance {
public:
    virtual ~ShaderBufferInstance();
    virtual void setRenderTarget() = 0;
    virtual Platform::Gpu::ShaderResourceView* getShaderResourceView() = 0;
    virtual Platform::Gpu::UnorderedAccessView* getUnorderedAccessView() = 0;
    // Replaces the private copy with the picture's current contents and returns the copy's view.
    virtual Platform::Gpu::ShaderResourceView* getCopyShaderResourceView() = 0;
    virtual uint32_t getWidth() const = 0;
    virtual uint32_t getHeight() const = 0;
    virtual void* getTarget() const = 0;

protected:
    std::unique_ptr<ResourceBuffer> copy;
};

class ShaderResourceBuffer : public ShaderBufferInstance {
public:
    explicit ShaderResourceBuffer(ResourceBuffer& target) : target(&target) {}
    void setRenderTarget() override;
    Platform::Gpu::ShaderResourceView* getShaderResourceView() override;
    Platform::Gpu::UnorderedAccessView* getUnorderedAccessView() override;
    Platform::Gpu::ShaderResourceView* getCopyShaderResourceView() override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    void* getTarget() const override { return target; }
    ResourceBuffer* target;
};

class ShaderRenderBuffer : public ShaderBufferInstance {
public:
    explicit ShaderRenderBuffer(RenderBuffer& target) : target(&target) {}
    void setRenderTarget() override;
    Platform::Gpu::ShaderResourceView* getShaderResourceView() override;
    Platform::Gpu::UnorderedAccessView* getUnorderedAccessView() override;
    Platform::Gpu::ShaderResourceView* getCopyShaderResourceView() override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    void* getTarget() const override { return target; }
    RenderBuffer* target;
};

} // namespace Media
