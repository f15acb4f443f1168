/*
 * Builds three distortion filters. Each fills a 32-byte constant block from its settings and the
 * object time, uploads it to a constant buffer shared by its class, and runs one pixel-shader pass
 * from the input picture into a new image. The resource structs load their shaders and create the
 * buffers once, and each filterVideo reaches them through common(). The upload must come before
 * the pass that reads the buffer. The raster filter may grow the canvas and shift the object's
 * centre before drawing; the polar filter clears the centre offset, and the ripple filter keeps
 * the picture's size.
 */
#include "effects/filter/distortion_filter.h"

#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/polar_ps.spv.h"
#include "effects/filter/shaders/raster_random_x_ps.spv.h"
#include "effects/filter/shaders/raster_random_y_ps.spv.h"
#include "effects/filter/shaders/raster_x_ps.spv.h"
#include "effects/filter/shaders/raster_y_ps.spv.h"
#include "effects/filter/shaders/ripple_ps.spv.h"
#include "effects/object/draw_state.h"
#include "media/noise_texture.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "core/singleton.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::LinearBorderSampler;
using Filter::MirrorXBorderYSampler;

// The field order and the 32-byte size must match the block the raster shaders read; the
// static_assert guards the size, and reserved pads the block to it.
struct RasterConstant {
    int32_t type;
    int32_t offset;
    float length;
    float cycle;
    float PI2divideRange;
    float divideRange;
    float reserved[2];
};
static_assert(sizeof(RasterConstant) == 32);

struct RippleConstant {
    float center[2];
    float multiply[2];
    float offset;
    int32_t rippleNum;
    int32_t interval;
    int32_t amplifier;
};
static_assert(sizeof(RippleConstant) == 32);

struct PolarConstant {
    float rsize;
    float offset;
    float pix;
    float pia;
    float pio;
    float kx;
    float ky;
    float reserved;
};
static_assert(sizeof(PolarConstant) == 32);

} // namespace

// ---- ラスター --------------------------------------------------------------------------------------

RasterFilterResource::RasterFilterResource() : noise(Media::createNoiseBuffer) {
    horizontal.loadFromMemory(Shader::Code::raster_x_ps);
    vertical.loadFromMemory(Shader::Code::raster_y_ps);
    horizontalRandom.loadFromMemory(Shader::Code::raster_random_x_ps);
    verticalRandom.loadFromMemory(Shader::Code::raster_random_y_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(RasterConstant));
}

RasterFilter::RasterFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::DistortionCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> RasterFilter::create() { return makeEffect<RasterFilter>(); }

Image RasterFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // Both settings are rounded to whole pixels: width feeds the amplitude and height the
    // wavelength. A setting of 0.4 rounds to 0, and the filter then returns the input unchanged.
    const int32_t amplitude = Filter::pixels(width.getValue(context));
    const int32_t waveLength = Filter::pixels(height.getValue(context));
    if (amplitude == 0 || waveLength == 0)
        return image;
    const bool columns = vertical.value != 0, random = randomAmplitude.value != 0;
    const bool filterObjectFrame = Filter::isFilterObject(context);
    const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
    Filter::CanvasSize canvas{image->width, image->height};
    // On a filter object the frame keeps its size, and the amplitude reaches the shader as the
    // block's offset instead. Otherwise the canvas gains |amplitude| on both sides across the
    // wave. For example, amplitude -20 on a 100x50 row wave gives span {-20,0,120,50}, a 140x50
    // canvas with no centre shift.
    if (!filterObjectFrame) {
        const int32_t grow = std::abs(amplitude);
        canvas = columns ? Filter::growCanvas(context, {0, -grow, w, h + grow}, w, h)
                         : Filter::growCanvas(context, {-grow, 0, w + grow, h}, w, h);
    }
    // The wave is anchored at the picture's centre; "周期" is in waves per second.
    const uint32_t across = static_cast<uint32_t>(columns ? w : h);
    const uint32_t period = static_cast<uint32_t>(std::abs(waveLength));
    // Phase is seconds times cycle times the signed wavelength, plus the signed wavelength times
    // (across / |wavelength| + 1) in integer division, minus half the extent across. For example,
    // across 100, wavelength 30 at time 0: 30*(100/30+1) - 50 = 30*4 - 50 = 70.
    const double phase = Filter::objectSeconds(context) * (cycle.getValue(context) * waveLength) +
                         static_cast<double>(waveLength) * (across / period + 1) - across * 0.5;
    CommonResource& resource = common();
    // type selects the random variant, and offset carries the amplitude only on a filter object
    // frame, where the canvas did not grow. The last two floats are 2π over the signed wavelength
    // and its reciprocal.
    const RasterConstant block{random ? 1 : 0,
                               filterObjectFrame ? amplitude : 0,
                               static_cast<float>(amplitude),
                               static_cast<float>(phase),
                               static_cast<float>(2.0 * std::numbers::pi / waveLength),
                               static_cast<float>(1.0 / waveLength),
                               {0, 0}};
    Filter::uploadConstants(resource.constants, &block);
    auto target = Filter::makeImage(canvas.width, canvas.height);
    // The smooth pass binds the constants through pixelPass. The random pass draws with the noise
    // buffer as a second input, so the constant buffer is bound to slot 0 by hand first.
    if (!random) {
        Filter::pixelPass(columns ? resource.vertical : resource.horizontal, *target, image.get(),
                          resource.constants.buffer.get());
        return target;
    }
    auto* service = System::Singleton<Resource::ResourceService>::instance();
    // The resource service's noise buffer is used when the service exists; otherwise the one kept
    // in this class's shared resource is used.
    Media::ResourceBuffer& noise = service ? *service->noiseBuffer.createResource() : *resource.noise.createResource();
    Platform::Gpu::Buffer* buffers[] = {resource.constants.buffer.get()};
    Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 1, buffers);
    (columns ? resource.verticalRandom : resource.horizontalRandom).draw(*target, *image, noise, nullptr);
    return target;
}

