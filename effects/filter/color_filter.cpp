/*
 * The colour filters run as GPU pixel passes. Each filterVideo returns an empty input unchanged.
 * Otherwise it reads its items at the context's time into a small constant block, uploads the
 * block to the filter type's shared resource (common()) and runs one pass into a new image. The
 * upload must come before the pass, because every instance of a type shares one buffer. グラデーション
 * first draws its gradient into a scratch image and then composites it onto a copy of the input.
 * 拡張色設定 passes the picture through; its job is resolveItemColor, which other effects' colour items
 * reach through the resolver installed in its constructor.
 */
#include "effects/filter/color_filter.h"

#include "edit/object.h"
#include "effect/effect_block.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/color_correct_ps.spv.h"
#include "effects/filter/shaders/color_shift_ps.spv.h"
#include "effects/filter/shaders/gradation_ps.spv.h"
#include "effects/filter/shaders/monochrome_ps.spv.h"
#include "effects/object/basic_output.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::OpacityShader;
using Filter::BlendFrameShader;
using Filter::InsideBlend;
using Filter::LinearBorderSampler;

// The fields and the trailing pad make up the 32-byte block that the correction pass reads. The
// static_assert catches any change that alters that size.
struct ColorConstant {
    float brightness, contrast, hue, luminance, chroma;
    int32_t processSaturate, processYUV;
    float reserved;
};
static_assert(sizeof(ColorConstant) == 32);

// level[i] goes with yuv[i], the Y, U and V of the target colour; level[3] stays zero.
struct MonochromeConstant {
    float level[4];
    float yuv[3];
    float reserved;
};
static_assert(sizeof(MonochromeConstant) == 32);

// The per-channel offsets are sampling shifts in texture units, and offset is the output's origin
// in pixels of the source. The block must stay at 48 bytes.
struct ColorShiftConstant {
    float inverseSize[2], offset[2], offsetR[2], offsetG[2], offsetB[2];
    float alpha;
    int32_t mode;
};
static_assert(sizeof(ColorShiftConstant) == 48);

// col0 and col1 stay all zero (alpha 0) when their colour item is unset, because the block is
// zero-initialised.
struct GradationConstant {
    float col0[4], col1[4];
    float offset[2], direction[2];
    float range;
    int32_t type;
    float reserved[2];
};
static_assert(sizeof(GradationConstant) == 64);

// White (1, 1, 1) gives Y = 1 and U = V = 0, since the U and V coefficients each sum to zero.
void toYuv(const EffectItemColor::ColorF& c, float (&yuv)[3]) {
    yuv[0] = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
    yuv[1] = -0.169f * c.r - 0.331f * c.g + 0.5f * c.b;
    yuv[2] = 0.5f * c.r - 0.419f * c.g - 0.081f * c.b;
}

// Binds the block at pixel-stage slot 0, for passes whose draw call takes no constants argument.
void bindPixelConstants(Platform::Gpu::Buffer* buffer) {
    Platform::Gpu::Buffer* buffers[] = {buffer};
    Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 1, buffers);
}

} // namespace

// ---- 色調補正 --------------------------------------------------------------------------------------

ColorFilterResource::ColorFilterResource() {
    correct.loadFromMemory(Shader::Code::color_correct_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(ColorConstant));
}

ColorFilter::ColorFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::ColorCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> ColorFilter::create() {
    return makeEffect<ColorFilter>();
}

Image ColorFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    ColorConstant block{};
    block.contrast = Filter::percent(contrast.getValue(context));
    // If brightness and contrast come out as fractions b and c, the offset is (b − 1.5)·c + 0.5.
    // For b = 1 and c = 1 that gives 0.
    block.brightness = (Filter::percent(brightness.getValue(context)) - 1.5f) * block.contrast + 0.5f;
    block.hue = Filter::radians(hue.getValue(context));
    block.luminance = Filter::percent(luminance.getValue(context));
    block.chroma = Filter::percent(chroma.getValue(context));
    block.processSaturate = saturate.value ? 1 : 0;
    // The flag is 1 only when hue, luminance or chroma is off its neutral value of 0, 1 or 1.
    block.processYUV = block.hue != 0 || block.luminance != 1 || block.chroma != 1 ? 1 : 0;
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    auto output = Filter::makeImage(image->width, image->height);
    // The pass writes a new image of the same size; the input image is never written.
    Filter::pixelPass(resource.correct, *output, image.get(), resource.constants.buffer.get());
    return output;
}

// ---- 単色化 ----------------------------------------------------------------------------------------

MonochromeFilterResource::MonochromeFilterResource() {
    monochrome.loadFromMemory(Shader::Code::monochrome_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(MonochromeConstant));
}

MonochromeFilter::MonochromeFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::ColorCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> MonochromeFilter::create() {
    return makeEffect<MonochromeFilter>();
}

