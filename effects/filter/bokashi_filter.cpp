#include "effects/filter/bokashi_filter.h"

#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/border_alpha_x_ps.spv.h"
#include "effects/filter/shaders/border_alpha_y_ps.spv.h"
#include "effects/filter/shaders/border_composite_ps.spv.h"
#include "effects/filter/shaders/border_fade_ps.spv.h"
#include "effects/filter/shaders/box_clamp_x_cs.spv.h"
#include "effects/filter/shaders/box_clamp_x_ps.spv.h"
#include "effects/filter/shaders/box_clamp_y_cs.spv.h"
#include "effects/filter/shaders/box_clamp_y_ps.spv.h"
#include "effects/filter/shaders/box_fade_x_cs.spv.h"
#include "effects/filter/shaders/box_fade_x_ps.spv.h"
#include "effects/filter/shaders/box_fade_y_cs.spv.h"
#include "effects/filter/shaders/box_fade_y_ps.spv.h"
#include "effects/filter/shaders/box_grow_x_cs.spv.h"
#include "effects/filter/shaders/box_grow_x_ps.spv.h"
#include "effects/filter/shaders/box_grow_y_cs.spv.h"
#include "effects/filter/shaders/box_grow_y_ps.spv.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cstring>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// The class's constant block of every box pass.
struct BoxConstant {
    int32_t width;
    int32_t height;
    int32_t range;
    float divide;
};
static_assert(sizeof(BoxConstant) == 16);

// The block of the running-sum pass.
struct SumConstant {
    int32_t lines;
    int32_t length;
    int32_t between;
    int32_t first;
    int32_t second;
    float divide;
    int32_t transposed;
    int32_t segment;
};
static_assert(sizeof(SumConstant) == 32);

// Threads of a running-sum group: one line each.
constexpr uint32_t SumGroupLines = 8;

uint32_t grownSide(uint32_t side, int32_t radius) {
    return static_cast<uint32_t>(
        std::min<int64_t>(static_cast<int64_t>(side) + 2 * static_cast<int64_t>(radius), Filter::MaxImageSide));
}

// One common full-screen pass with a float constant, into a new picture of the same size.
Image commonFloatPass(const Image& image, size_t shader, float value) {
    auto& shaders = Resource::ShaderLists::current().shaders;
    std::memset(Filter::commonConstants(), 0, sizeof(Shader::SmallConstant));
    std::memcpy(Filter::commonConstants(), &value, sizeof(value));
    auto* constants = Filter::uploadCommonConstants();
    auto target = Filter::makeTarget(image->width, image->height);
    Filter::pixelPass(shaders.pixelShaders[shader], *target, image.get(), constants);
    return target;
}

} // namespace

Image encodeExponent(const Image& image, float base) { return commonFloatPass(image, Filter::ExponentShader, base); }

Image decodeExponent(const Image& image, float base) { return commonFloatPass(image, Filter::LogarithmShader, 1.0f / base); }

// ---- ぼかし ----------------------------------------------------------------------------------------

BokashiFilterResource::BokashiFilterResource() {
    const Platform::Gpu::Bytecode* pixel[] = {&Shader::Code::box_grow_x_ps,  &Shader::Code::box_grow_y_ps,
                                              &Shader::Code::box_fade_x_ps,  &Shader::Code::box_fade_y_ps,
                                              &Shader::Code::box_clamp_x_ps, &Shader::Code::box_clamp_y_ps};
    const Platform::Gpu::Bytecode* compute[] = {&Shader::Code::box_grow_x_cs,  &Shader::Code::box_grow_y_cs,
                                                &Shader::Code::box_fade_x_cs,  &Shader::Code::box_fade_y_cs,
                                                &Shader::Code::box_clamp_x_cs, &Shader::Code::box_clamp_y_cs};
    for (size_t i = 0; i < pixelShaders.size(); ++i)
        pixelShaders[i].loadFromMemory(*pixel[i]);
    for (size_t i = 0; i < computeShaders.size(); ++i)
        computeShaders[i].loadFromMemory(*compute[i]);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(BoxConstant));
    Media::ConstantBufferCommon::create(sumConstants.buffer, nullptr, sizeof(SumConstant));
}

