/*
 * Turns a picture into a lit picture for five light filters: bloom, flash, diffusion, light and
 * glow, each run as GPU pixel or compute passes. Helpers at the top do the shared work: a bright
 * pass, colour fills through blend states, centred draws and a compute dispatch with two sources.
 * Each filterVideo reads its parameters from the rendering context and may grow the canvas through
 * Filter::growCanvas. It then chains passes whose shaders and constant buffers live in a
 * per-filter resource object reached through common(). Bloom uses a reduced-grid path when every
 * layer is wide enough and the growth is even, and otherwise full-size box blurs. Glow draws each
 * streak with either a per-pixel shader or a walked compute path, then softens the result and puts
 * the picture in front.
 */
#include "effects/filter/light_filter.h"

#include "effect/effect_block.h"
#include "effect/effect_service.h"
#include "effects/filter/blur_filter.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/bloom_final_cs.spv.h"
#include "effects/filter/shaders/bloom_gather_ps.spv.h"
#include "effects/filter/shaders/bloom_reduce_ps.spv.h"
#include "effects/filter/shaders/diffusion_ps.spv.h"
#include "effects/filter/shaders/glow_finish_cs.spv.h"
#include "effects/filter/shaders/glow_finish_ps.spv.h"
#include "effects/filter/shaders/glow_streak_ps.spv.h"
#include "effects/filter/shaders/glow_quads_cs.spv.h"
#include "effects/filter/shaders/glow_walk_cs.spv.h"
#include "effects/filter/shaders/glow_walk_quads_cs.spv.h"
#include "effects/filter/shaders/light_fixed_alpha_y_ps.spv.h"
#include "effects/filter/shaders/light_fixed_x_ps.spv.h"
#include "effects/filter/shaders/light_grow_alpha_y_ps.spv.h"
#include "effects/filter/shaders/light_grow_x_ps.spv.h"
#include "effects/filter/shaders/light_inverse_alpha_y_ps.spv.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::FillShader;
using Filter::BrightPassShader;
using Filter::OverBlend;
using Filter::ScaleBlend;
using Filter::AdditiveBlend;
using Filter::AdditiveFrontBlend;
using Filter::TintBlend;
using Filter::AddInsideBlend;

// Bright pass: Y = luma; k = max(0, Y - threshold) ratio; colour min(k c, limit), alpha min(k, 1).
Image brightPass(const Image& image, float threshold, float ratio, float limit) {
    // The constant block holds threshold, ratio and limit in that order; the fourth float pads it
    // to a whole 16-byte register.
    const float block[4] = {threshold, ratio, limit, 0};
    auto* constants = Filter::commonBlock(block, sizeof(block));
    // The bright picture has the source's size, so callers can place it exactly where the source
    // sits.
    auto target = Filter::makeTarget(image->width, image->height);
    Filter::pixelPass(Filter::commonPass(BrightPassShader), *target, image.get(), constants);
    return target;
}

// Every pixel of target becomes the colour, through the blend.
void fill(Media::ResourceBuffer& target, const float (&color)[4], size_t blend) {
    // The colour array is itself the constant block, and no source picture is bound; the fill
    // shader only needs the colour.
    auto* constants = Filter::commonBlock(color, sizeof(color));
    Filter::pixelPass(Filter::commonPass(FillShader), target, nullptr, constants, Filter::blendState(blend));
}

// The same over the target pixels of area only.
void fill(Media::ResourceBuffer& target, const float (&color)[4], size_t blend, const Filter::CanvasSpan& area) {
    auto* constants = Filter::commonBlock(color, sizeof(color));
    // Same as the whole-target fill, but the pass is clipped to area, so pixels outside it keep
    // their old contents.
    Filter::pixelPass(Filter::commonPass(FillShader), target, nullptr, constants, Filter::blendState(blend), area);
}

// Centre on centre: offsets (source - target) / 2, towards zero.
void drawCentered(Media::ResourceBuffer& target, Media::ResourceBuffer& source, size_t blend) {
    // Integer division truncates: a 101-wide source on a 100-wide target gives offset 0, and a
    // 100-wide source on a 103-wide target gives -3 / 2 = -1.
    Filter::drawOffset(target, source, (static_cast<int32_t>(source.width) - static_cast<int32_t>(target.width)) / 2,
               (static_cast<int32_t>(source.height) - static_cast<int32_t>(target.height)) / 2, Filter::blendState(blend));
}

// One compute pass with two sources (t0, t1), the target's unordered-access view and constants at
// slot 0; everything is unbound afterwards.
void computeWithTwo(Media::ComputeShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer& first,
                    Media::ResourceBuffer& second, Platform::Gpu::Buffer* constants, uint32_t x, uint32_t y) {
    // Constants go to slot 0, the two sources to t0 and t1, and the target is bound as UAV 0
    // before the dispatch.
    auto& d3d = Media::Direct3DService::Get();
    auto* gpu = d3d.context();
    Platform::Gpu::Buffer* buffers[] = {constants};
    gpu->csSetConstantBuffers(0, 1, buffers);
    Platform::Gpu::ShaderResourceView* sources[] = {first.getShaderResourceView(),
                                                    second.getShaderResourceView()};
    gpu->csSetShaderResources(0, 2, sources);
    d3d.setComputeUnorderedAccessView(0, target);
    shader.dispatch(x, y, 1);
    // Unbinding afterwards lets a later pass bind the same buffers in another role, for example a
    // target here as a source there.
    Platform::Gpu::ShaderResourceView* noSources[] = {nullptr, nullptr};
    gpu->csSetShaderResources(0, 2, noSources);
    Platform::Gpu::UnorderedAccessView* noTarget[] = {nullptr};
    gpu->csSetUnorderedAccessViews(0, 1, noTarget);
}

// Tints a light picture with the light colour when one is set.
void tint(Media::ResourceBuffer& light, const EffectItemColor& item, const Render::RenderingObject& context,
          const Filter::CanvasSpan& area) {
    // An unset colour leaves the light picture untouched.
    if (item.unset)
        return;
    const auto c = item.getColorF(&context);
    // Alpha 1 gives the tint blend the full colour; only the RGB comes from the item.
    const float color[4] = {c.r, c.g, c.b, 1.0f};
    fill(light, color, TintBlend, area);
}

void tint(Media::ResourceBuffer& light, const EffectItemColor& item, const Render::RenderingObject& context) {
    // The span covers the whole light picture, from (0, 0) to (width, height).
    tint(light, item, context, {0, 0, static_cast<int32_t>(light.width), static_cast<int32_t>(light.height)});
}

// Every caller shares the registry's default BokashiFilter instance, whose box blurs the bloom,
// diffusion and glow paths reuse.
BokashiFilter& boxBlur() { return *Filter::registry().getDefaultEffect<BokashiFilter>(); }

} // namespace

// ---- 発光 ------------------------------------------------------------------------------------------

