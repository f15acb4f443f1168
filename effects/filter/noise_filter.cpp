/*
 * Four picture filters built on shared passes. Noise multiplies a copy of the picture by a
 * generated pattern, and noise reduction smooths over a window of up to 17 × 17 pixels. Mosaic
 * averages blocks in two reduction passes and spreads them back, and deinterlace runs one pass
 * chosen by its method. Each keeps its shaders in a common resource and fills a small constant
 * block per frame. Each returns a null image as it came; noise and mosaic also return the picture
 * unchanged when their strength or size does nothing.
 */
#include "effects/filter/noise_filter.h"

#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/deinterlace_ps.spv.h"
#include "effects/filter/shaders/mosaic_ps.spv.h"
#include "effects/filter/shaders/noise_ps.spv.h"
#include "effects/filter/shaders/noise_reduction_cs.spv.h"
#include "effects/filter/shaders/noise_reduction_ps.spv.h"
#include "media/noise_texture.h"
#include "media/resource_buffer.h"
#include "media/resource_service.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::FillShader;
using Filter::ReduceXShader;
using Filter::ReduceYShader;
using Filter::ScaleBlend;
using Filter::TintBlend;
using Filter::ScaleColorBlend;
using Filter::LinearWrapSampler;

// The noise reduction's compute pass: its range, pixels a thread and threads a group (the shader's
// RUN, REACH and numthreads).
constexpr int32_t ReductionRunRange = 2;
// The dispatch counts below are worked out from these and must match the shader.
constexpr uint64_t ReductionRun = 8;
constexpr uint64_t ReductionGroup[2] = {8, 4};

// Twelve 4-byte fields (3 + 1 + 2 + 2 + 4) give 48 bytes, which is the size the assert checks and
// the size of the constant buffer.
struct NoiseConstant {
    float step[3];
    int32_t type;
    float offset[2];
    float cycle[2];
    float accelerate, level, limit, limitRatio;
};
static_assert(sizeof(NoiseConstant) == 48);

void initFilter(EffectBase& effect) {
    effect.category = Filter::ProcessingCategory;
    effect.filterObject = 1;
}

} // namespace

// ---- ノイズ ----------------------------------------------------------------------------------------

NoiseFilterResource::NoiseFilterResource() {
    noise.loadFromMemory(Shader::Code::noise_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(NoiseConstant));
}

std::shared_ptr<SelectSharedList> NoiseFilter::blendModeList() {
    // The indices are what blendMode.selected holds; 1 selects brightness.
    static const auto list = SelectSharedList::fromChoices({{0, L"アルファ値と乗算"}, {1, L"明るさと乗算"}});
    return list;
}

std::shared_ptr<SelectSharedList> NoiseFilter::typeList() {
    static const auto list = SelectSharedList::fromChoices(
        {{0, L"Type1"}, {1, L"Type2"}, {2, L"Type3"}, {3, L"Type4"}, {4, L"Type5"}, {5, L"Type6"}});
    return list;
}

NoiseFilter::NoiseFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    initFilter(*this);
}

std::shared_ptr<EffectBase> NoiseFilter::create() {
    return makeEffect<NoiseFilter>();
}

// Mixes the seed by shifts, xors and adds into one 64-bit value and steps it twice through
// Media::Noise::step. Each result is scaled into an offset from 0 to 256, so the seed fixes where
// the pattern is read.
std::pair<float, float> NoiseFilter::seedOffsets(int32_t seedValue) {
    // Going through int64_t sign-extends negative seeds to 64 bits.
    const auto s = static_cast<uint64_t>(static_cast<int64_t>(seedValue));
    const uint64_t a = s * 135829u;
    uint64_t c = (a << 17) ^ a ^ 0x137bd137bd137bd1ull;
    c += s;
    const uint64_t b = (c >> 19) ^ c ^ 0x37bd137bd137bd13ull;
    c = (b << 41) ^ b ^ 0x7bd137bd137bd137ull;
    c += s;
    const uint64_t r = (c >> 47) ^ c ^ 0xbd137bd137bd137bull;
    const uint64_t r1 = Media::Noise::step(r), r2 = Media::Noise::step(r1);
    auto offset = [](uint64_t v) {
        // The remainder modulo 2^32 + 1 runs 0 … 2^32; scaled by 1/2^32, it gives 0 … 1, then 0 …
        // 256.
        return static_cast<float>(v % 4294967297ull) * (1.0f / 4294967296.0f) * 256.0f;
    };
    return {offset(r1), offset(r2)};
}

