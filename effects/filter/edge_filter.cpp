/*
 * Implements two effects that each fill a small constant block, upload it to their class's shared
 * constant buffer and run one pixel-shader pass into a new image of the input's size. The edge
 * filter picks one of three shaders by its two checks, which notifyEvent keeps exclusive, and
 * passes colour, threshold and strength. The bevel filter passes a direction, a depth per sample
 * and a sample count, and returns the input when no sample fits.
 */
#include "effects/filter/edge_filter.h"

#include "edit/update_section.h"
#include "effect/effect_block.h"
#include "effects/filter/shaders/bevel_ps.spv.h"
#include "effects/filter/shaders/edge_alpha_ps.spv.h"
#include "effects/filter/shaders/edge_color_ps.spv.h"
#include "effects/filter/shaders/edge_luma_ps.spv.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// The layout must match the edge shaders' constant block; reserved pads it to 32 bytes.
struct EdgeConstant {
    float color[4];
    float limit;
    float ratio;
    float reserved[2];
};
static_assert(sizeof(EdgeConstant) == 32);

struct BevelConstant {
    float step[2];
    float depth;
    int32_t sampleNum;
};
static_assert(sizeof(BevelConstant) == 16);

} // namespace

// ---- エッジ抽出 -------------------------------------------------------------------------------------

EdgeFilterResource::EdgeFilterResource() {
    colorEdge.loadFromMemory(Shader::Code::edge_color_ps);
    luminanceEdge.loadFromMemory(Shader::Code::edge_luma_ps);
    alphaEdge.loadFromMemory(Shader::Code::edge_alpha_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(EdgeConstant));
}

EdgeFilter::EdgeFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = L"抽出";
    filterObject = 1;
    // Marks the two checks for change notification, which notifyEvent handles.
    luminanceEdge.notify = 1;
    alphaEdge.notify = 1;
}

std::shared_ptr<EffectBase> EdgeFilter::create() { return makeEffect<EdgeFilter>(); }

bool EdgeFilter::notifyEvent(EffectEvent& event) {
    if (event.kind != EffectEvent::ItemChanged)
        return false;
    // This acts only when both checks are on after the change: the one just changed stays on and
    // the other is cleared. For example, turning alpha on while luminance is on clears luminance.
    // Every ItemChanged event returns true.
    if (luminanceEdge.value && alphaEdge.value) {
        if (event.item == &luminanceEdge)
            alphaEdge.value = 0;
        else if (event.item == &alphaEdge)
            luminanceEdge.value = 0;
        if (event.section) {
            event.section->settingValues = true;
            event.section->colorWindow = true;
        }
    }
    return true;
}

Image EdgeFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    CommonResource& resource = common();
    // Luminance takes precedence if both checks are set, and with neither set the colour edge
    // shader is used.
    Media::PixelShader& shader =
        luminanceEdge.value ? resource.luminanceEdge : (alphaEdge.value ? resource.alphaEdge : resource.colorEdge);
    const auto c = color.getColorF(&context);
    const EdgeConstant block{{c.r, c.g, c.b, 1.0f},
                             Filter::percent(threshold.getValue(context)),
                             Filter::percent(strength.getValue(context)),
                             {0, 0}};
    Filter::uploadConstants(resource.constants, &block);
    auto target = Filter::makeImage(image->width, image->height);
    Filter::pixelPass(shader, *target, image.get(), resource.constants.buffer.get());
    return target;
}

// ---- 凸エッジ ---------------------------------------------------------------------------------------

BevelFilterResource::BevelFilterResource() {
    bevel.loadFromMemory(Shader::Code::bevel_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(BevelConstant));
}

BevelFilter::BevelFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) { category = L"装飾"; }

std::shared_ptr<EffectBase> BevelFilter::create() { return makeEffect<BevelFilter>(); }

Image BevelFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // The sample count is the width in pixels, limited to half of each side. Width 4 on a 6x3
    // picture gives min(4,3,1) = 1, and a side of 1 pixel yields 0, which returns the input.
    const int32_t samples = std::min({Filter::pixels(width.getValue(context)), static_cast<int32_t>(image->width / 2),
                                      static_cast<int32_t>(image->height / 2)});
    if (samples <= 0)
        return image;
    // The angle is negated and turned into radians, and step is its (sin, cos), a unit direction.
    // depth is half the height divided among the samples, so height 1 over 4 samples gives 0.125.
    const float theta = -Filter::radians(angle.getValue(context));
    CommonResource& resource = common();
    const BevelConstant block{{std::sin(theta), std::cos(theta)},
                              static_cast<float>(height.getValue(context) * 0.5 / samples),
                              samples};
    Filter::uploadConstants(resource.constants, &block);
    auto target = Filter::makeImage(image->width, image->height);
    Filter::pixelPass(resource.bevel, *target, image.get(), resource.constants.buffer.get());
    return target;
}

} // namespace Effect
