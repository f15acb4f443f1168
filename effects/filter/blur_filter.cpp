/*
 * Radial and directional blur filters run on the GPU. BlurFilter::execute grows the canvas so
 * every streak fits, fixes the rectangle the passes may write, then takes one of three paths: a
 * walk-and-rays pair for long streaks on large pictures, a chain of levels for long streaks
 * otherwise or when the rays table does not fit, and a single radial pixel pass for the rest. Each
 * path uploads a constant block whose layout is pinned by a static_assert and shared with its
 * shader. The member written is set by execute before any target is made, because canvasTarget and
 * the final passes read it. BlurDirectionFilter shifts samples along an angle, preferring a
 * compiled kernel when one matches.
 */
#include "effects/filter/blur_filter.h"

#include "effect/effect_block.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/direction_blur_ps.spv.h"
#include "effects/filter/shaders/radial_blur_ps.spv.h"
#include "effects/filter/shaders/radial_level_ps.spv.h"
#include "effects/filter/shaders/radial_rays_ps.spv.h"
#include "effects/filter/shaders/radial_walk_cs.spv.h"
#include "media/resource_buffer.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::LinearBorderSampler;

// Block of the single radial pass: sample count, the range fraction per sample, the centre and the
// canvas offset in picture pixels; reserved pads 28 bytes of fields to 32.
struct RadialConstant {
    int32_t sampleNum;
    float sampleStep;
    float center[2];
    float offset[2];
    float reserved[2];
};
static_assert(sizeof(RadialConstant) == 32);

// Block of each level pass: offset holds the target level's top left and inputOffset the source
// level's, both in picture pixels, so a pass can map between two differently cropped levels.
struct LevelConstant {
    float center[2];
    float offset[2];
    float inputOffset[2];
    float scale;
    float ratio;
    int32_t taps;
    float density;
    int32_t maxSamples;
    float reserved;
};
static_assert(sizeof(LevelConstant) == 48);

// The finest level's samples per pixel of streak, and its bound per pixel.
constexpr float LevelDensity = 1.0f;
constexpr int32_t LevelMaxSamples = 4096;
using Filter::LinearClampSampler;

// Block of the compute walk that fills the rays table; extent holds the distances from the centre
// to the left, top, right and bottom edges of the rectangle that rays builds.
struct WalkConstant {
    float center[2];
    float nearEnd;
    float raysPerPixel;
    int32_t rays;
    int32_t radii;
    int32_t linearRadii;
    float growth;
    float pictureSize[2];
    float spacing;
    float reserved;
    float extent[4];
};
static_assert(sizeof(WalkConstant) == 64);

// Block of the pixel pass that reads the rays table; inverseSize is one over the table's columns
// and rows, and inverseGrowth is one over growth, both computed on the CPU.
struct RaysConstant {
    float center[2];
    float offset[2];
    float extent[4];
    float raysPerPixel;
    float perimeter;
    float linearRadii;
    float inverseGrowth;
    float inverseSize[2];
    float reserved[2];
};
static_assert(sizeof(RaysConstant) == 64);

// Pixels between the walk's samples along a ray (two a pixel agreed better with the levels on
// pictures smaller than the walk is chosen for, at twice the loads).
constexpr float SampleSpacing = 1.0f;

// Threads of a walk group (the shader's numthreads).
constexpr uint32_t WalkGroup = 8;

// step is the offset between two samples, dx and dy divided by the sample count.
struct DirectionConstant {
    float offset[2];
    float step[2];
    float stepRatio;
    int32_t sampleNum;
    float reserved[2];
};
static_assert(sizeof(DirectionConstant) == 32);

// Uploaded into the same constant buffer as DirectionConstant, which is created with that block's
// size, so both blocks must stay the same size.
struct DirectionKernelConstant {
    int32_t origin[2];
    int32_t source[2];
    int32_t sampleNum;
    int32_t reserved[3];
};
static_assert(sizeof(DirectionKernelConstant) == sizeof(DirectionConstant));

} // namespace

// ---- 放射ブラー -------------------------------------------------------------------------------------