namespace {

// Constants of the reduce shader, filled in reduced(): tint (alpha 0 meaning untinted),
// bright-pass threshold, ratio and limit, a flag set on the first reduction only, the reduction
// factor and 1 / factor². The static_assert keeps the layout at the shader's 48 bytes.
struct ReduceConstant {
    float tint[4];
    float threshold;
    float ratio;
    float limit;
    int32_t bright;
    int32_t factor;
    float divide;
    int32_t reserved[2];
};
static_assert(sizeof(ReduceConstant) == 48);

// Constants of the gather shader: one texture-coordinate map per layer (xy scale, zw offset) and
// the number of layers bound.
struct GatherConstant {
    float map[4][4];
    int32_t layers;
    int32_t reserved[3];
};
static_assert(sizeof(GatherConstant) == 80);

// Constants of the final compute pass: the map from canvas pixels into gathered texels, the
// picture's offset on the canvas and the canvas size.
struct OntoConstant {
    float map[4];
    int32_t pictureOffset[2];
    int32_t size[2];
};
static_assert(sizeof(OntoConstant) == 32);

// Canvas pixels a thread of the last pass writes each way, and threads a group each way.
constexpr uint32_t OntoBlock = 4, OntoGroup = 8;

// A picture on a grid of `scale` picture pixels to a texel, whose texel (growX, growY) covers
// picture pixels from (0, 0) on (a blurred layer grows by its radii).
struct Grid {
    Image picture;
    int32_t scale;
    int32_t growX, growY;
};

// The texel position in `from` of a pixel centre of `to` (centre * map.xy + map.zw), whose texel
// (x, y) covers picture pixels from scale (x - growX) + originX, scale (y - growY) + originY on.
std::array<float, 4> texelMap(const Grid& from, const Grid& to, int32_t originX, int32_t originY) {
    // Worked case: from has scale 4 and grow 2, to has scale 1 and grow 0, origin (-10, -10). The
    // ratio is 0.25 and the offset is -10 / 4 + 2 = -0.5, so to's first pixel centre 0.5 maps to
    // texel -0.375. That texel is picture pixel 4 × (-0.375 - 2) = -9.5, the centre of picture
    // pixel -10.
    const double ratio = static_cast<double>(to.scale) / from.scale;
    return {static_cast<float>(ratio), static_cast<float>(ratio),
            static_cast<float>(static_cast<double>(originX - to.scale * to.growX) / from.scale + from.growX),
            static_cast<float>(static_cast<double>(originY - to.scale * to.growY) / from.scale + from.growY)};
}

// Box radii (first, second) on a grid reduced by `scale` whose blur spreads as far as the whole-size
// tent of radius size: the spreads (variances) of the two boxes, of the reduction's mean and of the
// bilinear reads back (`reads` of them at scales `readScales`) add up to the tent's. The boxes
// stay within two of each other, near a tent.
std::pair<int32_t, int32_t> reducedRadii(int32_t size, int32_t scale, double readSpread) {
    // A box of radius a has variance a(a + 1) / 3, so two boxes add (a(a + 1) + b(b + 1)) / 3. For
    // size 5 the tent splits into a = 3 and b = 2, a spread of 6.
    auto boxes = [](int64_t a, int64_t b) { return static_cast<double>(a * (a + 1) + b * (b + 1)) / 3.0; };
    const int64_t a = size - size / 2, b = size / 2;
    // The reduction's mean and the bilinear reads are subtracted, and the remainder is rescaled to
    // the reduced grid. For size 64, scale 8 and readSpread 13.33, this gives (704 - 5.25 - 13.33)
    // / 64 ≈ 10.71.
    const double target = (boxes(a, b) - (static_cast<double>(scale) * scale - 1) / 12.0 - readSpread) /
                          (static_cast<double>(scale) * scale);
    std::pair<int32_t, int32_t> best{0, 0};
    // The search starts from no blur (0, 0), so a target at or below zero, or closer to 0 than any
    // pair, leaves the layer unblurred.
    double error = std::fabs(target);
    // Radii above size / scale + 2 overshoot the target, e.g. 10 for size 64 at scale 8.
    const auto top = static_cast<int32_t>(size / scale + 2);
    for (int32_t first = 0; first <= top; ++first)
        for (int32_t second = std::max(0, first - 2); second <= first; ++second) {
            const double e = std::fabs(boxes(first, second) - target);
            // A strict comparison keeps the first pair found on ties, which is the smaller one.
            if (e < error) {
                error = e;
                best = {first, second};
            }
        }
    return best;
}

} // namespace

// Loads the reduce, gather and final shaders, each with a constant buffer sized to its struct
// above.
BloomFilterResource::BloomFilterResource() {
    reduce.loadFromMemory(Shader::Code::bloom_reduce_ps);
    Media::ConstantBufferCommon::create(reduceConstants.buffer, nullptr, sizeof(ReduceConstant));
    gather.loadFromMemory(Shader::Code::bloom_gather_ps);
    Media::ConstantBufferCommon::create(gatherConstants.buffer, nullptr, sizeof(GatherConstant));
    onto.loadFromMemory(Shader::Code::bloom_final_cs);
    Media::ConstantBufferCommon::create(ontoConstants.buffer, nullptr, sizeof(OntoConstant));
}

BloomFilter::BloomFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::LightCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> BloomFilter::create() { return makeEffect<BloomFilter>(); }

// A fixed size blurs with fading edges inside the picture's size; otherwise the blur grows past
// the edges, and the result is added centred on the canvas.
void BloomFilter::addBlurred(Media::ResourceBuffer& target, const Image& image, int32_t size, bool fixed) {
    Image blurred = boxBlur().execute(image, size, 0.0f, fixed ? BokashiFilter::FixedFade : BokashiFilter::Grow);
    drawCentered(target, *blurred, AdditiveBlend);
}