Image NoiseFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const float level = Filter::percent(strength.getValue(context));
    if (!(level > 0))
        return image;
    const float limit = Filter::percent(threshold.getValue(context));
    const bool brightness = blendMode.selected == 1;
    // The picture handed in may be shared: the mask multiplies a copy.
    if (level >= 2 || limit >= 1) {
        // The mask is 0 everywhere.
        if (!brightness)
            return Filter::makeImage(image->width, image->height);
        Image output = Filter::copyImage(image);
        const float black[4] = {0, 0, 0, 1};
        Filter::pixelPass(Filter::commonPass(FillShader), *output, nullptr,
                          Filter::commonBlock(black, sizeof(black)), Filter::blendState(TintBlend));
        return output;
    }
    // Seconds into the object; the speeds are scaled by 30 per second below.
    const auto t = static_cast<float>(Filter::objectSeconds(context));
    const auto [seedX, seedY] = seedOffsets(seed.value);
    NoiseConstant block{};
    block.step[0] = 7.0f / 256, block.step[1] = 17.0f / 256, block.step[2] = 31.0f / 256;
    block.type = type.selected;
    block.cycle[0] = static_cast<float>(cycleX.getValue(context));
    block.cycle[1] = static_cast<float>(cycleY.getValue(context));
    // Subtracting half the picture times the cycle centres the pattern. Width 640, cycle 2, speed
    // 10 and t 2 give 600 + seedX − 640.
    block.offset[0] = static_cast<float>(speedX.getValue(context)) * t * 30 + seedX -
                      static_cast<float>(image->width) * block.cycle[0] * 0.5f;
    block.offset[1] = static_cast<float>(speedY.getValue(context)) * t * 30 + seedY -
                      static_cast<float>(image->height) * block.cycle[1] * 0.5f;
    block.accelerate = static_cast<float>(changeSpeed.getValue(context)) * 3 * t;
    block.level = level;
    block.limit = limit;
    // limit is below 1 here, because limit ≥ 1 returned above: 0.25 gives 1/0.75 ≈ 1.33.
    block.limitRatio = 1.0f / (1.0f - limit);
    auto& resource = common();
    Filter::uploadConstants(resource.constants, &block);
    auto& service = Resource::ResourceService::Get();
    Media::ResourceBuffer* table =
        block.type == 3 ? service.randomBuffer.createResource() : service.noiseBuffer.createResource();
    // Wrapping sampler, so offsets past the table's edge read around it.
    Filter::bindSampler(LinearWrapSampler);
    Image output = Filter::copyImage(image);
    Filter::pixelPass(resource.noise, *output, table, resource.constants.buffer.get(),
                      Filter::blendState(brightness ? ScaleColorBlend : ScaleBlend));
    return output;
}

// ---- ノイズ除去 ------------------------------------------------------------------------------------

NoiseReductionFilterResource::NoiseReductionFilterResource() {
    reduce.loadFromMemory(Shader::Code::noise_reduction_ps);
    reduceRuns.loadFromMemory(Shader::Code::noise_reduction_cs);
}

NoiseReductionFilter::NoiseReductionFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    initFilter(*this);
}

std::shared_ptr<EffectBase> NoiseReductionFilter::create() {
    return makeEffect<NoiseReductionFilter>();
}

