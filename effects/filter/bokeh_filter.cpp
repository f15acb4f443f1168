/*
 * The lens blur raises colour to an exponential form, draws it through a figure-shaped mask and
 * takes the logarithm back. blur reads the mask's alpha back into a weight array and uploads it
 * with the offset block to slots 0 and 1. Small apertures run directly, as a pixel pass or as a
 * compute pass over tiles; wider ones run on a reduced picture sampled with filtering. A compiled
 * aperture variant can decode as it stores; it reports this through decoded, and filterVideo then
 * skips the logarithm pass. Both blocks live in the common resource, so each call uploads them
 * before it binds and draws.
 */
#include "effects/filter/bokeh_filter.h"

#include "core/singleton.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/bokeh_clamp_cs.spv.h"
#include "effects/filter/shaders/bokeh_clamp_ps.spv.h"
#include "effects/filter/shaders/bokeh_fade_cs.spv.h"
#include "effects/filter/shaders/bokeh_fade_ps.spv.h"
#include "effects/filter/shaders/bokeh_sampled_ps.spv.h"
#include "media/figure_list.h"
#include "media/path_data.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "platform/gpu/formats.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#include <mutex>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Apertures from this diameter work on a reduced picture.
constexpr int32_t DirectApertureLimit = 80;

// The mask block: every value of the widest aperture.
constexpr uint32_t MaskBytes = BokehFilter::MaxApertureSamples * BokehFilter::MaxApertureSamples * sizeof(float);

// Four float pairs and scalars come to 36 bytes; reserved pads the block to 48, a whole number of
// 16-byte registers.
struct BokehConstant {
    float offset[2], step[2], ratio[2];
    int32_t sampleNum;
    float weight;      // the mask's total (the compiled apertures)
    float baseInverse; // the compiled apertures decode as they store
    float reserved[3];
};
static_assert(sizeof(BokehConstant) == 48);

// The built-ins are loaded once per process under call_once and kept in statics, so the reference
// stays valid for figures_ as long as the process runs.
const Resource::FigureList& figureListOf(const Resource::FigureList* given) {
    if (given)
        return *given;
    if (auto* service = System::Singleton<Resource::ResourceService>::instance())
        return service->figures;
    static const std::vector<Resource::PathData> paths = Resource::createBuiltinPaths();
    static Resource::FigureList builtins;
    static std::once_flag loaded;
    std::call_once(loaded, [] { builtins.load(paths, L""); });
    return builtins;
}

// A new picture of w × h: the common pass `entry` over image with one float constant.
Image commonPass(size_t entry, const Image& image, uint32_t w, uint32_t h, float value) {
    // Only the first value carries meaning; the rest pads the block to 16 bytes.
    const float block[4] = {value, 0, 0, 0};
    auto* constants = Filter::commonBlock(block, sizeof(block));
    auto output = Filter::makeTarget(w, h);
    Filter::pixelPass(Filter::commonPass(entry), *output, image.get(), constants);
    return output;
}

// An IEEE half float's value.
float halfValue(uint16_t h) {
    // For example 0x3C00 has exponent 15 and mantissa 0, giving 1024 × 2^(15 − 25) = 1. Exponent 0
    // is subnormal (mantissa × 2^−24), and 31 is infinity or NaN.
    const int exponent = (h >> 10) & 31, mantissa = h & 1023;
    const float magnitude = exponent == 0    ? std::ldexp(static_cast<float>(mantissa), -24)
                            : exponent == 31 ? (mantissa ? NAN : INFINITY)
                                             : std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
    return (h & 0x8000) ? -magnitude : magnitude;
}