Image BloomFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // Strengths above 100% rise three times as fast: 150% becomes 2.5 and 200% becomes 4, before
    // the 1.25 gain.
    float s = Filter::percent(strength.getValue(context));
    if (s > 1)
        s = 3 * s - 2;
    const float gain = 1.25f * s;
    const float cut = Filter::percent(threshold.getValue(context));
    // A negative spread counts as 0, which leaves the canvas and the first layer at size 0.
    const int32_t m = std::max(0, Filter::pixels(spread.getValue(context)));
    const bool fixed = Filter::isFixedSize(context, fixedSize.value);
    Filter::CanvasSize canvas{image->width, image->height};
    // The canvas grows only for a positive spread on a non-fixed size; growCanvas decides the
    // final size, which may differ from w + 2m.
    if (!fixed && m > 0) {
        const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
        canvas = Filter::growCanvas(context, {-m, -m, w + m, h + m}, w, h);
    }
    // Four widening layers: each the previous one's size times d percent.
    const int32_t d = std::max(0, Filter::pixels(spreadSpeed.getValue(context))) + 50;
    std::array<int32_t, 4> sizes{};
    int32_t size = m;
    bool wide = true;
    for (int32_t& layer : sizes) {
        layer = size;
        // Every layer must reach reducedFrom, since the sizes can fall as well as rise, for the
        // reduced path to be tried.
        wide = wide && size >= reducedFrom;
        size = static_cast<int32_t>(static_cast<int64_t>(d) * size / 100);
    }
    // Alpha 0 tells the reduce shader not to tint; a set colour fills RGB and alpha 1.
    float tinted[4] = {0, 0, 0, 0};
    if (!color.unset) {
        const auto c = color.getColorF(&context);
        tinted[0] = c.r;
        tinted[1] = c.g;
        tinted[2] = c.b;
        tinted[3] = 1;
    }
    // reduced() returns null when the growth is odd, and the full-size path below then runs.
    if (wide)
        if (Image out = reduced(image, canvas, sizes, cut, gain, tinted))
            return out;
    // The colour limit equals the gain, so a pixel's colour can reach the gain times its bright
    // part but no more.
    Image bright = brightPass(image, cut, gain, gain);
    tint(*bright, color, context);
    Image out = Filter::makeImage(canvas.width, canvas.height);
    // The picture goes onto the canvas first, and each of the four layers is then added on top as
    // a blur of the bright picture.
    drawCentered(*out, *image, OverBlend);
    for (const int32_t layer : sizes)
        addBlurred(*out, bright, layer, fixed);
    return out;
}

Image BloomFilter::reduced(const Image& image, Filter::CanvasSize canvas, const std::array<int32_t, 4>& sizes,
                           float threshold, float gain, const float (&tint)[4]) {
    const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
    const auto width = static_cast<int32_t>(canvas.width), height = static_cast<int32_t>(canvas.height);
    // An odd growth would centre the picture half a pixel off; returning null sends the caller to
    // the full-size path.
    if ((width - w) % 2 != 0 || (height - h) % 2 != 0)
        return nullptr;
    // The canvas's pixel (0, 0) is the picture's (originX, originY), as the centred draws place it.
    const int32_t originX = (w - width) / 2, originY = (h - height) / 2;
    CommonResource& resource = common();
    auto* gpu = Media::Direct3DService::Get().context();
    // The reductions: the bright picture reduced to the finest grid the layers use (by 2 or 4 in
    // one pass), then halved as the coarser ones need.
    std::array<int32_t, 4> scales{};
    int32_t finest = 8, coarsest = 2;
    for (size_t k = 0; k < sizes.size(); ++k) {
        // Layers of 64 pixels or more use a grid of 8, those of 24 or more use 4, and smaller ones
        // use 2.
        scales[k] = sizes[k] >= 64 ? 8 : sizes[k] >= 24 ? 4 : 2;
        finest = std::min(finest, scales[k]);
        coarsest = std::max(coarsest, scales[k]);
    }
    // The first reduction shrinks by at most 4 in one pass, so an all-8 set of layers starts at 4
    // and halves once more.
    finest = std::min(finest, 4);
    std::array<Image, 4> levels{}; // by log2 of the scale
    Image current = image;
    // level is log2 of scale, and levels gets one entry per scale from finest to coarsest. For
    // finest 4 and coarsest 8, there are passes at levels 2 and 3.
    for (int32_t scale = finest, level = finest == 2 ? 1 : 2; scale <= coarsest; scale *= 2, ++level) {
        // The first pass reduces by the finest scale; each later pass halves the previous level.
        const int32_t factor = scale == finest ? finest : 2;
        const ReduceConstant block{{tint[0], tint[1], tint[2], tint[3]},
                                   threshold,
                                   gain,
                                   gain,
                                   scale == finest ? 1 : 0,
                                   factor,
                                   1.0f / static_cast<float>(factor * factor),
                                   {0, 0}};
        Filter::uploadConstants(resource.reduceConstants, &block);
        const auto f = static_cast<uint32_t>(factor);
        // Rounding up keeps the edge: a 101-wide picture reduced by 4 gives 26 texels.
        auto smaller = Filter::makeTarget((current->width + f - 1) / f, (current->height + f - 1) / f);
        Filter::pixelPass(resource.reduce, *smaller, current.get(), resource.reduceConstants.buffer.get());
        levels[static_cast<size_t>(level)] = smaller;
        current = smaller;
    }
    // Maps scale 2, 4 and 8 to levels 1, 2 and 3, the indices filled above.
    auto levelOf = [&](int32_t scale) { return levels[scale == 2 ? 1 : scale == 4 ? 2 : 3]; };
    // The bilinear reads back: a layer on a coarser grid than the finest is read onto the finest,
    // and the finest onto the canvas.
    auto readSpread = [&](int32_t scale) {
        // Each bilinear read adds about scale² / 6 of spread. A coarser layer is read twice, onto
        // the finest grid and then onto the canvas: for finest 2 and scale 8, that is 64 / 6 + 4 /
        // 6.
        return (scale > finest ? scale * scale / 6.0 : 0.0) + finest * finest / 6.0;
    };
    std::array<Grid, 4> layers{};
    for (size_t k = 0; k < sizes.size(); ++k) {
        const auto [first, second] = reducedRadii(sizes[k], scales[k], readSpread(scales[k]));
        Image blurred = levelOf(scales[k]);
        // Radii summing to 0 keep the reduced level as it is; otherwise two sum passes with the
        // same radii blur it.
        if (first + second > 0)
            blurred =
                boxBlur().sumPass(boxBlur().sumPass(blurred, false, first, second, BokashiFilter::Grow, true),
                                  false, first, second, BokashiFilter::Grow, true);
        // The blurred layer grows by first + second texels on each side, recorded as its grow so
        // texelMap can place it.
        layers[k] = {blurred, scales[k], first + second, first + second};
    }
    // The layers gathered on the finest grid, over the canvas and a texel more each side.
    const int32_t growX = (-originX + finest - 1) / finest + 1, growY = (-originY + finest - 1) / finest + 1;
    const int32_t sideX = growX + (originX + width + finest - 1) / finest + 2;
    const int32_t sideY = growY + (originY + height + finest - 1) / finest + 2;
    auto gathered = Filter::makeTarget(static_cast<uint32_t>(sideX), static_cast<uint32_t>(sideY));
    const Grid sum{gathered, finest, growX, growY};
    {
        GatherConstant block{{}, static_cast<int32_t>(layers.size()), {0, 0, 0}};
        Platform::Gpu::ShaderResourceView* views[4] = {};
        for (size_t k = 0; k < layers.size(); ++k) {
            // Texture coordinates: texel positions over the layer's size.
            const auto map = texelMap(layers[k], sum, 0, 0);
            const auto w = static_cast<float>(layers[k].picture->width),
                       h = static_cast<float>(layers[k].picture->height);
            // The shader samples in normalised coordinates, so the texel map is divided by the
            // layer's size.
            const float uv[4] = {map[0] / w, map[1] / h, map[2] / w, map[3] / h};
            std::copy(std::begin(uv), std::end(uv), block.map[k]);
            views[k] = layers[k].picture->getShaderResourceView();
        }
        Filter::uploadConstants(resource.gatherConstants, &block);
        // Bilinear sampling with border addressing, so reads past a layer's edge take the
        // sampler's border value instead of clamping.
        Filter::bindSampler(LinearBorderSampler);
        // The four layers go to t0 to t3 for the gather draw and are unbound right after it.
        gpu->psSetShaderResources(0, 4, views);
        resource.gather.draw(*gathered, resource.gatherConstants.buffer.get(), nullptr);
        Platform::Gpu::ShaderResourceView* none[4] = {};
        gpu->psSetShaderResources(0, 4, none);
    }
    // The canvas: the picture and the layers, read from the gathered grid in texels.
    auto out = Filter::makeTarget(canvas.width, canvas.height);
    // The canvas is a scale-1 grid without growth; originX and originY place its pixel (0, 0) on
    // the picture.
    const auto map = texelMap(sum, Grid{out, 1, 0, 0}, originX, originY);
    const OntoConstant block{{map[0], map[1], map[2], map[3]}, {originX, originY}, {width, height}};
    Filter::uploadConstants(resource.ontoConstants, &block);
    // A group covers 32 canvas pixels each way, so a 1920-wide canvas takes 60 groups across.
    const uint32_t span = OntoBlock * OntoGroup;
    // The compute pass reads the gathered layers and the original picture and writes the canvas.
    computeWithTwo(resource.onto, *out, *gathered, *image, resource.ontoConstants.buffer.get(),
                   (canvas.width + span - 1) / span, (canvas.height + span - 1) / span);
    return out;
}