Image NoiseReductionFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // r 2 gives a 5 × 5 window of 25 pixels, and the strength is divided over it.
    const int32_t r = std::clamp(Filter::pixels(range.getValue(context)), 0, 8);
    const auto window = static_cast<float>((2 * r + 1) * (2 * r + 1));
    const struct {
        int32_t range;
        float level, limit;
    } block{r, Filter::percent(strength.getValue(context)) / window,
            static_cast<float>(threshold.getValue(context)) / 512.0f};
    auto* constants = Filter::commonBlock(&block, sizeof(block));
    auto output = Filter::makeTarget(image->width, image->height);
    // The compute path only runs when runs is set and r equals the range the shader was built for.
    // Width 1920 gives 240 runs of 8, in 30 groups of 8; height 1080 gives 270 groups of 4.
    if (runs && r == ReductionRunRange) {
        const uint64_t runCount = (image->width + ReductionRun - 1) / ReductionRun;
        Filter::computePass(common().reduceRuns, *output, *image, constants,
                            static_cast<uint32_t>((runCount + ReductionGroup[0] - 1) / ReductionGroup[0]),
                            static_cast<uint32_t>((image->height + ReductionGroup[1] - 1) / ReductionGroup[1]), 1);
        return output;
    }
    // Every other case uses the per-pixel pass.
    Filter::pixelPass(common().reduce, *output, image.get(), constants);
    return output;
}

// ---- モザイク --------------------------------------------------------------------------------------

MosaicFilterResource::MosaicFilterResource() {
    spread.loadFromMemory(Shader::Code::mosaic_ps);
}

MosaicFilter::MosaicFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    initFilter(*this);
}

std::shared_ptr<EffectBase> MosaicFilter::create() {
    return makeEffect<MosaicFilter>();
}

Image MosaicFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const int32_t a = Filter::pixels(size.getValue(context));
    // A block below 2 pixels would leave the picture as it is.
    if (a < 2)
        return image;
    const uint32_t w = image->width, h = image->height, block = static_cast<uint32_t>(a);
    // Centres the block grid: w 100 and a 16 give 100 % 32 = 4, so ox is 2.
    const auto ox = static_cast<int32_t>((w % (2 * block)) / 2),
               oy = static_cast<int32_t>((h % (2 * block)) / 2);
    // Two extra blocks cover the partial blocks at both edges: 100/16 + 2 = 8 columns.
    const uint32_t columns = w / block + 2, rows = h / block + 2;

    // The first pass shrinks the height to one row per block, starting one block above the picture
    // at oy − a; the second pass does the same across.
    const int32_t down[4] = {a, oy - a, 0, 0};
    auto tall = Filter::makeImage(w, rows);
    Filter::pixelPass(Filter::commonPass(ReduceYShader), *tall, image.get(),
                      Filter::commonBlock(down, sizeof(down)));
    const int32_t across[4] = {a, ox - a, 0, 0};
    auto blocks = Filter::makeImage(columns, rows);
    Filter::pixelPass(Filter::commonPass(ReduceXShader), *blocks, tall.get(),
                      Filter::commonBlock(across, sizeof(across)));
    // Released before the third pass, which needs only the blocks.
    tall.reset();

    const float spreadBlock[4] = {static_cast<float>(a - ox), static_cast<float>(a - oy),
                                  static_cast<float>(a), 0};
    auto output = Filter::makeImage(w, h);
    Filter::pixelPass(common().spread, *output, blocks.get(),
                      Filter::commonBlock(spreadBlock, sizeof(spreadBlock)));
    return output;
}

// ---- インターレース解除 ----------------------------------------------------------------------------

DeinterlaceFilterResource::DeinterlaceFilterResource() {
    deinterlace.loadFromMemory(Shader::Code::deinterlace_ps);
}

std::shared_ptr<SelectSharedList> DeinterlaceFilter::methodList() {
    static const auto list = SelectSharedList::fromChoices({{0, L"奇数"}, {1, L"偶数"}, {2, L"二重化"}});
    return list;
}

DeinterlaceFilter::DeinterlaceFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    initFilter(*this);
}

std::shared_ptr<EffectBase> DeinterlaceFilter::create() {
    return makeEffect<DeinterlaceFilter>();
}

Image DeinterlaceFilter::filterVideo(Render::RenderingObject&, const Image& image) {
    if (!image)
        return image;
    // From methodList: 0 odd, 1 even, 2 doubling.
    const int32_t block[4] = {method.selected, 0, 0, 0};
    auto* constants = Filter::commonBlock(block, sizeof(block));
    auto output = Filter::makeImage(image->width, image->height);
    Filter::pixelPass(common().deinterlace, *output, image.get(), constants);
    return output;
}

} // namespace Effect
