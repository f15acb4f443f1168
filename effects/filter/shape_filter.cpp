/*
 * Implements the unsharp-mask filter. filterVideo blurs the incoming picture with the registered
 * blur prototype, writes the strength into the common constant block and binds it at slot 0. It
 * then draws the sharpen pass from the picture and its blur into a new target. The sharpen shader
 * is loaded once into the shared resource in the resource constructor.
 */
#include "effects/filter/shape_filter.h"

#include "effect/effect_block.h"
#include "effect/effect_service.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/shaders/sharpen_ps.spv.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

#include <cstring>

namespace Effect {

using Image = EffectBase::Image;

ShapeFilterResource::ShapeFilterResource() { sharpen.loadFromMemory(Shader::Code::sharpen_ps); }

ShapeFilter::ShapeFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = L"加工";
    filterObject = 1;
}

std::shared_ptr<EffectBase> ShapeFilter::create() { return makeEffect<ShapeFilter>(); }

Image ShapeFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    // An empty picture passes through untouched, so no blur or GPU work is issued for it.
    if (!image)
        return image;
    const int32_t radius = Filter::pixels(range.getValue(context));
    const float level = Filter::percent(strength.getValue(context));
    // The blur's first pass never writes into its input, so the picture itself stands for the copy.
    auto& blur = *Filter::registry().getDefaultEffect<BokashiFilter>();
    Image blurred = blur.execute(image, radius, 0.0f, BokashiFilter::FixedRepeat);
    // Only the first of the four floats carries the level; the other three are zero.
    float block[4] = {level, 0, 0, 0};
    std::memcpy(Filter::commonConstants(), block, sizeof(block));
    Platform::Gpu::Buffer* constants[] = {Filter::uploadCommonConstants()};
    Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 1, constants);
    // The target has the input's width and height, so the canvas stays the same size whatever the
    // radius.
    auto output = Filter::makeTarget(image->width, image->height);
    common().sharpen.draw(*output, *image, *blurred, nullptr);
    return output;
}

} // namespace Effect