// ---- 閃光 ------------------------------------------------------------------------------------------

std::shared_ptr<SelectSharedList> FlashFilter::blendModeList() {
    // The choice list is built once and shared by every call.
    static const auto list = SelectSharedList::fromChoices({{0, L"前方に合成"}, {1, L"後方に合成"}, {2, L"光成分のみ"}});
    return list;
}

FlashFilter::FlashFilter() : EffectBase(Name, KindFilter, MediaVideo) {
    category = Filter::LightCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> FlashFilter::create() { return makeEffect<FlashFilter>(); }

Image FlashFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const bool fixed = Filter::isFixedSize(context, fixedSize.value);
    auto& radial = *Filter::registry().getDefaultEffect<BlurFilter>();
    // The context centre is read before the blur runs, so any move the blur makes to it can be
    // measured afterwards as shiftX and shiftY.
    const float cx = context.cx(), cy = context.cy();
    Image out = radial.execute(image, context, 75.0f, static_cast<float>(x.getValue(context)),
                               static_cast<float>(y.getValue(context)), fixed, this);
    // Only what the frame's draw reads of the streak's canvas was written; the rest stays as it is.
    const Filter::CanvasSpan written = radial.written;
    const float shiftX = context.cx() - cx, shiftY = context.cy() - cy;
    // The source position of the streak's top-left pixel.
    const auto ox = static_cast<int32_t>(
        std::round((static_cast<float>(image->width) - static_cast<float>(out->width)) * 0.5f - shiftX));
    const auto oy = static_cast<int32_t>(
        std::round((static_cast<float>(image->height) - static_cast<float>(out->height)) * 0.5f - shiftY));
    tint(*out, color, context, written);
    const float s = Filter::percent(strength.getValue(context));
    // A strength below 100% scales the streak down through a fill with alpha s, and a negative
    // strength is clamped to 0. At 100% or more, the streak stays as drawn.
    if (s < 1) {
        const float scale[4] = {0, 0, 0, std::max(0.0f, s)};
        fill(*out, scale, ScaleBlend, written);
    }
    // Both blends leave the streak as it is where the picture is transparent: only the picture's
    // own pixels (of those written) are drawn.
    const Filter::CanvasSpan onPicture{std::max(written.left, -ox), std::max(written.top, -oy),
                                       std::min(written.right, static_cast<int32_t>(image->width) - ox),
                                       std::min(written.bottom, static_cast<int32_t>(image->height) - oy)};
    // Choice 0 adds the picture in front of the streak and choice 1 draws it over; any other
    // choice returns the streak alone.
    if (blendMode.selected == 0)
        Filter::drawOffset(*out, *image, ox, oy, Filter::blendState(AdditiveFrontBlend), onPicture);
    else if (blendMode.selected == 1)
        Filter::drawOffset(*out, *image, ox, oy, Filter::blendState(OverBlend), onPicture);
    return out;
}

// ---- 拡散光 ----------------------------------------------------------------------------------------

DiffusionFilterResource::DiffusionFilterResource() { diffusion.loadFromMemory(Shader::Code::diffusion_ps); }

DiffusionFilter::DiffusionFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::LightCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> DiffusionFilter::create() { return makeEffect<DiffusionFilter>(); }

Image DiffusionFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const int32_t m = std::max(0, Filter::pixels(spread.getValue(context)));
    const bool fixed = Filter::isFixedSize(context, fixedSize.value);
    if (!fixed && m > 0) {
        const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
        Filter::growCanvas(context, {-m, -m, w + m, h + m}, w, h);
    }
    // The output takes the blurred picture's size, not the context's grown canvas.
    Image blurred = boxBlur().execute(image, m, 0.0f, fixed ? BokashiFilter::FixedFade : BokashiFilter::Grow);
    auto out = Filter::makeTarget(blurred->width, blurred->height);
    const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
    // The block holds the picture's offset on the blurred canvas (centred, truncating), the
    // strength as the level, and a float that pads it to 16 bytes.
    struct {
        int32_t offset[2];
        float level;
        float reserved;
    } block{{(w - static_cast<int32_t>(out->width)) / 2, (h - static_cast<int32_t>(out->height)) / 2},
            Filter::percent(strength.getValue(context)),
            0};
    Platform::Gpu::Buffer* constants[] = {Filter::commonBlock(&block, sizeof(block))};
    // The constants are bound to slot 0 here, because draw is given nullptr for them.
    Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 1, constants);
    // The shader reads the blurred picture and the original together and writes the output.
    common().diffusion.draw(*out, *blurred, *image, nullptr);
    return out;
}

// ---- ライト ----------------------------------------------------------------------------------------

namespace {

// Constants of the light shaders: the light colour, the box radius and the factor each pass scales
// its sum by.
struct LightConstant {
    float color[4];
    int32_t range;
    float divide;
    float reserved[2];
};
static_assert(sizeof(LightConstant) == 32);

} // namespace

LightFilterResource::LightFilterResource() {
    horizontalGrow.loadFromMemory(Shader::Code::light_grow_x_ps);
    verticalGrowAlpha.loadFromMemory(Shader::Code::light_grow_alpha_y_ps);
    horizontalFixed.loadFromMemory(Shader::Code::light_fixed_x_ps);
    verticalFixedAlpha.loadFromMemory(Shader::Code::light_fixed_alpha_y_ps);
    verticalFixedInverseAlpha.loadFromMemory(Shader::Code::light_inverse_alpha_y_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(LightConstant));
}