// ---- 波紋 ------------------------------------------------------------------------------------------

RippleFilterResource::RippleFilterResource() {
    ripple.loadFromMemory(Shader::Code::ripple_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(RippleConstant));
}

RippleFilter::RippleFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::DistortionCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> RippleFilter::create() { return makeEffect<RippleFilter>(); }

Image RippleFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // every is interval + 1, so at least 1, and count and ramp are multiplied by it. For example,
    // count 3 with interval 2 gives rippleNum 9 and interval 3.
    const int32_t every = interval.value + 1;
    CommonResource& resource = common();
    // center is the picture's centre plus the centre setting, and multiply holds 1/(2*width) and
    // half the height, so width 30 and height 15 give 1/60 and 7.5. offset grows by speed for each
    // second of object time.
    const RippleConstant block{
        {static_cast<float>(image->width * 0.5 + centerX.getValue(context)),
         static_cast<float>(image->height * 0.5 + centerY.getValue(context))},
        {static_cast<float>(1.0 / (width.getValue(context) * 2.0)), static_cast<float>(height.getValue(context) * 0.5)},
        static_cast<float>(Filter::objectSeconds(context) * speed.getValue(context)),
        every * count.value,
        every,
        every * ramp.value};
    Filter::uploadConstants(resource.constants, &block);
    // The sampler from the common lists is bound before the pass, so the shader reads the source
    // through it.
    Filter::bindSampler(LinearBorderSampler);
    auto target = Filter::makeImage(image->width, image->height);
    Filter::pixelPass(resource.ripple, *target, image.get(), resource.constants.buffer.get());
    return target;
}

// ---- 極座標変換 -------------------------------------------------------------------------------------

PolarFilterResource::PolarFilterResource() {
    polar.loadFromMemory(Shader::Code::polar_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(PolarConstant));
}

PolarFilter::PolarFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) { category = Filter::DistortionCategory; }

std::shared_ptr<EffectBase> PolarFilter::create() { return makeEffect<PolarFilter>(); }

Image PolarFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    constexpr double Pi = std::numbers::pi;
    const double w = image->width, h = image->height;
    const double r0 = centerWidth.getValue(context);
    // The outer radius is zoom percent of (w+h)/π plus the centre width; 100% on a 200x100 picture
    // gives 300/π ≈ 95.5 plus r0.
    const double outer = zoom.getValue(context) / 100.0 * (w + h) / Pi + r0;
    double angle = rotation.getValue(context);
    // Negative rotations are lifted into 0..360 by whole turns (-10 becomes 350), while positive
    // ones keep their value, so 720 stays 720.
    while (angle < 0)
        angle += 360.0;
    // The twist, in turns, is spread over the ring width outer - r0, giving radians per unit of
    // radius.
    const double pia = twist.getValue(context) * 2.0 * Pi / (outer - r0);
    CommonResource& resource = common();
    // pix is the rotation in radians plus a fixed offset, and pio is limited to the picture width.
    // kx is w/2π, which maps the width to one turn, and ky is the ratio (h + r0)/outer.
    const PolarConstant block{static_cast<float>(outer),
                              static_cast<float>(r0),
                              static_cast<float>(angle * 2.0 * Pi / 360.0 + 10.995574287564276),
                              static_cast<float>(pia),
                              static_cast<float>(std::min(std::abs(pia * w * 2.8284271247461903 / (2.0 * Pi)), w)),
                              static_cast<float>(w / (2.0 * Pi)),
                              static_cast<float>((h + r0) / outer),
                              0};
    Filter::uploadConstants(resource.constants, &block);
    // The square output is centred on the object, so the centre offset is set to zero rather than
    // shifted.
    context.cx() = 0;
    context.cy() = 0;
    // The side is twice the outer radius rounded up and capped at MaxImageSide; an outer radius of
    // 95.5 gives 191.
    const auto side = static_cast<uint32_t>(std::min<double>(std::ceil(2.0 * outer), Filter::MaxImageSide));
    Filter::bindSampler(MirrorXBorderYSampler);
    auto target = Filter::makeImage(side, side);
    Filter::pixelPass(resource.polar, *target, image.get(), resource.constants.buffer.get());
    return target;
}

} // namespace Effect
