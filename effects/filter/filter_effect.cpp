/*
 * Collects the helpers the filter effects share: rounding settings to pixel counts, reading object
 * time, growing the canvas while moving the object's centre to match, finding how much of a
 * picture the output frame can show, making images, and issuing pixel or compute passes.
 * Per-filter constants go through uploadConstants. Small blocks go through the current shader
 * lists' shared small constant, which commonBlock zeroes, fills and uploads in one call, so that
 * buffer holds only the latest block. visibleSpan answers only when this filter's picture reaches
 * the output by its plain draw; otherwise it returns nothing.
 */
#include "effects/filter/filter_effect.h"

#include "core/exception.h"
#include "edit/object.h"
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
#include <cmath>
#include <cstring>
#include <limits>

namespace Effect {

bool gpuAvailable() { return Media::Direct3DService::instance() != nullptr; }

namespace Filter {

int32_t pixels(double value) {
    // NaN compares unequal to itself and maps to 0, and values beyond the int32 range saturate.
    // For example, 2.5 rounds away from zero to 3, and 1e12 gives INT32_MAX.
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

OutputView pictureView(Render::RenderingObject& context) {
    // A filter object uses the context's view as it stands; otherwise getOutputView supplies it.
    return isFilterObject(context) ? context.outputView : context.getOutputView();
}

double objectSeconds(const Render::RenderingObject& context) {
    // Seconds since the object's start are frames times scale over rate. Without a usable scene
    // the result is 0, with no 30-per-second fallback as in fadeFactor.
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
    // Each extent is capped at MaxImageSide from the left or top edge, and rows are then cut so
    // that width times height stays within MaxPicturePixels.
    int64_t right = span.right, bottom = span.bottom;
    if (right - span.left > maxSide)
        right = span.left + maxSide;
    if (bottom - span.top > maxSide)
        bottom = span.top + maxSide;
    // The rows that fit the pixel bound (a canvas is at least one pixel wide here or has no pixels).
    if (const int64_t wide = right - span.left; wide > 0 && (bottom - span.top) * wide > int64_t(Platform::MaxPicturePixels))
        bottom = span.top + int64_t(Platform::MaxPicturePixels) / wide;
    // The centre moves by half the difference between the span's middle and the old picture's.
    // Span {-10,0,110,50} on width 100 gives (-10+110-100)/2 = 0, while {0,0,140,50} lowers cx by
    // 20.
    context.cx() -= static_cast<float>(static_cast<double>(span.left + right - width) / 2.0);
    context.cy() -= static_cast<float>(static_cast<double>(span.top + bottom - height) / 2.0);
    // Negative extents give 0.
    return {static_cast<uint32_t>(std::max<int64_t>(right - span.left, 0)),
            static_cast<uint32_t>(std::max<int64_t>(bottom - span.top, 0))};
}

namespace {

// Whether self is in the chain and no enabled video filter follows it: nothing after it can move,
// scale or read around the picture before the output draws it.
bool lastVideoFilter(const Render::RenderingObject& context, const EffectBase& self) {
    // Walks each object of the chain, or the single object, in order. Once self is seen, any later
    // enabled filter of video or video-and-audio media ends the search with false. A null object
    // in the chain also gives false.
    bool found = false;
    auto visit = [&](const Edit::Object& o) {
        for (const auto& effect : o.effects) {
            if (effect.get() == &self) {
                found = true;
                continue;
            }
            if (found && effect->kind == KindFilter && !effect->disabled &&
                (effect->media == MediaVideo || effect->media == MediaVideoAudio))
                return false;
        }
        return true;
    };
    if (context.chain) {
        for (const auto& o : *context.chain)
            if (!o || !visit(*o))
                return false;
    } else if (!context.object || !visit(*context.object)) {
        return false;
    }
    return found;
}

} // namespace

std::optional<CanvasSpan> visibleSpan(Render::RenderingObject& context, const EffectBase& self, int32_t width,
                                      int32_t height) {
    const int32_t frameWidth = context.outputView.targetWidth, frameHeight = context.outputView.targetHeight;
    if (frameWidth <= 0 || frameHeight <= 0 || width <= 0 || height <= 0)
        return std::nullopt;
    // Whatever draws the picture otherwise than the output's plain draw of this frame, or keeps it
    // for another reader.
    if (context.pictureMayBeTaken || context.anchors || context.parent || context.subFrameRender ||
        context.intermediateDraw || context.fixedSize || context.drawnInPieces || context.num > 1 ||
        context.vertexList || context.outputView.cameraObject || context.outputView.groupObject ||
        context.outputView.sampler)
        return std::nullopt;
    // The chain's first object, or the lone object, must begin with an input effect followed by a
    // video or movie output before the output's draw is known.
    const Edit::Object* first = context.chain && !context.chain->empty() ? context.chain->front().get()
                                                                         : context.object.get();
    if (!first || first->effects.size() < 2 || !first->effects[0] || first->effects[0]->kind != KindInput ||
        !first->effects[1])
        return std::nullopt;
    const EffectBase& output = *first->effects[1];
    if (!Render::isEffectNamed(output, BuiltinName::VideoOutput) && !Render::isEffectNamed(output, BuiltinName::MovieOutput))
        return std::nullopt;
    if (!lastVideoFilter(context, self))
        return std::nullopt;
    // The placement as the output will compose it, before this filter moves the centre: source
    // point p lands where the picture-centred point p - (width, height) / 2 does.
    OutputView view = context.getOutputView();
    if (view.sampler || !(view.alpha > 0))
        return std::nullopt;
    const Matrix m = OutputView::getWorldMatrix(view);
    // Only a placement whose depth is the same over the picture (no turn about X or Y): the frame's
    // preimage is then a parallelogram and the draw's footprint the same everywhere.
    const double depth = m.m[3][3];
    if (m.m[0][3] != 0 || m.m[1][3] != 0 || !(depth > 0))
        return std::nullopt;
    const double fw = frameWidth, fh = frameHeight;
    // Frame pixel (sx, sy) = a (x, y) + b for picture-centred (x, y).
    const double a00 = m.m[0][0] * fw / (2 * depth), a01 = m.m[1][0] * fw / (2 * depth);
    const double a10 = -m.m[0][1] * fh / (2 * depth), a11 = -m.m[1][1] * fh / (2 * depth);
    const double b0 = (m.m[3][0] / depth + 1) * fw / 2, b1 = (1 - m.m[3][1] / depth) * fh / 2;
    // A determinant near zero means the placement flattens the picture to a line, which leaves no
    // inverse to bound.
    const double det = a00 * a11 - a01 * a10;
    if (!std::isfinite(det) || std::fabs(det) < 1e-9)
        return std::nullopt;
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    // Maps the four frame corners back through the inverse of a; their bounding box, in
    // picture-centred units, covers the visible part.
    for (const double sx : {0.0, fw})
        for (const double sy : {0.0, fh}) {
            const double x = (a11 * (sx - b0) - a01 * (sy - b1)) / det;
            const double y = (a00 * (sy - b1) - a10 * (sx - b0)) / det;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY))
        return std::nullopt;
    // The draw averages samples over a frame pixel's footprint (half of it each way from the
    // pixel's centre), each sample bilinear (one texel more); two texels more for rounding.
    const double marginX = (std::fabs(a11) + std::fabs(a01)) / std::fabs(det) * 0.5 + 3;
    const double marginY = (std::fabs(a10) + std::fabs(a00)) / std::fabs(det) * 0.5 + 3;
    // Clamps to ±1e9 so the cast to int32 stays in range.
    auto edge = [](double value) { return static_cast<int32_t>(std::clamp(value, -1e9, 1e9)); };
    // Shifts by half the picture size to corner-based coordinates and rounds outward.
    const CanvasSpan span{edge(std::floor(minX + width * 0.5 - marginX)), edge(std::floor(minY + height * 0.5 - marginY)),
                          edge(std::ceil(maxX + width * 0.5 + marginX)), edge(std::ceil(maxY + height * 0.5 + marginY))};
    return span;
}

std::shared_ptr<Media::ResourceBuffer> makeImage(uint32_t width, uint32_t height) {
    return std::make_shared<Media::ResourceBuffer>(width, height);
}

std::shared_ptr<Media::ResourceBuffer> makeTarget(uint32_t width, uint32_t height) {
    // Unlike makeImage, this uses the device pixel format and leaves the contents undefined, so
    // each pixel must be written before it is read.
    return std::make_shared<Media::ResourceBuffer>(width, height, Media::Direct3DService::Get().pixelFormat,
                                                   Platform::Gpu::TextureContents::Undefined);
}

EffectService& registry() {
    EffectService* service = EffectService::instance();
    // Throws when no effect service exists.
    if (!service)
        throw System::makeException("Effect::Filter::registry", "default effect not found");
    return *service;
}

std::shared_ptr<Media::ResourceBuffer> copyImage(const std::shared_ptr<Media::ResourceBuffer>& image) {
    if (!image)
        return image;
    // The clone is taken into a new shared_ptr owned by the caller, and a null input returns null.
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
    // Zeroes the whole small constant and then copies at most its size, so longer blocks are cut
    // and shorter ones leave zeros after them.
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
    // The offset block holds four ints, the last two zero.
    const int32_t block[4] = {ox, oy, 0, 0};
    pixelPass(commonPass(CopyOffsetShader), target, &source, commonBlock(block, sizeof(block)), blend);
}

void drawOffset(Media::ResourceBuffer& target, Media::ResourceBuffer& source, int32_t ox, int32_t oy,
                Platform::Gpu::BlendState* blend, const CanvasSpan& area) {
    const int32_t block[4] = {ox, oy, 0, 0};
    pixelPass(commonPass(CopyOffsetShader), target, &source, commonBlock(block, sizeof(block)), blend, area);
}

void pixelPass(Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer* source,
               Platform::Gpu::Buffer* constants, Platform::Gpu::BlendState* blend) {
    // With no source, the shader draws from its constants alone.
    if (source)
        shader.draw(target, *source, constants, blend);
    else
        shader.draw(target, constants, blend);
}

void pixelPass(Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer* source,
               Platform::Gpu::Buffer* constants, Platform::Gpu::BlendState* blend, const CanvasSpan& area) {
    // The area draw passes the span as a rectangle and a null view when there is no source.
    shader.drawArea(target, {area.left, area.top, area.right, area.bottom},
                    source ? source->getShaderResourceView() : nullptr, nullptr, constants, blend);
}

void computePass(Media::ComputeShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer& source,
                 Platform::Gpu::Buffer* constants, uint32_t x, uint32_t y, uint32_t z) {
    auto& d3d = Media::Direct3DService::Get();
    auto* context = d3d.context();
    // Constants are bound at slot 0 only when given. The source view and target access view both
    // go to slot 0 and are unbound after the dispatch, so neither stays on the compute stage.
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