// The mask's alpha row after row, each row padded with zeros to a multiple of four values, read
// back through the copy pass into a picture of the pipeline's format (half floats, floats or
// bytes): one pass over at most 80 x 80 pixels.
std::array<float, MaskBytes / sizeof(float)> maskWeights(Media::ResourceBuffer& mask) {
    namespace Dxgi = Platform::Gpu::Dxgi;
    // Reads are capped at MaxApertureSamples per side, so rows padded to a stride of at most 80
    // fit the MaskBytes array.
    const size_t w = std::min<size_t>(mask.width, BokehFilter::MaxApertureSamples);
    const size_t h = std::min<size_t>(mask.height, BokehFilter::MaxApertureSamples);
    auto* context = Media::Direct3DService::Get().context();
    std::array<float, MaskBytes / sizeof(float)> weights{};
    auto copy = Filter::makeTarget(mask.width, mask.height);
    Filter::commonPass(Filter::CopyShader).draw(*copy, mask, nullptr);
    // The texel size and the alpha offset follow the copy's format: byte 3 of 4, a half at bytes 6
    // and 7 of 8, or a float at byte 12 of 16.
    const bool half = copy->format == Dxgi::R16G16B16A16_FLOAT, single = copy->format == Dxgi::R32G32B32A32_FLOAT;
    const size_t texel = half ? 8 : single ? 16 : 4;
    std::vector<uint8_t> bytes(size_t(mask.width) * mask.height * texel);
    context->readTexture(*copy->texture, bytes.data(), static_cast<uint32_t>(mask.width * texel));
    // Rows padded to whole elements of four, as the pass reads them.
    const size_t stride = (w + 3) / 4 * 4;
    for (size_t j = 0; j < h; ++j)
        for (size_t i = 0; i < w; ++i) {
            const uint8_t* p = &bytes[(j * mask.width + i) * texel];
            float value = static_cast<float>(p[3]) / 255.0f;
            if (half)
                value = halfValue(static_cast<uint16_t>(p[6] | (p[7] << 8)));
            else if (single)
                std::memcpy(&value, p + 12, sizeof(value));
            weights[j * stride + i] = value;
        }
    return weights;
}

} // namespace

BokehFilterResource::BokehFilterResource() {
    fade.loadFromMemory(Shader::Code::bokeh_fade_ps);
    clamp.loadFromMemory(Shader::Code::bokeh_clamp_ps);
    sampled.loadFromMemory(Shader::Code::bokeh_sampled_ps);
    fadeTiles.loadFromMemory(Shader::Code::bokeh_fade_cs);
    clampTiles.loadFromMemory(Shader::Code::bokeh_clamp_cs);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(BokehConstant));
    Media::ConstantBufferCommon::create(mask.buffer, nullptr, MaskBytes);
}

BokehFilter::BokehFilter(const Resource::FigureList* figures)
    : CommonResourceEffect(Name, KindFilter, MediaVideo),
      shape(items, L"形状", 1, figureListOf(figures).choices()), figures_(&figureListOf(figures)) {
    category = Filter::BlurCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> BokehFilter::create() {
    return makeEffect<BokehFilter>(figures_);
}

Image BokehFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // Strength 32 gives 1 + 0.15 × 32 = 5.8. The same base, inverted, is passed to blur and to the
    // logarithm pass.
    const float base = 1.0f + 0.15f * static_cast<float>(lightStrength.getValue(context));
    // The encoding runs for every strength: even a plain blur keeps colours within 0 .. 1.
    Image encoded = commonPass(Filter::ExponentShader, image, image->width, image->height, base);
    bool decoded = false;
    Image blurred = blur(encoded, context, shape.selected, Filter::pixels(range.getValue(context)),
                         Filter::isFixedSize(context, fixedSize.value), 1.0f / base, &decoded);
    // The encoded target is released before the decode pass allocates its own.
    encoded.reset();
    if (decoded)
        return blurred;
    return commonPass(Filter::LogarithmShader, blurred, blurred->width, blurred->height, 1.0f / base);
}

Image BokehFilter::reduce(const Image& image, int32_t factor) {
    // A factor of 0 or less acts as 1. Sizes round up: h = 100 with t = 3 gives 34 rows. The rows
    // are reduced first, then the columns of that result.
    const uint32_t t = static_cast<uint32_t>(std::max(factor, 1));
    const uint32_t w = image->width, h = image->height;
    const int32_t block[4] = {factor, 0, 0, 0};
    auto tall = Filter::makeTarget(w, (h + t - 1) / t);
    Filter::pixelPass(Filter::commonPass(Filter::ReduceYShader), *tall, image.get(),
                      Filter::commonBlock(block, sizeof(block)));
    auto reduced = Filter::makeTarget((w + t - 1) / t, tall->height);
    Filter::pixelPass(Filter::commonPass(Filter::ReduceXShader), *reduced, tall.get(),
                      Filter::commonBlock(block, sizeof(block)));
    return reduced;
}

