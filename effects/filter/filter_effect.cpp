#include "effects/filter/filter_effect.h"

#include "core/exception.h"
#include "edit/scene.h"
#include "effect/builtin_names.h"
#include "effect/effect_service.h"
#include "effects/filter/common_entries.h"
#include "effects/object/draw_state.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/shader.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Effect {

bool gpuAvailable() { return Media::Direct3DService::instance() != nullptr; }

namespace Filter {

int32_t pixels(double value) {
    if (!(value == value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

bool isFilterObject(const Render::RenderingObject& context) {
    const EffectBase* top = context.topEffect();
    return top && Render::isEffectNamed(*top, BuiltinName::FilterObject);
}

double objectSeconds(const Render::RenderingObject& context) {
    if (!context.scene || context.scene->rate <= 0)
        return 0.0;
    return (context.time - context.objectSpan().start) * context.scene->scale / context.scene->rate;
}

bool isFixedSize(const Render::RenderingObject& context, bool fixedSizeChecked) {
    return fixedSizeChecked || isFilterObject(context);
}

CanvasSize growCanvas(Render::RenderingObject& context, CanvasSpan span, int32_t width, int32_t height) {
    // 64-bit spans: a far edge can lie anywhere in the int range.
    const int64_t maxSide = MaxImageSide;
    int64_t right = span.right, bottom = span.bottom;
    if (right - span.left > maxSide)
        right = span.left + maxSide;
    if (bottom - span.top > maxSide)
        bottom = span.top + maxSide;
    // The rows that fit the pixel bound (a canvas is at least one pixel wide here or has no pixels).
    if (const int64_t wide = right - span.left; wide > 0 && (bottom - span.top) * wide > int64_t(Platform::MaxPicturePixels))
        bottom = span.top + int64_t(Platform::MaxPicturePixels) / wide;
    context.cx() -= static_cast<float>(static_cast<double>(span.left + right - width) / 2.0);
    context.cy() -= static_cast<float>(static_cast<double>(span.top + bottom - height) / 2.0);
    return {static_cast<uint32_t>(std::max<int64_t>(right - span.left, 0)),
            static_cast<uint32_t>(std::max<int64_t>(bottom - span.top, 0))};
}

std::shared_ptr<Media::ResourceBuffer> makeImage(uint32_t width, uint32_t height) {
    return std::make_shared<Media::ResourceBuffer>(width, height);
}

std::shared_ptr<Media::ResourceBuffer> makeTarget(uint32_t width, uint32_t height) {
    return std::make_shared<Media::ResourceBuffer>(width, height, Media::Direct3DService::Get().pixelFormat,
                                                   Platform::Gpu::TextureContents::Undefined);
}

EffectService& registry() {
    EffectService* service = EffectService::instance();
    if (!service)
        throw System::makeException("Effect::Filter::registry", "default effect not found");
    return *service;
}

std::shared_ptr<Media::ResourceBuffer> copyImage(const std::shared_ptr<Media::ResourceBuffer>& image) {
    if (!image)
        return image;
    return std::shared_ptr<Media::ResourceBuffer>(image->clone());
}

void uploadConstants(Media::ConstantBufferCommon& buffer, const void* block) {
    Media::Direct3DService::Get().context()->updateSubresource(*buffer.buffer, block);
}

void* commonConstants() { return Resource::ShaderLists::current().shaders.smallConstantData.bytes; }

Platform::Gpu::Buffer* uploadCommonConstants() {
    auto& shaders = Resource::ShaderLists::current().shaders;
    shaders.updateSmallConstant();
    return shaders.smallConstant.buffer.get();
}

Platform::Gpu::Buffer* commonBlock(const void* values, size_t size) {
    std::memset(commonConstants(), 0, sizeof(Shader::SmallConstant));
    std::memcpy(commonConstants(), values, std::min(size, sizeof(Shader::SmallConstant)));
    return uploadCommonConstants();
}

Media::PixelShader& commonPass(size_t index) { return Resource::ShaderLists::current().shaders.pixelShaders.at(index); }

Platform::Gpu::BlendState* blendState(size_t index) {
    return Resource::ShaderLists::current().blendStates[index].createResource();
}

void bindSampler(size_t index) {
    DrawState::setSampler(Resource::ShaderLists::current().samplerStates[index].createResource());
}

void drawOffset(Media::ResourceBuffer& target, Media::ResourceBuffer& source, int32_t ox, int32_t oy,
                Platform::Gpu::BlendState* blend) {
    const int32_t block[4] = {ox, oy, 0, 0};
    pixelPass(commonPass(CopyOffsetShader), target, &source, commonBlock(block, sizeof(block)), blend);
}

void pixelPass(Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer* source,
               Platform::Gpu::Buffer* constants, Platform::Gpu::BlendState* blend) {
    if (source)
        shader.draw(target, *source, constants, blend);
    else
        shader.draw(target, constants, blend);
}

void computePass(Media::ComputeShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer& source,
                 Platform::Gpu::Buffer* constants, uint32_t x, uint32_t y, uint32_t z) {
    auto& d3d = Media::Direct3DService::Get();
    auto* context = d3d.context();
    if (constants) {
        Platform::Gpu::Buffer* buffers[] = {constants};
        context->csSetConstantBuffers(0, 1, buffers);
    }
    Platform::Gpu::ShaderResourceView* sources[] = {source.getShaderResourceView()};
    context->csSetShaderResources(0, 1, sources);
    d3d.setComputeUnorderedAccessView(0, target);
    shader.dispatch(x, y, z);
    Platform::Gpu::ShaderResourceView* noSource[] = {nullptr};
    context->csSetShaderResources(0, 1, noSource);
    Platform::Gpu::UnorderedAccessView* noTarget[] = {nullptr};
    context->csSetUnorderedAccessViews(0, 1, noTarget);
}

} // namespace Filter
} // namespace Effect