BlurFilterResource::BlurFilterResource() {
    // One shader and one constant buffer per path, each buffer sized to its block; the passes only
    // upload into these buffers, never create them.
    radial.loadFromMemory(Shader::Code::radial_blur_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(RadialConstant));
    level.loadFromMemory(Shader::Code::radial_level_ps);
    Media::ConstantBufferCommon::create(levelConstants.buffer, nullptr, sizeof(LevelConstant));
    walk.loadFromMemory(Shader::Code::radial_walk_cs);
    Media::ConstantBufferCommon::create(walkConstants.buffer, nullptr, sizeof(WalkConstant));
    rays.loadFromMemory(Shader::Code::radial_rays_ps);
    Media::ConstantBufferCommon::create(raysConstants.buffer, nullptr, sizeof(RaysConstant));
}

// A video filter listed in the blur category.
BlurFilter::BlurFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::BlurCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> BlurFilter::create() { return makeEffect<BlurFilter>(); }

// Passes this effect as drawnBy so that execute can ask where the picture lands in the frame.
Image BlurFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    return execute(image, context, static_cast<float>(range.getValue(context)), static_cast<float>(x.getValue(context)),
                   static_cast<float>(y.getValue(context)), Filter::isFixedSize(context, fixedSize.value), this);
}

Image BlurFilter::execute(const Image& image, Render::RenderingObject& context, float rangePercent, float dx, float dy,
                          bool fixed, const EffectBase* drawnBy) {
    if (!image)
        return image;
    // Set before the early return so written describes the picture even when only a copy is made.
    written = {0, 0, static_cast<int32_t>(image->width), static_cast<int32_t>(image->height)};
    // Written as a negation so a NaN range also takes the copy.
    if (!(rangePercent > 0))
        return Filter::copyImage(image);
    rangePercent = std::min(rangePercent, 99.0f); // 100 would put the canvas at infinity
    const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const float bx = fw * 0.5f + dx, by = fh * 0.5f + dy;
    // Scale of the farthest sample about the centre. Range 50 on a 100 pixel wide picture centred
    // at 50 gives k = 2; left is 50 - 100 - 0.5 = -50.5, cast toward zero to -50, and right is 50
    // + 100 + 0.5 = 150.5, giving 150, so the canvas grows 50 pixels a side.
    const float k = 100.0f / (100.0f - rangePercent);
    // Edges of the canvas that holds every sample; far values stay within the int range.
    auto edge = [](float value) { return static_cast<int64_t>(std::clamp(value, -1e9f, 1e9f)); };
    int64_t left = std::min<int64_t>(0, edge(bx - k * bx - 0.5f));
    int64_t top = std::min<int64_t>(0, edge(by - k * by - 0.5f));
    int64_t right = std::max<int64_t>(w, edge(bx - (bx - fw) * k + 0.5f));
    int64_t bottom = std::max<int64_t>(h, edge(by - (by - fh) * k + 0.5f));
    const int64_t growX = std::max(-left, right - w), growY = std::max(-top, bottom - h);
    // One sample per pixel of the growth's diagonal, with each axis capped at the picture's side
    // and at least 10 samples: growth of 50 both ways on a 100 by 100 picture gives hypot(50, 50)
    // = 70.
    const int32_t samples = std::max(
        10, static_cast<int32_t>(std::hypot(static_cast<double>(std::min<int64_t>(growX, w)),
                                            static_cast<double>(std::min<int64_t>(growY, h)))));
    Filter::CanvasSize size{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    std::optional<Filter::CanvasSpan> seen;
    // A fixed size keeps the picture's canvas, so the offset is zero and right and bottom are no
    // longer used.
    if (fixed) {
        left = top = 0;
    } else {
        // Without a frame size the growth is left as computed. With one, each side stops a frame's
        // width or height past the picture's centre and never moves inside the picture: w = 100
        // with a 1920 frame caps left at 50 - 1920 = -1870.
        const int32_t frameWidth = context.outputView.targetWidth, frameHeight = context.outputView.targetHeight;
        if (frameWidth > 0 && frameHeight > 0) {
            left = std::max<int64_t>(left, std::min<int64_t>(0, w / 2 - frameWidth));
            top = std::max<int64_t>(top, std::min<int64_t>(0, h / 2 - frameHeight));
            right = std::min<int64_t>(right, std::max<int64_t>(w, (w + 1) / 2 + frameWidth));
            bottom = std::min<int64_t>(bottom, std::max<int64_t>(h, (h + 1) / 2 + frameHeight));
        }
        // Asked before the canvas moves the centre: the place of the picture as it is.
        if (drawnBy && cutToFrame)
            seen = Filter::visibleSpan(context, *drawnBy, w, h);
        size = Filter::growCanvas(context,
                                  {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                                   static_cast<int32_t>(bottom)},
                                  w, h);
    }
    // Written in canvas pixels. The canvas keeps its size and place, so the draw reads every pixel
    // it needs at the same texture coordinate as from the whole canvas: a smaller canvas would move
    // its texture coordinates by float rounding.
    const auto width = static_cast<int32_t>(size.width), height = static_cast<int32_t>(size.height);
    written = {0, 0, width, height};
    // Moves the visible span into canvas pixels by subtracting the canvas's left and top, clamping
    // so written keeps at least one column and one row.
    if (seen && width > 0 && height > 0) {
        // seen is in source pixels; at least one pixel where nothing lands in the frame.
        auto inside = [](int64_t value, int32_t low, int32_t high) {
            return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
        };
        written.left = inside(int64_t{seen->left} - left, 0, width - 1);
        written.top = inside(int64_t{seen->top} - top, 0, height - 1);
        written.right = inside(int64_t{seen->right} - left, written.left + 1, width);
        written.bottom = inside(int64_t{seen->bottom} - top, written.top + 1, height);
    }
    CommonResource& resource = common();
    // The rays path is tried first; it gives nullptr when its table would be too large, and then
    // the same range and sample conditions lead to levels.
    if (rangePercent >= levelsFrom && samples >= levelSamplesFrom &&
        static_cast<int64_t>(w) * h >= rayPixelsFrom)
        if (Image out = rays(image, size, rangePercent, bx, by, static_cast<float>(left), static_cast<float>(top)))
            return out;
    if (rangePercent >= levelsFrom && samples >= levelSamplesFrom)
        return levels(image, size, rangePercent, bx, by, static_cast<float>(left), static_cast<float>(top));
    // The range fraction is spread evenly over the samples: range 50 with 70 samples gives a step
    // of about 0.00714.
    const RadialConstant block{samples,
                               rangePercent * 0.01f / static_cast<float>(samples),
                               {bx, by},
                               {static_cast<float>(left), static_cast<float>(top)},
                               {0, 0}};
    Filter::uploadConstants(resource.constants, &block);
    auto target = canvasTarget(size);
    Filter::pixelPass(resource.radial, *target, image.get(), resource.constants.buffer.get(), nullptr, written);
    return target;
}

// With markUnwritten set and written short of the whole canvas, the target is cleared to opaque
// magenta so pixels the pass skips stand out; otherwise it is returned as makeTarget makes it.
std::shared_ptr<Media::ResourceBuffer> BlurFilter::canvasTarget(Filter::CanvasSize size) const {
    auto target = Filter::makeTarget(size.width, size.height);
    if (markUnwritten && (written.left > 0 || written.top > 0 || written.right < static_cast<int32_t>(size.width) ||
                          written.bottom < static_cast<int32_t>(size.height))) {
        const float mark[4] = {1, 0, 1, 1};
        target->clear(mark);
    }
    return target;
}

// Runs from the coarsest level to the finest: the first pass copies the picture into the coarsest
// level's rectangle with no taps, each later pass reads LevelTaps points of the level before it,
// and the pass for level 0 writes the output canvas within written.
Image BlurFilter::levels(const Image& image, Filter::CanvasSize size, float rangePercent, float cx, float cy,
                         float left, float top) {
    CommonResource& resource = common();
    // Level k covers scales [1 / R_k, 1] with R_0 = 100 / (100 - range) and R_(k+1) = R_k^(1 / taps).
    std::array<double, Levels> reach{};
    // Range 75 gives R_0 = 4; each further level takes the taps-th root, so the reaches fall
    // toward 1.
    reach[0] = 100.0 / (100.0 - static_cast<double>(rangePercent));
    for (int32_t k = 1; k < Levels; ++k)
        reach[static_cast<size_t>(k)] = std::pow(reach[static_cast<size_t>(k - 1)], 1.0 / LevelTaps);
    // A level's canvas: where its pixels can be other than transparent, within the output canvas
    // joined with the centre. Level k at q is a mean of the picture at c + (q - c) s for s in
    // [1 / R_k, 1], and the picture reads as its edge pixels from -1 (truncation), so q lies
    // between the picture and the picture scaled by R_k about c (Margin holds that edge read and one
    // bilinear texel per coarse level). Outside that the full canvas
    // holds zeros, which the border sampler also gives outside a smaller one: the coarse levels'
    // reads are the same, and the finer levels of a long streak cover little more than the
    // picture instead of the whole grown canvas.
    const float fw = static_cast<float>(image->width), fh = static_cast<float>(image->height);
    // The output canvas, widened to hold the centre and one pixel around it.
    const float outerLeft = std::min(left, std::floor(cx) - 1), outerTop = std::min(top, std::floor(cy) - 1);
    const float outerRight = std::max(left + static_cast<float>(size.width), std::ceil(cx) + 1);
    const float outerBottom = std::max(top + static_cast<float>(size.height), std::ceil(cy) + 1);
    constexpr float Margin = 4;
    struct Rect {
        float left, top, right, bottom;
    };
    // The picture plus Margin, joined with that rectangle scaled about the centre by r, then
    // clamped into the outer rectangle with at least one pixel each way; with cropLevels off every
    // level takes the outer rectangle.
    auto levelRect = [&](double r) {
        const auto scaled = [&](float edge, float centre) {
            return static_cast<float>(static_cast<double>(centre) + (static_cast<double>(edge) - centre) * r);
        };
        Rect rect{std::floor(std::min(-Margin, scaled(-Margin, cx))), std::floor(std::min(-Margin, scaled(-Margin, cy))),
                  std::ceil(std::max(fw + Margin, scaled(fw + Margin, cx))),
                  std::ceil(std::max(fh + Margin, scaled(fh + Margin, cy)))};
        if (!cropLevels)
            rect = {outerLeft, outerTop, outerRight, outerBottom};
        rect.left = std::clamp(rect.left, outerLeft, outerRight - 1);
        rect.top = std::clamp(rect.top, outerTop, outerBottom - 1);
        rect.right = std::clamp(rect.right, rect.left + 1, outerRight);
        rect.bottom = std::clamp(rect.bottom, rect.top + 1, outerBottom);
        return rect;
    };
    // Passes before the last make a target sized exactly to its rectangle; the last writes into
    // canvasTarget and only within written. The border sampler is bound only for passes with taps.
    auto pass = [&](const Image& input, const Rect& from, const Rect& to, bool last, float scale, float ratio,
                    int32_t taps) {
        const LevelConstant block{
            {cx, cy}, {to.left, to.top}, {from.left, from.top}, scale, ratio, taps, LevelDensity, LevelMaxSamples, 0};
        Filter::uploadConstants(resource.levelConstants, &block);
        auto target = last ? canvasTarget(size)
                           : Filter::makeTarget(static_cast<uint32_t>(to.right - to.left),
                                                static_cast<uint32_t>(to.bottom - to.top));
        if (taps > 0)
            Filter::bindSampler(LinearBorderSampler);
        if (last)
            Filter::pixelPass(resource.level, *target, input.get(), resource.levelConstants.buffer.get(), nullptr,
                              written);
        else
            Filter::pixelPass(resource.level, *target, input.get(), resource.levelConstants.buffer.get());
        return target;
    };
    const Rect picture{0, 0, fw, fh};
    Rect from = levelRect(reach[Levels - 1]);
    Image current = pass(image, picture, from, false, 1.0f, static_cast<float>(reach[Levels - 1]), 0);
    for (int32_t k = Levels - 2; k >= 0; --k) {
        const double ratio = reach[static_cast<size_t>(k + 1)];
        // Since R_k = R_(k+1)^taps, this scale equals R_(k+1) / R_k.
        const double scale = std::pow(ratio, 1 - LevelTaps);
        const Rect to = k == 0 ? Rect{left, top, left + static_cast<float>(size.width), top + static_cast<float>(size.height)}
                               : levelRect(reach[static_cast<size_t>(k)]);
        current = pass(current, from, to, k == 0, static_cast<float>(scale), static_cast<float>(ratio), LevelTaps);
        from = to;
    }
    return current;
}

Image BlurFilter::rays(const Image& image, Filter::CanvasSize size, float rangePercent, float cx, float cy, float left,
                       float top) {
    // A compute walk fills a table with one column per ray and one row per radius, then a pixel
    // pass reads it for each canvas pixel through a clamping linear sampler. nullptr means the
    // table did not fit.
    const double fw = image->width, fh = image->height;
    // The rays cross a rectangle about the centre that holds the picture (one more pixel up and
    // left for the truncated edge read) a pixel apart along its edges, so they lie at most a pixel
    // apart wherever the picture is; past it a streak is the picture's nearer part stretched, which
    // needs no finer angle.
    const double extent[4] = {std::max(1.0, cx + 1.0), std::max(1.0, cy + 1.0), std::max(1.0, fw - cx),
                              std::max(1.0, fh - cy)};
    // A 100 by 100 picture centred at (50, 50) has extents 51, 51, 50 and 50, a perimeter of 404,
    // so 404 rays and 406 columns.
    const double perimeter = 2 * (extent[0] + extent[1] + extent[2] + extent[3]);
    const double edgeRays = std::ceil(perimeter);
    const double x0 = static_cast<double>(left) - cx, y0 = static_cast<double>(top) - cy;
    const double canvasReach = std::hypot(std::max(std::fabs(x0), std::fabs(x0 + size.width)),
                                          std::max(std::fabs(y0), std::fabs(y0 + size.height)));
    // Rows: a pixel apart up to the distance where RowsPerStreak rows span the streak's length,
    // then growing with the distance, to the canvas's farthest pixel.
    const double nearEnd = 1.0 - static_cast<double>(rangePercent) / 100.0;
    // Range 75 gives nearEnd 0.25 and growth 0.75 / RowsPerStreak; linearRadii is the whole number
    // of rows up to one over growth.
    const double growth = (1.0 - nearEnd) / static_cast<double>(RowsPerStreak);
    const double linearRadii = std::ceil(1.0 / growth);
    // Near the centre one row a pixel; past linearRadii each further row multiplies the distance
    // by e^growth. Two rows are added either way.
    const double radii = canvasReach < linearRadii ? std::ceil(canvasReach) + 2
                                                   : linearRadii + std::ceil(std::log(canvasReach / linearRadii) / growth) + 2;
    // Gives up before any upload when either side exceeds the image limit or the platform cannot
    // hold the table.
    if (edgeRays + 2 > Filter::MaxImageSide || radii > Filter::MaxImageSide ||
        !Platform::pictureFits(static_cast<uint64_t>(edgeRays) + 2, static_cast<uint64_t>(radii)))
        return nullptr;
    CommonResource& resource = common();
    const auto columns = static_cast<uint32_t>(edgeRays) + 2, rows = static_cast<uint32_t>(radii);
    // Slightly above one when the perimeter is not whole, since edgeRays rounds up.
    const auto raysPerPixel = static_cast<float>(edgeRays / perimeter);
    const float edges[4] = {static_cast<float>(extent[0]), static_cast<float>(extent[1]),
                            static_cast<float>(extent[2]), static_cast<float>(extent[3])};
    const WalkConstant walkBlock{{cx, cy},
                                 static_cast<float>(nearEnd),
                                 raysPerPixel,
                                 static_cast<int32_t>(columns),
                                 static_cast<int32_t>(rows),
                                 static_cast<int32_t>(linearRadii),
                                 static_cast<float>(growth),
                                 {static_cast<float>(fw), static_cast<float>(fh)},
                                 SampleSpacing,
                                 0,
                                 {edges[0], edges[1], edges[2], edges[3]}};
    Filter::uploadConstants(resource.walkConstants, &walkBlock);
    auto table = Filter::makeTarget(columns, rows);
    // One group per WalkGroup columns, rounded up: 406 columns take 51 groups.
    Filter::computePass(resource.walk, *table, *image, resource.walkConstants.buffer.get(),
                        (columns + WalkGroup - 1) / WalkGroup, 1, 1);
    const RaysConstant raysBlock{{cx, cy},
                                 {left, top},
                                 {edges[0], edges[1], edges[2], edges[3]},
                                 raysPerPixel,
                                 static_cast<float>(perimeter),
                                 static_cast<float>(linearRadii),
                                 static_cast<float>(1.0 / growth),
                                 {1.0f / static_cast<float>(columns), 1.0f / static_cast<float>(rows)},
                                 {0, 0}};
    Filter::uploadConstants(resource.raysConstants, &raysBlock);
    auto target = canvasTarget(size);
    Filter::bindSampler(LinearClampSampler);
    Filter::pixelPass(resource.rays, *target, table.get(), resource.raysConstants.buffer.get(), nullptr, written);
    return target;
}

// ---- 方向ブラー -------------------------------------------------------------------------------------

BlurDirectionFilterResource::BlurDirectionFilterResource() {
    directional.loadFromMemory(Shader::Code::direction_blur_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(DirectionConstant));
}

BlurDirectionFilter::BlurDirectionFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::BlurCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> BlurDirectionFilter::create() { return makeEffect<BlurDirectionFilter>(); }

// The plain filter uses a step ratio of 1.
Image BlurDirectionFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    return execute(image, context, static_cast<float>(range.getValue(context)),
                   static_cast<float>(angle.getValue(context)), 1.0f, Filter::isFixedSize(context, fixedSize.value));
}