Image BokehFilter::blur(const Image& image, Render::RenderingObject& context, int32_t shapeIndex,
                        int32_t size, bool fixed, float baseInverse, bool* decoded) {
    if (!image || size <= 0)
        return image;
    size = std::min(size, Filter::MaxImageSide);
    const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
    const int32_t e = 2 * size + 1;
    const int sceneWidth = context.scene ? context.scene->width : w;
    const int sceneHeight = context.scene ? context.scene->height : h;
    // For example, size 39 gives e = 79 and runs directly. Size 100 gives e = 201, factor 201 / 80
    // + 1 = 3 and n = (3 + 201) / 3 = 68 samples, each one reduced pixel apart.
    const bool direct = e < DirectApertureLimit;
    const int32_t factor = e / DirectApertureLimit + 1;
    const int32_t n = direct ? e : (factor + e) / factor;
    // A shape outside the list has no aperture: the picture stays as at range 0.
    auto mask = figures_->createFigureMask(shapeIndex, sceneWidth, sceneHeight, n, n);
    if (!mask)
        return image;
    const std::array<float, MaskBytes / sizeof(float)> weights = maskWeights(*mask);
    // Only the weight array is kept, so the mask picture is dropped before the passes allocate.
    mask.reset();

    // The full canvas places the window; a cut one only loses its far columns and rows.
    const int32_t fullWidth = fixed ? w : w + 2 * size, fullHeight = fixed ? h : h + 2 * size;
    Filter::CanvasSize canvas{static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    if (!fixed)
        canvas = Filter::growCanvas(context, {-size, -size, w + size, h + size}, w, h);

    auto& resource = common();
    BokehConstant block{};
    block.sampleNum = n;
    Image source = image;
    Media::PixelShader* shader = nullptr;
    if (direct) {
        // With a fixed size, e = 11 gives offset −5.5 across and +5.5 down. The signs differ
        // because the window's rows run upwards.
        block.offset[0] = static_cast<float>(w - e - fullWidth) * 0.5f;
        block.offset[1] = static_cast<float>(h + e - fullHeight) * 0.5f;
        shader = fixed ? &resource.clamp : &resource.fade;
    } else {
        source = reduce(image, factor);
        const float fw = static_cast<float>(w), fh = static_cast<float>(h), t = static_cast<float>(factor);
        // On the reduced path the values are texture coordinates of the full picture: step moves
        // factor pixels, and the offsets centre the n-sample window.
        block.ratio[0] = 1.0f / fw;
        block.ratio[1] = 1.0f / fh;
        block.step[0] = t / fw;
        block.step[1] = t / fh;
        block.offset[0] =
            static_cast<float>(w - fullWidth) * 0.5f / fw - static_cast<float>(n - 1) * 0.5f * t / fw;
        block.offset[1] =
            static_cast<float>(h - fullHeight) * 0.5f / fh + static_cast<float>(n + 1) * 0.5f * t / fh;
        // With a fixed size, sampling clamps at the edge; otherwise it reads a border outside the
        // picture, matching the clamp and fade passes.
        Filter::bindSampler(fixed ? Filter::LinearClampSampler : Filter::LinearBorderSampler);
        shader = &resource.sampled;
    }
    Filter::uploadConstants(resource.constants, &block);
    Filter::uploadConstants(resource.mask, weights.data());
    // The order is fixed: offsets at slot 0, mask values at slot 1, bound to whichever stage runs.
    Platform::Gpu::Buffer* constants[] = {resource.constants.buffer.get(), resource.mask.buffer.get()};
    auto output = Filter::makeTarget(canvas.width, canvas.height);
    // Only direct apertures of at most TileSamples across take the compute pass, and only while
    // tiles is on.
    if (direct && tiles && n <= TileSamples) {
        Media::ComputeShader* pass = fixed ? &resource.clampTiles : &resource.fadeTiles;
        if (compiledApertures) {
            // The padded rows are packed into n × n; n = 17 copies 17 values from each stride of
            // 20.
            ApertureMask aperture{n, std::vector<float>(size_t(n) * size_t(n))};
            const size_t stride = (size_t(n) + 3) / 4 * 4;
            for (size_t j = 0; j < size_t(n); ++j)
                std::copy_n(&weights[j * stride], n, &aperture.weights[j * size_t(n)]);
            // A variant is asked for only when the caller can take a decoded result. find returns
            // null once the cache is full, and the general tile pass then runs with the block as
            // first uploaded.
            if (auto* variant = decoded ? resource.apertures.find(aperture, fixed) : nullptr) {
                pass = variant;
                block.weight = apertureWeight(aperture);
                block.baseInverse = baseInverse;
                Filter::uploadConstants(resource.constants, &block);
                *decoded = true;
            }
        }
        // 32 x 8 pixels a group either way.
        Media::Direct3DService::Get().context()->csSetConstantBuffers(0, 2, constants);
        // Groups round up: a canvas 1000 wide needs (1000 + 31) / 32 = 32 groups across.
        Filter::computePass(*pass, *output, *source, nullptr, (canvas.width + ApertureGroupWidth - 1) / ApertureGroupWidth,
                            (canvas.height + ApertureGroupHeight - 1) / ApertureGroupHeight, 1);
        return output;
    }
    // The pixel pass gets the same two blocks bound to the pixel stage, with the fade, clamp or
    // sampled shader chosen above.
    Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 2, constants);
    shader->draw(*output, *source, nullptr);
    return output;
}

} // namespace Effect