Image MonochromeFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const float s = Filter::percent(strength.getValue(context));
    MonochromeConstant block{};
    // With 輝度を保持する the Y entry gets 0, so only U and V carry the strength.
    block.level[0] = keepLuminance.value ? 0.0f : s;
    block.level[1] = block.level[2] = s;
    toYuv(color.getColorF(&context), block.yuv);
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    auto output = Filter::makeImage(image->width, image->height);
    Filter::pixelPass(resource.monochrome, *output, image.get(), resource.constants.buffer.get());
    return output;
}

// ---- 色ずれ ----------------------------------------------------------------------------------------

ColorShiftFilterResource::ColorShiftFilterResource() {
    shift.loadFromMemory(Shader::Code::color_shift_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(ColorShiftConstant));
}

std::shared_ptr<SelectSharedList> ColorShiftFilter::kindList() {
    static const auto list = SelectSharedList::fromChoices(
        {{0, L"赤緑A"}, {1, L"赤青A"}, {2, L"緑青A"}, {3, L"赤緑B"}, {4, L"赤青B"}, {5, L"緑青B"}});
    return list;
}

ColorShiftFilter::ColorShiftFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = L"光効果";
    filterObject = 1;
}

std::shared_ptr<EffectBase> ColorShiftFilter::create() {
    return makeEffect<ColorShiftFilter>();
}

Image ColorShiftFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const int32_t type = kind.selected;
    // A selection outside 赤緑A .. 緑青B leaves the picture as it is.
    if (type < 0 || type > 5)
        return image;
    const auto theta = static_cast<float>(angle.getValue(context) * 3.141592653589793 / 180.0);
    const auto d = static_cast<float>(distance.getValue(context));
    // The shift runs along (−sin, cos). At the default angle of 90 and distance 5 it is (−5, 0).
    const float gx = -std::sin(theta) * d, gy = std::cos(theta) * d;
    const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
    int32_t u = 0, t = 0;
    if (!Filter::isFilterObject(context)) {
        // Grows by whole pixels; a shift a hair above an integer does not add a column.
        u = static_cast<int32_t>(std::min(std::ceil(std::fabs(gx) - 0.001f), 1e9f));
        t = static_cast<int32_t>(std::min(std::ceil(std::fabs(gy) - 0.001f), 1e9f));
        u = std::max(u, 0);
        t = std::max(t, 0);
    }
    // The rectangle reaches u columns and t rows past each side. For a filter object both are 0,
    // so it is the frame itself.
    const auto size = Filter::growCanvas(context, {-u, -t, w + u, h + t}, w, h);

    ColorShiftConstant block{};
    block.inverseSize[0] = 1.0f / static_cast<float>(w);
    block.inverseSize[1] = 1.0f / static_cast<float>(h);
    block.offset[0] = static_cast<float>(-u);
    block.offset[1] = static_cast<float>(-t);
    // The shift is converted to texture units. With gx = −5 and w = 200, a[0] = −0.025.
    const float a[2] = {gx / static_cast<float>(w), gy / static_cast<float>(h)};
    float* plus = nullptr;
    float* minus = nullptr;
    // type % 3 picks the channel pair (0 red/green, 1 red/blue, 2 green/blue). The first channel
    // moves by +a and the second by −a, while the third keeps a zero offset. type / 3 picks
    // variant A or B, so type 4 is red/blue in mode 1.
    switch (type % 3) {
    case 0:
        plus = block.offsetR, minus = block.offsetG;
        break;
    case 1:
        plus = block.offsetR, minus = block.offsetB;
        break;
    default:
        plus = block.offsetG, minus = block.offsetB;
        break;
    }
    for (int i = 0; i < 2; ++i) {
        plus[i] = a[i];
        minus[i] = -a[i];
    }
    block.alpha = Filter::percent(strength.getValue(context));
    block.mode = type / 3;
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    // The sampler is bound before the pass, because shifted samples reach past the source's edges.
    Filter::bindSampler(LinearBorderSampler);
    auto output = Filter::makeImage(size.width, size.height);
    Filter::pixelPass(resource.shift, *output, image.get(), resource.constants.buffer.get());
    return output;
}

// ---- グラデーション --------------------------------------------------------------------------------

GradationFilterResource::GradationFilterResource() {
    gradient.loadFromMemory(Shader::Code::gradation_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(GradationConstant));
}

std::shared_ptr<SelectSharedList> GradationFilter::shapeList() {
    static const auto list =
        SelectSharedList::fromChoices({{0, L"線形"}, {1, L"円形"}, {2, L"矩形"}, {3, L"凸形"}});
    return list;
}

GradationFilter::GradationFilter()
    : CommonResourceEffect(Name, KindFilter, MediaVideo),
      blendMode(items, L"合成モード", 0, blendModeList()) {
    category = Filter::ColorCategory;
    filterObject = 1;
    centerX.group = centerY.group = &center;
}

std::shared_ptr<EffectBase> GradationFilter::create() {
    return makeEffect<GradationFilter>();
}