LightFilter::LightFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) { category = Filter::LightCategory; }

std::shared_ptr<EffectBase> LightFilter::create() { return makeEffect<LightFilter>(); }

Image LightFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // The ratio takes strength from one side: q = 25% keeps the outer light at full strength and
    // the inner at 75%, while q = -50% keeps the inner at full strength and halves the outer.
    float outer = Filter::percent(strength.getValue(context));
    const int32_t r = std::max(0, Filter::pixels(spread.getValue(context)));
    const float q = Filter::percent(ratio.getValue(context));
    float inner = outer;
    if (q > 0)
        inner = (1 - q) * outer;
    else if (q < 0)
        outer = (1 + q) * outer;
    CommonResource& resource = common();
    const auto c = color.getColorF(&context);
    LightConstant block{{c.r, c.g, c.b, 1.0f}, r, 0, {0, 0}};
    // A box of 2r + 1 samples averages at 1 / (2r + 1): r = 3 gives 1 / 7.
    const float unit = 1.0f / static_cast<float>(2 * r + 1);
    // Each pass sets its own divide into the shared block and uploads it before drawing, so the
    // passes never see one another's factor.
    auto pass = [&](Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer& source,
                    float divide, Platform::Gpu::BlendState* blend) {
        block.divide = divide;
        Filter::uploadConstants(resource.constants, &block);
        Filter::pixelPass(shader, target, &source, resource.constants.buffer.get(), blend);
    };
    Image current = image;
    const auto w = current->width, h = current->height;
    if (inner > 0) {
        auto shape = Filter::makeTarget(w, h);
        // The inner light: a vertical alpha box (inverted with backlight) into shape, then a
        // horizontal box added inside the picture's own pixels on a copy of it. Without backlight,
        // the inner light gets half strength.
        pass(backlight.value ? resource.verticalFixedInverseAlpha : resource.verticalFixedAlpha, *shape, *current,
             unit, nullptr);
        Image lit = Filter::copyImage(current);
        pass(resource.horizontalFixed, *lit, *shape, (backlight.value ? inner : 0.5f * inner) * unit,
             Filter::blendState(AddInsideBlend));
        current = lit;
    }
    if (outer > 0) {
        // The outer light grows the canvas by r each side. A vertical pass fills a picture-wide
        // strip, the horizontal pass spreads it over the full canvas at the outer strength, and
        // the picture goes back over at (-r, -r).
        const auto size = Filter::growCanvas(context, {-r, -r, static_cast<int32_t>(w) + r, static_cast<int32_t>(h) + r},
                                             static_cast<int32_t>(w), static_cast<int32_t>(h));
        auto first = Filter::makeTarget(w, size.height);
        pass(resource.verticalGrowAlpha, *first, *current, unit, nullptr);
        auto second = Filter::makeTarget(size.width, size.height);
        pass(resource.horizontalGrow, *second, *first, outer * unit, nullptr);
        Filter::drawOffset(*second, *current, -r, -r, Filter::blendState(OverBlend));
        current = second;
    }
    return current;
}

// ---- グロー ----------------------------------------------------------------------------------------

namespace {

// Constants of the per-pixel streak shader: the picture's offset on the canvas, the step between
// samples, the backward length ratio and the sample count.
struct StreakConstant {
    float offset[2];
    float step[2];
    float stepRatio;
    int32_t sampleNum;
    float reserved[2];
};
static_assert(sizeof(StreakConstant) == 32);

// Constants shared by the walk, quads and walk-quads compute shaders, filled in addStreak; the
// static_assert keeps them at 128 bytes.
struct WalkConstant {
    int32_t offset[2];
    int32_t majorSize;
    int32_t minorSize;
    float slope;
    float start;
    int32_t walks;
    int32_t segment;
    int32_t ahead;
    int32_t behind;
    float aheadReach;
    float behindReach;
    float aheadScale;
    float behindScale;
    float divide;
    int32_t columns;
    int32_t accumulate;
    float threshold;
    float ratio;
    float limit;
    float tint[4];
    int32_t quadBase;
    float centreWeight;
    int32_t majorSpan[2];
    int32_t minorSpan[2];
    int32_t reserved[2];
};
static_assert(sizeof(WalkConstant) == 128);

struct FinishConstant {
    int32_t streakOffset[2];
    int32_t pictureOffset[2];
    int32_t radius;
    float divide;
    int32_t front;
    // The padding gives both finish constant structs the same 48 bytes, so one buffer serves
    // either pass.
    int32_t reserved[5]; // the size of the blocks' constants, which share its buffer
};
static_assert(sizeof(FinishConstant) == 48);

// The same for the blocks of a softening of 1, over the output pixels [first, size).
struct FinishBlockConstant {
    int32_t streakOffset[2];
    int32_t pictureOffset[2];
    int32_t size[2];
    float divide;
    int32_t front;
    int32_t first[2];
    int32_t reserved[2];
};
static_assert(sizeof(FinishBlockConstant) == 48);

// The softening radius up to which the finishing pass takes the box itself ((2 r + 1)^2 loads).
constexpr int32_t FinishRadius = 2;

// The light's bright picture, made at its first use.
const Image& brightOf(GlowFilter::Light& light) {
    // Only the per-pixel streaks and the plain glow call this. The bright picture is cached in the
    // light, so later streaks of the same frame reuse it, and the tint is applied once.
    if (!light.bright) {
        light.bright = brightPass(light.picture, light.threshold, light.ratio, light.limit);
        if (light.tinted) {
            const float color[4] = {light.colour[0], light.colour[1], light.colour[2], 1.0f};
            fill(*light.bright, color, TintBlend);
        }
    }
    return light.bright;
}

// Threads of a walk group (the shader's numthreads).
constexpr int64_t WalkGroup = 8;

// One side of a walked streak: samples spaced `spacing` rows apart, weighted by the smooth step
// that falls to 0 at `samples` samples out, taken `step` rows (1, or 4 for quads) a step, each step
// weighted at its centre. Its steps, the reciprocal of the steps where the weight reaches 0, the
// weight of one row and the sum of its step weights.
struct WalkSide {
    int32_t rows;
    float reach;
    float scale;
    double weight;
};

// Example: 20 samples, spacing 0.5, step 1 give extent 10, 9 rows, reach 0.1, scale 2 and
// smooth-step weights 0.972 down to 0.028. These sum to 4.5 and become 9 after the division by
// spacing.
WalkSide walkSide(int32_t samples, double spacing, int32_t step = 1) {
    const double extent = samples * spacing / step;
    // The row at the full extent has weight 0 and is left out: an extent of exactly 10 gives 9
    // rows, and an extent below 1 gives none.
    WalkSide side{std::max(0, static_cast<int32_t>(std::ceil(extent)) - 1), static_cast<float>(1.0 / extent),
                  static_cast<float>(1.0 / spacing), 0.0};
    for (int32_t j = 1; j <= side.rows; ++j) {
        const double t = 1.0 - j / extent;
        side.weight += t * t * (3 - 2 * t);
    }
    side.weight /= spacing;
    return side;
}

} // namespace