BokashiFilter::BokashiFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::BlurCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> BokashiFilter::create() { return std::make_shared<BokashiFilter>(); }

BokashiFilter::Extents BokashiFilter::extents(int32_t size, float aspect) {
    Extents e{size, size};
    if (aspect > 0)
        e.vertical = std::max(0, static_cast<int32_t>((1.0f - aspect) * static_cast<float>(size)));
    else if (aspect < 0)
        e.horizontal = std::max(0, static_cast<int32_t>((1.0f + aspect) * static_cast<float>(size)));
    return e;
}

Image BokashiFilter::drawPass(const Image& image, Media::PixelShader& shader, uint32_t width, uint32_t height,
                              int32_t radius) {
    if (radius == 0)
        return image;
    auto target = Filter::makeTarget(width, height);
    CommonResource& resource = common();
    const BoxConstant block{static_cast<int32_t>(target->width), static_cast<int32_t>(target->height), radius,
                           1.0f / static_cast<float>(2 * radius + 1)};
    Filter::uploadConstants(resource.constants, &block);
    Filter::pixelPass(shader, *target, image.get(), resource.constants.buffer.get());
    return target;
}

Image BokashiFilter::sumPass(const Image& image, bool vertical, int32_t first, int32_t second, int32_t variant,
                             bool transposed) {
    if (first <= 0 && second <= 0)
        return image;
    transposed = transposed && !vertical;
    const uint32_t side = vertical ? image->height : image->width;
    uint32_t between = side, length = side;
    if (variant == Grow) {
        between = grownSide(side, first);
        length = grownSide(between, second);
    }
    const uint32_t lines = vertical ? image->width : image->height;
    // A walk starts by summing both windows (about 2 (first + second) loads more than the pixels'
    // four each): walks of at least 8 (first + second) pixels keep that under an eighth.
    const uint32_t segment = std::max<uint32_t>(
        static_cast<uint32_t>(std::clamp<int64_t>(sumSegment, 1, std::max<int64_t>(length, 1))),
        static_cast<uint32_t>(std::min<int64_t>(8 * (int64_t(first) + second), length)));
    auto target = vertical     ? Filter::makeTarget(image->width, length)
                  : transposed ? Filter::makeTarget(lines, length)
                               : Filter::makeTarget(length, image->height);
    const SumConstant block{static_cast<int32_t>(lines),
                            static_cast<int32_t>(length),
                            static_cast<int32_t>(between),
                            first,
                            second,
                            static_cast<float>(1.0 / (static_cast<double>(2 * first + 1) * (2 * second + 1))),
                            transposed ? 1 : 0,
                            static_cast<int32_t>(segment)};
    CommonResource& resource = common();
    Filter::uploadConstants(resource.sumConstants, &block);
    const size_t shader = static_cast<size_t>(variant) * 2 + (vertical ? 1 : 0);
    Filter::computePass(resource.computeShaders[shader], *target, *image, resource.sumConstants.buffer.get(),
                        (lines + SumGroupLines - 1) / SumGroupLines, (length + segment - 1) / segment, 1);
    return target;
}

Image BokashiFilter::axisPass(const Image& image, bool vertical, int32_t radius, int32_t variant) {
    if (radius <= 0)
        return image;
    uint32_t width = image->width, height = image->height;
    // A grown side past the limit loses its far pixels: output pixel x reads from x - 2r, so the
    // pixels kept are where they would have been.
    if (variant == Grow)
        (vertical ? height : width) = grownSide(vertical ? height : width, radius);
    const size_t shader = static_cast<size_t>(variant) * 2 + (vertical ? 1 : 0);
    return drawPass(image, common().pixelShaders[shader], width, height, radius);
}

Image BokashiFilter::axisBlur(const Image& image, bool vertical, int32_t first, int32_t second, int32_t variant) {
    if (first + second >= computeFrom)
        return sumPass(image, vertical, first, second, variant);
    return axisPass(axisPass(image, vertical, first, variant), vertical, second, variant);
}