Image BlurDirectionFilter::execute(const Image& image, Render::RenderingObject& context, float rangePixels,
                                   float angleDegrees, float stepRatio, bool fixed) {
    if (!image)
        return image;
    if (!(rangePixels > 0))
        return Filter::copyImage(image);
    const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
    // Degrees to radians. Angle 0 blurs along +y and 90 along -x; range 10 at 30 degrees gives dx
    // = -5 and dy about 8.66.
    const float theta = angleDegrees * 0.017453292f;
    const float dx = -std::sin(theta) * rangePixels, dy = std::cos(theta) * rangePixels;
    // The canvas grows by the offset's size on both sides: 5 and 9 pixels for the example above.
    const auto growX = static_cast<int32_t>(std::ceil(std::fabs(dx)));
    const auto growY = static_cast<int32_t>(std::ceil(std::fabs(dy)));
    Filter::CanvasSize size{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    float offset[2] = {0, 0};
    if (!fixed) {
        size = Filter::growCanvas(context, {-growX, -growY, w + growX, h + growY}, w, h);
        offset[0] = static_cast<float>(-growX);
        offset[1] = static_cast<float>(-growY);
    }
    // One sample per pixel of range, capped at the picture's diagonal and at least 5.
    const auto samples = std::max(
        5, static_cast<int32_t>(std::ceil(std::min(rangePixels, static_cast<float>(std::hypot(w, h))))));
    CommonResource& resource = common();
    const DirectionConstant block{{offset[0], offset[1]},
                                  {dx / static_cast<float>(samples), dy / static_cast<float>(samples)},
                                  stepRatio,
                                  samples,
                                  {0, 0}};
    auto target = Filter::makeTarget(size.width, size.height);
    // A precompiled kernel is looked up by step, ratio, sample count and reach; a reach beyond the
    // int32 range, or no matching kernel, falls through to the generic pixel shader.
    if (compiledKernels) {
        const int64_t reach = int64_t(std::max(size.width, size.height)) + std::max(growX, growY) + 1;
        const auto kernel = reach <= INT32_MAX ? directionKernel(block.step[0], block.step[1], stepRatio, samples,
                                                                 static_cast<int32_t>(reach))
                                               : std::nullopt;
        if (const auto pass = kernel ? resource.kernels.find(*kernel) : std::nullopt) {
            // The kernel's block replaces the generic one in the shared constant buffer, so only
            // one of the two uploads happens on each call.
            const DirectionDispatch dispatch = directionDispatch(pass->run, size.width, size.height);
            const DirectionKernelConstant kernelBlock{{dispatch.origin[0], dispatch.origin[1]},
                                                      {static_cast<int32_t>(offset[0]), static_cast<int32_t>(offset[1])},
                                                      samples,
                                                      {0, 0, 0}};
            Filter::uploadConstants(resource.constants, &kernelBlock);
            Filter::computePass(*pass->shader, *target, *image, resource.constants.buffer.get(), dispatch.groups[0],
                                dispatch.groups[1], 1);
            return target;
        }
    }
    Filter::uploadConstants(resource.constants, &block);
    Filter::pixelPass(resource.directional, *target, image.get(), resource.constants.buffer.get());
    return target;
}

} // namespace Effect