std::shared_ptr<SelectSharedList> GlowFilter::shapeList() {
    static const auto list = SelectSharedList::fromChoices({{0, L"通常"},
                                                            {1, L"クロス(4本)"},
                                                            {2, L"クロス(6本)"},
                                                            {3, L"クロス(8本)"},
                                                            {4, L"クロス(10本)"},
                                                            {5, L"クロス(12本)"},
                                                            {6, L"ライン"}});
    return list;
}

GlowFilterResource::GlowFilterResource() {
    streak.loadFromMemory(Shader::Code::glow_streak_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(StreakConstant));
    walk.loadFromMemory(Shader::Code::glow_walk_cs);
    quads.loadFromMemory(Shader::Code::glow_quads_cs);
    walkQuads.loadFromMemory(Shader::Code::glow_walk_quads_cs);
    Media::ConstantBufferCommon::create(walkConstants.buffer, nullptr, sizeof(WalkConstant));
    finish.loadFromMemory(Shader::Code::glow_finish_ps);
    finishBlocks.loadFromMemory(Shader::Code::glow_finish_cs);
    static_assert(sizeof(FinishConstant) == sizeof(FinishBlockConstant));
    Media::ConstantBufferCommon::create(finishConstants.buffer, nullptr, sizeof(FinishConstant));
}

GlowFilter::GlowFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::LightCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> GlowFilter::create() { return makeEffect<GlowFilter>(); }

void GlowFilter::markOutside(Media::ResourceBuffer& target, const Filter::CanvasSpan& area) const {
    // Nothing happens unless markUnwritten is set and area leaves part of the target uncovered;
    // the whole target is then cleared to the mark colour before the passes write into it.
    if (markUnwritten && (area.left > 0 || area.top > 0 || area.right < static_cast<int32_t>(target.width) ||
                          area.bottom < static_cast<int32_t>(target.height))) {
        const float mark[4] = {1, 0, 1, 1};
        target.clear(mark);
    }
}

void GlowFilter::addCentered(Media::ResourceBuffer& target, Media::ResourceBuffer& image) {
    drawCentered(target, image, AdditiveBlend);
}

void GlowFilter::addStreak(Image& target, Filter::CanvasSize canvas, Light& light, float length, float ratio,
                           float angle, const Filter::CanvasSpan& area) {
    const Image& image = light.picture;
    // Written this way, the test also returns early for a NaN length, not only for zero or
    // negative ones.
    if (!(length > 0))
        return;
    const float theta = angle * 0.017453292f;
    const float diagonal = static_cast<float>(std::hypot(image->width, image->height));
    // The diagonal caps the sample count, and at least 5 are taken. A 1000-pixel streak on a 300 ×
    // 400 picture uses 500 samples.
    const auto samples = std::max(5, static_cast<int32_t>(std::ceil(std::min(diagonal, length))));
    const float n = static_cast<float>(samples);
    // A canvas 40 pixels wider than the picture gives offsetX = -20; an odd difference leaves a
    // half pixel, and that case cannot be walked.
    const float offsetX = (static_cast<float>(image->width) - static_cast<float>(canvas.width)) * 0.5f;
    const float offsetY = (static_cast<float>(image->height) - static_cast<float>(canvas.height)) * 0.5f;
    // Each of the n samples steps length / n along the angle.
    const float stepX = -std::sin(theta) * length / n, stepY = std::cos(theta) * length / n;
    CommonResource& resource = common();
    // A streak closer to horizontal walks along columns: its major axis is x.
    const bool columns = std::fabs(stepX) > std::fabs(stepY);
    const double major = columns ? stepX : stepY, minor = columns ? stepY : stepX;
    // Walking needs enough samples, a backward ratio of at least one half, whole-pixel offsets and
    // a non-zero step along the major axis; anything else uses the per-pixel shader.
    const bool walked = samples >= walkFrom && ratio >= 0.5f && std::floor(offsetX) == offsetX &&
                        std::floor(offsetY) == offsetY && major != 0;
    if (!walked) {
        // Kinds other than the plain glow start without a canvas, and the first per-pixel streak
        // creates it.
        if (!target)
            target = Filter::makeImage(canvas.width, canvas.height);

        const StreakConstant block{{offsetX, offsetY}, {stepX, stepY}, ratio, samples, {0, 0}};
        Filter::uploadConstants(resource.constants, &block);
        Filter::pixelPass(resource.streak, *target, brightOf(light).get(), resource.constants.buffer.get(),
                          Filter::blendState(AdditiveBlend));
        return;
    }
    // Walk towards increasing rows (columns): the forward samples lie ahead when the streak points
    // that way, else the backward ones.
    const double spacing = std::fabs(major);
    const auto majorSize = static_cast<int64_t>(columns ? canvas.width : canvas.height);
    const auto minorSize = static_cast<int64_t>(columns ? canvas.height : canvas.width);
    const double slope = minor / major;
    // drift is how far a walk line moves across over the whole major axis: slope 0.5 on 100 rows
    // gives 49.5.
    const double drift = slope * static_cast<double>(majorSize - 1);
    // Walks start one past the leftmost line that can touch the canvas and end one past the
    // rightmost. With drift 49.5 and minor size 100, they run from -51 to 101: 152 walks.
    const int64_t firstWalk = static_cast<int64_t>(std::floor(-std::max(0.0, drift) - 0.5)) - 1;
    const int64_t lastWalk =
        static_cast<int64_t>(std::ceil(static_cast<double>(minorSize) - std::min(0.0, drift))) + 1;
    const int64_t walks = lastWalk - firstWalk;
    // In quads: the sides' quads, and the quad picture's rows (from quad -2 - behind to quad
    // majorSize / 4 + 2 + ahead).
    const WalkSide forwardQuads = walkSide(samples, spacing, 4), backwardQuads = walkSide(samples, spacing * ratio, 4);
    const WalkSide& aheadQuads = major > 0 ? forwardQuads : backwardQuads;
    const WalkSide& behindQuads = major > 0 ? backwardQuads : forwardQuads;
    // The quad picture holds the canvas's quads plus both sides' reach and five spare rows, so
    // quads up to the reach past either end exist.
    const int64_t quadRows = majorSize / 4 + aheadQuads.rows + behindQuads.rows + 5;
    // Quads need a full backward length, a large enough canvas, and both quad-picture sides within
    // the largest image side.
    const bool inQuads = samples >= quadFrom && ratio == 1.0f && majorSize * minorSize >= QuadPixels &&
                         walks <= Filter::MaxImageSide && quadRows <= Filter::MaxImageSide;
    const WalkSide forward = inQuads ? forwardQuads : walkSide(samples, spacing);
    const WalkSide backward = inQuads ? backwardQuads : walkSide(samples, spacing * ratio);
    const WalkSide& ahead = major > 0 ? forward : backward;
    const WalkSide& behind = major > 0 ? backward : forward;
    // Rounding piles up over the steps of a walk as its reach shrinks: a walk reopens its sums
    // every segment steps, at most eight times the shorter side's reach.
    const int32_t shorter = std::max(1, std::min(ahead.rows, behind.rows > 0 ? behind.rows : ahead.rows));
    // For shorter = 10, a segment is 80 rows, or 320 in quads. For shorter = 1, it is 64 rows, or
    // 4 × 16 = 64 in quads.
    const int32_t segment = inQuads ? 4 * std::clamp(8 * shorter, 16, 256) : std::clamp(8 * shorter, 64, 256);
    // Quads weigh four rows each; the centre quad holds two rows of each side.
    const float centreWeight = 0.5f * (ahead.scale + behind.scale);
    // divide normalises the walk's sums: a centre of weight 1 and sides of 9 each give 1 / 19.
    const double divide =
        inQuads ? 1.0 / (4.0 * (centreWeight + ahead.weight + behind.weight)) : 1.0 / (1.0 + ahead.weight + behind.weight);
    const WalkConstant block{{static_cast<int32_t>(offsetX), static_cast<int32_t>(offsetY)},
                             static_cast<int32_t>(majorSize),
                             static_cast<int32_t>(minorSize),
                             static_cast<float>(slope),
                             static_cast<float>(0.5 + static_cast<double>(firstWalk)),
                             static_cast<int32_t>(walks),
                             segment,
                             ahead.rows,
                             behind.rows,
                             ahead.reach,
                             behind.reach,
                             ahead.scale,
                             behind.scale,
                             static_cast<float>(divide),
                             columns ? 1 : 0,
                             target ? 1 : 0,
                             light.threshold,
                             light.ratio,
                             light.limit,
                             {light.colour[0], light.colour[1], light.colour[2], light.tinted ? 1.0f : 0.0f},
                             static_cast<int32_t>(-2 - behind.rows),
                             centreWeight,
                             {columns ? area.left : area.top, columns ? area.right : area.bottom},
                             {columns ? area.top : area.left, columns ? area.bottom : area.right},
                             {0, 0}};
    Filter::uploadConstants(resource.walkConstants, &block);
    // Walks are grouped by 8 threads and the major axis is cut into segments, one group per
    // segment. For 152 walks and a 1080-row canvas in 80-row segments, that is 19 × 14 groups.
    const auto groups = static_cast<uint32_t>((walks + WalkGroup - 1) / WalkGroup);
    const auto segments = static_cast<uint32_t>((majorSize + segment - 1) / segment);
    // Each walked streak writes a fresh canvas, reading the earlier one as a source, and then
    // replaces it in target.
    auto out = Filter::makeTarget(canvas.width, canvas.height);
    markOutside(*out, area);
    if (inQuads) {
        auto quadPicture = Filter::makeTarget(static_cast<uint32_t>(walks), static_cast<uint32_t>(quadRows));
        // The quads pass builds the quad picture from the source picture, one dispatch row per
        // segment of the quad picture's 4 × quadRows rows.
        computeWithTwo(resource.quads, *quadPicture, *image, *image, resource.walkConstants.buffer.get(), groups,
                       static_cast<uint32_t>((4 * quadRows + segment - 1) / segment));
        // Without an earlier streak, the quad picture itself fills the second slot, and accumulate
        // is 0.
        computeWithTwo(resource.walkQuads, *out, *quadPicture, target ? *target : *quadPicture,
                       resource.walkConstants.buffer.get(), groups, segments);
    } else {
        computeWithTwo(resource.walk, *out, *image, target ? *target : *image, resource.walkConstants.buffer.get(),
                       groups, segments);
    }
    target = out;
}