Image BokashiFilter::execute(const Image& image, int32_t size, float aspect, int32_t variant) {
    if (!image || size <= 0)
        return image;
    const Extents e = extents(size, aspect);
    const int32_t v1 = e.vertical - e.vertical / 2, v2 = e.vertical / 2;
    const int32_t h1 = e.horizontal - e.horizontal / 2, h2 = e.horizontal / 2;
    if (e.vertical < computeFrom && e.horizontal < computeFrom) {
        Image current = axisPass(image, true, v1, variant);
        current = axisPass(current, false, h1, variant);
        current = axisPass(current, true, v2, variant);
        return axisPass(current, false, h2, variant);
    }
    // The axes are independent: both boxes of one, then both of the other.
    if (e.vertical >= computeFrom && e.horizontal >= computeFrom)
        return sumPass(sumPass(image, false, h1, h2, variant, true), false, v1, v2, variant, true);
    return axisBlur(axisBlur(image, true, v1, v2, variant), false, h1, h2, variant);
}

Image BokashiFilter::executeSingle(const Image& image, int32_t radius, int32_t variant) {
    if (!image || radius <= 0)
        return image;
    if (radius >= computeFrom)
        return sumPass(sumPass(image, false, radius, 0, variant, true), false, radius, 0, variant, true);
    Image current = axisBlur(image, true, radius, 0, variant);
    return axisBlur(current, false, radius, 0, variant);
}

Image BokashiFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const int32_t strength = Filter::pixels(lightStrength.getValue(context));
    const int32_t variant = Filter::isFixedSize(context, fixedSize.value) ? FixedRepeat : Grow;
    const int32_t size = Filter::pixels(range.getValue(context));
    const float ratio = Filter::percent(aspect.getValue(context));
    if (size <= 0 && strength <= 0)
        return image;
    if (variant == Grow && size > 0) {
        // Even growth keeps the picture centred; past the limit the far edge is cut, which the
        // centre shift makes up for.
        const Extents e = extents(size, ratio);
        const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
        Filter::growCanvas(context, {-e.horizontal, -e.vertical, w + e.horizontal, h + e.vertical}, w, h);
    }
    if (strength <= 0)
        return execute(image, size, ratio, variant);
    // Exponentially encoded colour: bright pixels weigh more, a higher strength spreads them further.
    const float base = 1.0f + 0.15f * static_cast<float>(strength);
    Image encoded = encodeExponent(image, base);
    Image blurred = execute(encoded, size, ratio, variant);
    encoded.reset();
    return decodeExponent(blurred, base);
}

// ---- 境界ぼかし ------------------------------------------------------------------------------------

BorderBlurFilterResource::BorderBlurFilterResource() {
    edgeFade.loadFromMemory(Shader::Code::border_fade_ps);
    composite.loadFromMemory(Shader::Code::border_composite_ps);
    alphaHorizontal.loadFromMemory(Shader::Code::border_alpha_x_ps);
    alphaVertical.loadFromMemory(Shader::Code::border_alpha_y_ps);
}

BorderBlurFilter::BorderBlurFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) { category = Filter::BlurCategory; }

std::shared_ptr<EffectBase> BorderBlurFilter::create() { return std::make_shared<BorderBlurFilter>(); }

Image BorderBlurFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const int32_t size = std::max(0, Filter::pixels(range.getValue(context)));
    const auto e = BokashiFilter::extents(size, Filter::percent(aspect.getValue(context)));
    struct {
        int32_t range[2];
        float divide[2];
    } block{{e.horizontal, e.vertical},
            {1.0f / static_cast<float>(2 * e.horizontal + 1), 1.0f / static_cast<float>(2 * e.vertical + 1)}};
    static_assert(sizeof(block) == 16);
    std::memcpy(Filter::commonConstants(), &block, sizeof(block));
    auto* constants = Filter::uploadCommonConstants();
    CommonResource& resource = common();
    auto output = Filter::makeTarget(image->width, image->height);
    if (!blurAlpha.value) {
        Filter::pixelPass(resource.edgeFade, *output, image.get(), constants);
        return output;
    }
    Filter::pixelPass(resource.alphaVertical, *output, image.get(), constants);
    auto shape = Filter::makeTarget(image->width, image->height);
    Filter::pixelPass(resource.alphaHorizontal, *shape, output.get(), constants);
    resource.composite.draw(*output, *image, *shape, nullptr);
    return output;
}

} // namespace Effect