Image GradationFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const float theta = Filter::radians(angle.getValue(context));
    GradationConstant block{};
    auto colour = [&](const EffectItemColor& item, float(&out)[4]) {
        if (item.unset)
            return;
        const auto c = item.getColorF(&context);
        out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = 1.0f;
    };
    colour(startColor, block.col0);
    colour(endColor, block.col1);
    const float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
    // The offset is minus the centre pixel. For w = 200 and 中心X = 10, offset[0] = −110.
    block.offset[0] = -(w * 0.5f + static_cast<float>(centerX.getValue(context)));
    block.offset[1] = -(h * 0.5f + static_cast<float>(centerY.getValue(context)));
    // An angle of 0 gives the direction (0, −1), which points up the picture.
    block.direction[0] = std::sin(theta);
    block.direction[1] = -std::cos(theta);
    block.type = shape.selected;
    // Only the linear shape gets one extra pixel of range, so a width of 100 becomes 101.
    block.range = static_cast<float>(width.getValue(context)) + (block.type == 0 ? 1.0f : 0.0f);
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    auto gradient = Filter::makeImage(image->width, image->height);
    // The gradient pass reads no input texture; it depends only on the block.
    Filter::pixelPass(resource.gradient, *gradient, nullptr, resource.constants.buffer.get());

    // The picture handed in may be shared: the gradient goes onto a copy of it.
    Image output = Filter::copyImage(image);
    const float alpha = Filter::percent(strength.getValue(context));
    auto* inside = Filter::blendState(InsideBlend);
    // Blend mode 0 draws the gradient with the opacity pass at strength alpha. Every other mode
    // goes to the shared frame-blend pass with its index and alpha, reading the gradient and the
    // untouched input. Both use the inside blend state.
    if (blendMode.selected == 0) {
        const float opacity[4] = {alpha, 0, 0, 0};
        auto* constants = Filter::commonBlock(opacity, sizeof(opacity));
        Filter::pixelPass(Filter::commonPass(OpacityShader), *output, gradient.get(), constants, inside);
    } else {
        const struct {
            int32_t blend;
            float alpha;
        } mode{blendMode.selected, alpha};
        bindPixelConstants(Filter::commonBlock(&mode, sizeof(mode)));
        Filter::commonPass(BlendFrameShader).draw(*output, *gradient, *image, inside);
    }
    return output;
}

// ---- 拡張色設定 ------------------------------------------------------------------------------------

ExpandedColorFilter::ExpandedColorFilter() : EffectBase(Name, KindFilter, MediaVideo) {
    category = Filter::ColorCategory;
    filterObject = 1;
    red.group = green.group = blue.group = &rgb;
    // call_once installs the resolver a single time across all constructions and threads.
    static std::once_flag installed;
    std::call_once(installed, [] {
        EffectItemColor::expandedColorResolver() = [](const Render::RenderingObject& context,
                                                      const EffectItemColor& item, uint8_t(&bytes)[3]) {
            // The resolver reports true even when resolveItemColor found no lender; the bytes then
            // keep what the caller passed in.
            resolveItemColor(context, item, bytes);
            return true;
        };
    });
}

std::shared_ptr<EffectBase> ExpandedColorFilter::create() {
    return makeEffect<ExpandedColorFilter>();
}

Image ExpandedColorFilter::filterVideo(Render::RenderingObject&, const Image& image) {
    return image;
}

void ExpandedColorFilter::colorAt(const Render::RenderingObject& context, uint8_t (&bytes)[3]) const {
    const EffectItemNumber* channels[] = {&red, &green, &blue};
    for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<uint8_t>(std::clamp(Filter::pixels(channels[i]->getValue(context)), 0, 255));
}

void ExpandedColorFilter::resolveItemColor(const Render::RenderingObject& context,
                                           const EffectItemColor& item, uint8_t (&bytes)[3]) {
    // Without expanded colour or an object, the bytes are left as the caller gave them.
    if (!context.expandedColor || !context.object)
        return;
    const auto& effects = context.object->effects;
    for (size_t i = 0; i < effects.size(); ++i) {
        const auto& owner = effects[i]->items;
        // The item is matched by address, to find the effect that owns it.
        const auto found = std::find(owner.begin(), owner.end(), &item);
        if (found == owner.end())
            continue;
        // The item's rank among its effect's colour items.
        const auto rank = std::count_if(owner.begin(), found,
                                        [](const EffectItem* e) { return e->type == 7 || e->type == 14; });
        // The run starts right after the owning effect, and one further along when that effect is
        // the input.
        size_t j = i + (effects[i]->kind == KindInput ? 2 : 1);
        for (ptrdiff_t n = 0; j < effects.size(); ++j, ++n) {
            const auto* lender = dynamic_cast<const ExpandedColorFilter*>(effects[j].get());
            // The run ends at the first effect that is not 拡張色設定; a run shorter than rank + 1
            // lends nothing.
            if (!lender)
                return;
            if (n == rank) {
                // A disabled one keeps its place in the run but lends nothing.
                if (!lender->disabled)
                    lender->colorAt(context, bytes);
                return;
            }
        }
        // Once the owner is found the search stops, whether or not a lender was found.
        return;
    }
}

} // namespace Effect