Image GlowFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const int32_t kind = shape.selected;
    // Strength maps to a level of 32 at 100%; the plain glow gets four times that, 128.
    float level = Filter::percent(strength.getValue(context)) * 32;
    if (kind == 0)
        level *= 4;
    // The level serves as both the bright pass's ratio and its limit; the bright picture is made
    // later, on first use.
    Light light{image,  Filter::percent(threshold.getValue(context)), level, level, !color.unset, {0, 0, 0},
                nullptr};
    if (light.tinted) {
        const auto c = color.getColorF(&context);
        light.colour[0] = c.r;
        light.colour[1] = c.g;
        light.colour[2] = c.b;
    }
    const int32_t m = std::max(0, Filter::pixels(spread.getValue(context)));
    const bool fixed = Filter::isFixedSize(context, fixedSize.value);
    const int32_t soften = std::max(0, Filter::pixels(blur.getValue(context)));
    Filter::CanvasSize canvas{image->width, image->height};
    // The source pixels the frame can show (see below); none when not known.
    std::optional<Filter::CanvasSpan> seen;
    if (!fixed && (m > 0 || soften > 0)) {
        // The streak canvas and the softening blur both grow evenly.
        const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
        const int32_t g = m + soften;
        // Asked before the canvas moves the centre: the place of the picture as it is.
        if (cutToFrame && soften <= FinishRadius && int64_t(w) + 2 * g <= Filter::MaxImageSide &&
            int64_t(h) + 2 * g <= Filter::MaxImageSide)
            seen = Filter::visibleSpan(context, *this, w, h);
        // The context's canvas grows by spread plus softening, while the streak canvas grows by
        // the spread alone; the softening adds its own margin when the streaks are finished.
        const Filter::CanvasSize grown = Filter::growCanvas(context, {-g, -g, w + g, h + g}, w, h);
        canvas = {static_cast<uint32_t>(std::min<int64_t>(int64_t(w) + 2 * m, Filter::MaxImageSide)),
                  static_cast<uint32_t>(std::min<int64_t>(int64_t(h) + 2 * m, Filter::MaxImageSide))};
        // Only an even growth, not cut at an edge, keeps the picture where the span says.
        if (int64_t{grown.width} != int64_t(w) + 2 * g || int64_t{grown.height} != int64_t(h) + 2 * g)
            seen.reset();
    }
    // Where the frame shows only part of the grown canvas, the streaks are drawn and finished there
    // alone (with the softening's reach around it); the rest of the canvas keeps whatever the pool
    // left, which the frame never reads. Spans in source pixels, moved onto each canvas.
    const auto within = [](int64_t value, int64_t low, int64_t high) {
        return static_cast<int32_t>(std::clamp(value, low, high));
    };
    // The source span moves onto a canvas by origin and widens by reach. For seen {10, 10, 50,
    // 50}, origin 20 and reach 2 on a 200-wide canvas, the result is left 28, right 72.
    auto spanOn = [&](int64_t origin, int64_t reach, uint32_t width, uint32_t height) {
        Filter::CanvasSpan span{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
        if (seen && width > 0 && height > 0) {
            // At least one pixel, where nothing lands in the frame.
            span.left = within(int64_t{seen->left} - reach + origin, 0, int64_t{width} - 1);
            span.top = within(int64_t{seen->top} - reach + origin, 0, int64_t{height} - 1);
            span.right = within(int64_t{seen->right} + reach + origin, span.left + 1, width);
            span.bottom = within(int64_t{seen->bottom} + reach + origin, span.top + 1, height);
        }
        return span;
    };
    // The member keeps the span that every streak of this frame draws within.
    drawn = spanOn(m, soften, canvas.width, canvas.height);
    // Made by the first streak; the plain glow draws onto a transparent canvas.
    Image out = kind == 0 ? Filter::makeImage(canvas.width, canvas.height) : nullptr;
    const float fullLength = static_cast<float>(m);
    // L sets the shorter streaks' length M = L × m; in the 6- and 10-streak shapes, it is also the
    // backward length ratio.
    const float L = Filter::percent(ratio.getValue(context));
    const float M = L * fullLength;
    const float theta = static_cast<float>(angle.getValue(context));
    auto streak = [&](float length, float backward, float degrees) {
        addStreak(out, canvas, light, length, backward, degrees, drawn);
    };
    // Shapes 1, 3 and 5 alternate full and M-long streaks at 90, 45 and 30 degrees; shapes 2 and 4
    // draw three and five equal streaks at 120 and 72 degrees; shape 6 draws one M-long streak at
    // a right angle.
    switch (kind) {
    case 1:
        streak(fullLength, 1, theta);
        streak(M, 1, theta + 90);
        break;
    case 2:
        streak(fullLength, L, theta);
        streak(fullLength, L, theta + 120);
        streak(fullLength, L, theta - 120);
        break;
    case 3:
        streak(fullLength, 1, theta);
        streak(M, 1, theta + 45);
        streak(fullLength, 1, theta + 90);
        streak(M, 1, theta - 45);
        break;
    case 4:
        for (int k = 0; k < 5; ++k)
            streak(fullLength, L, theta + 72.0f * static_cast<float>(k));
        break;
    case 5:
        for (int k = 0; k < 6; ++k)
            streak(k % 2 ? M : fullLength, 1, theta + 30.0f * static_cast<float>(k));
        break;
    case 6:
        streak(M, 1, theta + 90);
        break;
    default: {
        // The plain glow: the bright picture is blurred by half the spread and added, then blurred
        // again by the remainder and added. m = 9 gives 4 and then 5.
        const int32_t half = m / 2;
        Image first = boxBlur().execute(brightOf(light), half, 0.0f, BokashiFilter::Grow);
        addCentered(*out, *first);
        Image second = boxBlur().executeSingle(first, m - half, BokashiFilter::Grow);
        addCentered(*out, *second);
        break;
    }
    }
    // Streaks of zero length draw nothing, for example a line shape with a ratio of 0, so an empty
    // canvas is made here.
    if (!out)
        out = Filter::makeImage(canvas.width, canvas.height);
    // Softening of 1 or 2 and the picture in front are done in one pass onto a canvas that grows
    // by the softening, unless the size is fixed.
    if (soften > 0 && soften <= FinishRadius) {
        // Softening and the picture in front in one pass.
        const auto width = fixed ? out->width
                                 : static_cast<uint32_t>(std::min<int64_t>(int64_t(out->width) + 2 * soften,
                                                                           Filter::MaxImageSide));
        const auto height = fixed ? out->height
                                  : static_cast<uint32_t>(std::min<int64_t>(int64_t(out->height) + 2 * soften,
                                                                            Filter::MaxImageSide));
        const int32_t grow = fixed ? 0 : soften;
        // The box is 2 × soften + 1 wide, so soften 2 averages 25 pixels at 1 / 25 each.
        const double side = 2.0 * soften + 1;
        // The picture is centred on the finished canvas, with truncating division as in
        // drawCentered.
        const int32_t pictureX = (static_cast<int32_t>(image->width) - static_cast<int32_t>(width)) / 2;
        const int32_t pictureY = (static_cast<int32_t>(image->height) - static_cast<int32_t>(height)) / 2;
        CommonResource& resource = common();
        auto finished = Filter::makeTarget(width, height);
        if (soften == 1) {
            // The source span moves by spread plus growth onto the finished canvas. No extra reach
            // is added, because only shown pixels are written.
            const Filter::CanvasSpan shown = spanOn(int64_t{m} + grow, 0, width, height);
            markOutside(*finished, shown);
            // The block holds the streak canvas's offset, the picture's offset, the shown span's
            // end and start, the box factor, and a flag that draws the picture in front unless
            // lightOnly is set.
            const FinishBlockConstant block{{-grow, -grow},
                                            {pictureX, pictureY},
                                            {shown.right, shown.bottom},
                                            static_cast<float>(1.0 / (side * side)),
                                            lightOnly.value ? 0 : 1,
                                            {shown.left, shown.top},
                                            {0, 0}};
            Filter::uploadConstants(resource.finishConstants, &block);
            constexpr uint32_t span = 4 * 8; // pixels a thread and threads a group, each way
            // Groups cover only the shown span, 32 pixels each way, so a cut frame dispatches
            // fewer groups.
            const auto across = static_cast<uint32_t>(shown.right - shown.left);
            const auto down = static_cast<uint32_t>(shown.bottom - shown.top);
            computeWithTwo(resource.finishBlocks, *finished, *out, *image,
                           resource.finishConstants.buffer.get(), (across + span - 1) / span,
                           (down + span - 1) / span);
            return finished;
        }
        // Softening of 2 runs the pixel-shader finish over the whole canvas, with the radius in
        // its constants.
        const FinishConstant block{{-grow, -grow},
                                   {pictureX, pictureY},
                                   soften,
                                   static_cast<float>(1.0 / (side * side)),
                                   lightOnly.value ? 0 : 1,
                                   {0, 0, 0, 0, 0}};
        Filter::uploadConstants(resource.finishConstants, &block);
        // The finish draw is given nullptr for constants, so the buffer is bound to slot 0 here.
        Platform::Gpu::Buffer* constants[] = {resource.finishConstants.buffer.get()};
        Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 1, constants);
        resource.finish.draw(*finished, *out, *image, nullptr);
        return finished;
    }
    // A softening beyond FinishRadius uses a separate box blur, fading inside the size when fixed
    // and growing otherwise.
    if (soften > 0)
        out = boxBlur().executeSingle(out, soften, fixed ? BokashiFilter::FixedFade : BokashiFilter::Grow);
    // Unless only the light is wanted, the picture is added in front at the centre.
    if (!lightOnly.value)
        drawCentered(*out, *image, AdditiveFrontBlend);
    return out;
}

} // namespace Effect
