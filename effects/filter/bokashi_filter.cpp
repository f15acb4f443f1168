/*
 * Implements the box blur (ぼかし) and the border blur (境界ぼかし) video filters, plus the exponent
 * encode and decode passes around a blur. BokashiFilter splits the blur size into per-axis extents
 * by the aspect, then splits each extent into two box radii that differ by at most one and are run
 * back to back. Small radii go through full-screen pixel passes. Large ones go through a compute
 * running-sum pass that writes its rows transposed, so calling it a second time covers the other
 * axis. When both extents are large and the picture has processor-side rows, the same sums are
 * walked on the processor instead, but only for variant and radius pairs whose GPU result a cached
 * one-time probe matched bit for bit under one rounding. Walks of the next frame's rows are posted
 * ahead and held in ahead_ until the next execute takes them.
 */
#include "effects/filter/bokashi_filter.h"

#include "effect/effect_block.h"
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
#include "media/row_workers.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// The class's constant block of every box pass.
struct BoxConstant {
    // width and height are the target's size in pixels and range is the box radius; divide is 1 /
    // (2 * range + 1), the weight of each tap, e.g. 1/7 for radius 3.
    int32_t width;
    int32_t height;
    int32_t range;
    float divide;
};
// Sixteen bytes, the size the constants buffer is created with in the resource constructor.
static_assert(sizeof(BoxConstant) == 16);

// The block of the running-sum pass.
struct SumConstant {
    int32_t lines;
    int32_t length;
    // between is the side after the first box and length the side after the second; both equal the
    // input side except for Grow, where each box adds twice its radius.
    int32_t between;
    int32_t first;
    int32_t second;
    float divide;
    // A non-zero transposed makes a row pass write each line as a column of its output; segment is
    // how many output pixels one thread walks along its line.
    int32_t transposed;
    int32_t segment;
};
static_assert(sizeof(SumConstant) == 32);

// Threads of a running-sum group: one line each.
constexpr uint32_t SumGroupLines = 8;

// A side grown by a box of radius at both ends, capped at Filter::MaxImageSide, e.g. 1920 with
// radius 10 gives 1940. The sum is taken in 64 bits so it cannot wrap before the cap.
uint32_t grownSide(uint32_t side, int32_t radius) {
    return static_cast<uint32_t>(
        std::min<int64_t>(static_cast<int64_t>(side) + 2 * static_cast<int64_t>(radius), Filter::MaxImageSide));
}

// An axis's running sums as the pass is given them: the first box's output along the line, the
// output, the walk length and the divide.
Media::BoxSumRows::Axis sumAxis(uint32_t side, int32_t first, int32_t second, int32_t variant, int32_t sumSegment) {
    Media::BoxSumRows::Axis a;
    a.variant = variant;
    a.first = first;
    a.second = second;
    // Every variant but Grow keeps the side unchanged through both boxes.
    uint32_t between = side, length = side;
    if (variant == BokashiFilter::Grow) {
        // Grow example: side 1920 with first 6 and second 5 gives between 1932 and length 1942.
        between = grownSide(side, first);
        length = grownSide(between, second);
    }
    // A walk starts by summing both windows (about 2 (first + second) loads more than the pixels'
    // four each): walks of at least 8 (first + second) pixels keep that under an eighth.
    const uint32_t segment = std::max<uint32_t>(
        static_cast<uint32_t>(std::clamp<int64_t>(sumSegment, 1, std::max<int64_t>(length, 1))),
        static_cast<uint32_t>(std::min<int64_t>(8 * (int64_t(first) + second), length)));
    // Segment example: sumSegment 64 with first 6, second 5 and length 1942 stays 64 after the
    // clamp, then the floor of 8 * 11 = 88 wins, so each thread walks 88 pixels.
    a.size = static_cast<int32_t>(side);
    a.between = static_cast<int32_t>(between);
    a.length = static_cast<int32_t>(length);
    a.segment = static_cast<int32_t>(segment);
    // One weight covers both boxes together, e.g. radii 6 and 5 give 1 / (13 * 11) = 1/143; it is
    // computed in double before narrowing.
    a.divide = static_cast<float>(1.0 / (static_cast<double>(2 * first + 1) * (2 * second + 1)));
    return a;
}

// The helpers plus the calling thread, handed to every processor walk.
unsigned processorThreads() { return Media::RowWorkers::shared().helpers() + 1; }

// One common full-screen pass with a float constant, into a new picture of the same size.
Image commonFloatPass(const Image& image, size_t shader, float value) {
    auto& shaders = Resource::ShaderLists::current().shaders;
    // The whole small block is zeroed first so the bytes past the float carry nothing over from an
    // earlier pass.
    std::memset(Filter::commonConstants(), 0, sizeof(Shader::SmallConstant));
    std::memcpy(Filter::commonConstants(), &value, sizeof(value));
    auto* constants = Filter::uploadCommonConstants();
    // A new picture of the input's size, so image itself is left as it is.
    auto target = Filter::makeTarget(image->width, image->height);
    Filter::pixelPass(shaders.pixelShaders[shader], *target, image.get(), constants);
    return target;
}

} // namespace

// encodeExponent hands base to the exponent shader and decodeExponent hands 1 / base to the
// logarithm shader; filterVideo calls both with the same base around the blur.
Image encodeExponent(const Image& image, float base) { return commonFloatPass(image, Filter::ExponentShader, base); }

Image decodeExponent(const Image& image, float base) { return commonFloatPass(image, Filter::LogarithmShader, 1.0f / base); }

// ---- ぼかし ----------------------------------------------------------------------------------------

BokashiFilterResource::BokashiFilterResource() {
    // Both tables follow the index variant * 2 + (vertical ? 1 : 0) that axisPass and sumPass use:
    // grow, fade and clamp, each as x then y.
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
    // Each buffer is sized to the block later uploaded into it.
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(BoxConstant));
    Media::ConstantBufferCommon::create(sumConstants.buffer, nullptr, sizeof(SumConstant));
}

BokashiFilter::BokashiFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) {
    category = Filter::BlurCategory;
    filterObject = 1;
}

std::shared_ptr<EffectBase> BokashiFilter::create() { return makeEffect<BokashiFilter>(); }

// Both sides start at size. A positive aspect shortens the vertical extent and a negative one the
// horizontal, floored at zero. E.g. size 20 with aspect 0.5 gives horizontal 20 and vertical 10;
// aspect -0.25 gives horizontal 15 and vertical 20; aspect 1 or more gives vertical 0.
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
    // Radius 0 returns the input itself, not a copy.
    if (radius == 0)
        return image;
    // width and height come from the caller: axisPass passes a grown side for Grow and the input's
    // size otherwise.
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
    // With nothing to sum on either box, the input itself comes back.
    if (first <= 0 && second <= 0)
        return image;
    // Only a row pass can transpose; a column pass always writes in the input's orientation.
    transposed = transposed && !vertical;
    const uint32_t side = vertical ? image->height : image->width;
    const Media::BoxSumRows::Axis axis = sumAxis(side, first, second, variant, sumSegment);
    const auto between = static_cast<uint32_t>(axis.between), length = static_cast<uint32_t>(axis.length);
    const uint32_t lines = vertical ? image->width : image->height;
    const auto segment = static_cast<uint32_t>(axis.segment);
    // Column pass: image->width by length. Transposed row pass: lines by length, so each input row
    // becomes a column. Plain row pass: length by image->height.
    auto target = vertical     ? Filter::makeTarget(image->width, length)
                  : transposed ? Filter::makeTarget(lines, length)
                               : Filter::makeTarget(length, image->height);
    const SumConstant block{static_cast<int32_t>(lines),
                            static_cast<int32_t>(length),
                            static_cast<int32_t>(between),
                            first,
                            second,
                            axis.divide,
                            transposed ? 1 : 0,
                            static_cast<int32_t>(segment)};
    CommonResource& resource = common();
    Filter::uploadConstants(resource.sumConstants, &block);
    const size_t shader = static_cast<size_t>(variant) * 2 + (vertical ? 1 : 0);
    // Groups of SumGroupLines lines across and one group row per segment along, e.g. 1080 lines
    // and length 1942 with segment 88 dispatch 135 by 23 groups.
    Filter::computePass(resource.computeShaders[shader], *target, *image, resource.sumConstants.buffer.get(),
                        (lines + SumGroupLines - 1) / SumGroupLines, (length + segment - 1) / segment, 1);
    return target;
}

namespace {

// Probe results keyed by (variant, wider), shared by every instance, guarded by the mutex.
struct ProbeState {
    std::mutex mutex;
    // An empty optional is cached too, so a pair the processor could not match is not probed again
    // until forgetProbes.
    std::map<std::pair<int32_t, int32_t>, std::optional<Media::BoxSumRows::Rounding>> found;
    // When set, each probe flips one bit of its processor result before comparing, so no rounding
    // can match.
    bool fault = false;
};

ProbeState& probes() {
    static ProbeState state;
    return state;
}

// A half near v (its mantissa cut; under the smallest normal half, a subnormal one).
uint16_t probeHalf(float v) {
    // Truncating conversion: the float's exponent is rebiased by 127 - 15 = 112 and its mantissa
    // cut to the top 10 bits, e.g. 1.0f becomes 0x3C00. The caller keeps values within half range;
    // the probe's stay between about -0.1 and 1.1.
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    const auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const float magnitude = std::fabs(v);
    if (magnitude < 6.103515625e-05f)
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(magnitude * 16777216.0f));
    return static_cast<uint16_t>(sign | ((((bits >> 23) & 0xffu) - 112) << 10) | ((bits >> 13) & 0x3ffu));
}

// Half-float rows of a premultiplied picture for the probe: transparent and opaque bands, soft alpha,
// colours a little out of range either way (a movie frame's conversion gives such), and both zeros.
void fillProbe(uint8_t* rows, uint32_t pitch, uint32_t width, uint32_t height) {
    uint32_t seed = 0x2545f491u;
    // A linear congruential generator from a fixed seed, so every probe fills the same picture;
    // next returns the top 24 bits scaled into [0, 1).
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (uint32_t y = 0; y < height; ++y) {
        auto* p = reinterpret_cast<uint16_t*>(rows + size_t(y) * pitch);
        for (uint32_t x = 0; x < width; ++x) {
            float alpha = next();
            // Transparent columns (9 wide every 97) and rows (5 tall every 61) take precedence
            // over opaque columns (7 wide every 53).
            if (x % 97 < 9 || y % 61 < 5)
                alpha = 0;
            else if (x % 53 < 7)
                alpha = 1;
            float v[4];
            for (int c = 0; c < 3; ++c)
                v[c] = (next() * 1.2f - 0.1f) * alpha;
            v[3] = alpha;
            for (int c = 0; c < 4; ++c)
                p[size_t(x) * 4 + c] = probeHalf(v[c]);
            if ((x + y) % 89 == 0)
                p[size_t(x) * 4] = 0x8000;  // -0
        }
    }
}

} // namespace

// A reference into the shared probe state, so callers set or clear the flag directly.
bool& BokashiFilter::probeFault() { return probes().fault; }

// Clears the cache, so the next processorSums call for each key probes again.
void BokashiFilter::forgetProbes() {
    std::lock_guard lock(probes().mutex);
    probes().found.clear();
}

// Tells whether the processor walks reproduce the GPU sum passes for this variant with a first
// radius wider by `wider`, and under which rounding. The lock is held through the whole probe, so
// concurrent callers for a missing key wait and the probe runs once.
std::optional<Media::BoxSumRows::Rounding> BokashiFilter::processorSums(int32_t variant, int32_t wider) {
    using Media::BoxSumRows;
    ProbeState& state = probes();
    std::lock_guard lock(state.mutex);
    const auto key = std::make_pair(variant, wider);
    if (auto it = state.found.find(key); it != state.found.end())
        return it->second;
    std::optional<BoxSumRows::Rounding> result;
    // Two and three walks a line along x, two along y; both axes the same tent.
    constexpr uint32_t width = 600, height = 300;
    // second is fixed at 5, so first is 5 or 6 for the wider values processorBlur asks for.
    const int32_t second = 5, first = second + wider;
    const uint64_t pixelBytes = 8;
    Media::CpuAccessBuffer source(width, height, Platform::Gpu::Dxgi::R16G16B16A16_FLOAT);
    Platform::Gpu::Texture2D& rows = source.texture();
    fillProbe(rows.stagingData(), rows.rowPitch(), width, height);
    auto picture = Filter::makeTarget(width, height);
    // The same half rows go into a GPU picture, so both sides start from identical values.
    Media::Direct3DService::Get().context()->updateSubresource(*picture->texture, rows.stagingData(), rows.rowPitch());
    // Built with the same sumAxis and sumSegment the GPU passes get.
    const BoxSumRows::Axis ax = sumAxis(width, first, second, variant, sumSegment);
    const BoxSumRows::Axis ay = sumAxis(height, first, second, variant, sumSegment);
    // The passes as execute runs them: rows into a transposed target, twice.
    Image across = sumPass(picture, false, first, second, variant, true);
    // Feeding the transposed result back in sums the other axis and transposes back, so both holds
    // lx by ly pixels in the picture's orientation, like out.
    Image both = sumPass(across, false, first, second, variant, true);
    auto read = [](const Image& image) {
        std::vector<uint16_t> halves(size_t(image->width) * image->height * 4);
        Media::Direct3DService::Get().context()->readTexture(*image->texture, halves.data(), image->width * 8);
        return halves;
    };
    const std::vector<uint16_t> passAcross = read(across), passBoth = read(both);
    const auto lx = static_cast<uint32_t>(ax.length), ly = static_cast<uint32_t>(ay.length);
    std::vector<uint16_t> middle(size_t(lx) * height * 4), out(size_t(lx) * ly * 4);
    // Tried in this order; the first rounding whose result equals the GPU's bit for bit is cached,
    // and if both fail the result stays empty.
    for (const auto rounding : {BoxSumRows::Rounding::TowardZero, BoxSumRows::Rounding::NearestEven}) {
        if (!BoxSumRows::walk(ax, false, rows.stagingData(), rows.rowPitch(), height,
                              reinterpret_cast<uint8_t*>(middle.data()), static_cast<uint32_t>(lx * pixelBytes), rounding,
                              processorThreads()) ||
            !BoxSumRows::walk(ay, true, reinterpret_cast<const uint8_t*>(middle.data()),
                              static_cast<uint32_t>(lx * pixelBytes), lx, reinterpret_cast<uint8_t*>(out.data()),
                              static_cast<uint32_t>(lx * pixelBytes), rounding, processorThreads()))
            break;
        if (state.fault)
            out[out.size() / 2] ^= 1;
        // The final result must match, and then the row-pass intermediate must match too.
        bool same = passBoth == out;
        // The pass's first result is transposed: its row x holds the picture's column x.
        for (uint32_t y = 0; same && y < height; ++y)
            for (uint32_t x = 0; same && x < lx; ++x)
                same = std::memcmp(&middle[(size_t(y) * lx + x) * 4], &passAcross[(size_t(x) * height + y) * 4], 8) == 0;
        if (same) {
            result = rounding;
            break;
        }
    }
    state.found.emplace(key, result);
    return result;
}

namespace {

// The inputs of both walks besides the rows: the axes and the rounding.
std::vector<uint8_t> walkParameters(const Media::BoxSumRows::Axis& ax, const Media::BoxSumRows::Axis& ay,
                                    Media::BoxSumRows::Rounding rounding) {
    // The axes are copied as raw bytes, so padding would put unset bytes into the key.
    static_assert(sizeof(Media::BoxSumRows::Axis) == 8 * 4, "an axis without padding");
    // These bytes are the key a prepared step is matched by: any change to either axis or to the
    // rounding keeps a step posted with other values from being taken.
    const auto order = static_cast<int32_t>(rounding);
    std::vector<uint8_t> bytes(2 * sizeof(ax) + sizeof(order));
    std::memcpy(bytes.data(), &ax, sizeof(ax));
    std::memcpy(bytes.data() + sizeof(ax), &ay, sizeof(ay));
    std::memcpy(bytes.data() + 2 * sizeof(ax), &order, sizeof(order));
    return bytes;
}

// Both walks from `rows` (height lines of the first axis) through `middle` into `out`.
bool walkBoth(const Media::BoxSumRows::Axis& ax, const Media::BoxSumRows::Axis& ay, Media::BoxSumRows::Rounding rounding,
              Platform::Gpu::Texture2D& rows, uint32_t height, Platform::Gpu::Texture2D& middle,
              Platform::Gpu::Texture2D& out) {
    using Media::BoxSumRows;
    // The row walk reads height lines of the source; the column walk then reads ax.length columns
    // of middle. && stops at the first failure.
    return BoxSumRows::walk(ax, false, rows.stagingData(), rows.rowPitch(), height, middle.stagingData(),
                            middle.rowPitch(), rounding, processorThreads()) &&
           BoxSumRows::walk(ay, true, middle.stagingData(), middle.rowPitch(), static_cast<uint32_t>(ax.length),
                            out.stagingData(), out.rowPitch(), rounding, processorThreads());
}

} // namespace

Image BokashiFilter::processorBlur(const Image& image, int32_t h1, int32_t h2, int32_t v1, int32_t v2, int32_t variant,
                                   const std::shared_ptr<Media::RowsAhead::Step>& prepared) {
    using Media::BoxSumRows;
    // Only when onProcessor is set and the image carries processor-side rows; otherwise the caller
    // falls back to the GPU sums.
    Platform::Gpu::Texture2D* rows = onProcessor ? image->processorRows() : nullptr;
    // The radii must be split as execute splits them, the first equal to the second or one more
    // and the second at least 1: the only pairs processorSums probes.
    if (!rows || h2 < 1 || v2 < 1 || h1 - h2 < 0 || h1 - h2 > 1 || v1 - v2 < 0 || v1 - v2 > 1)
        return nullptr;
    const auto across = processorSums(variant, h1 - h2);
    const auto down = processorSums(variant, v1 - v2);
    // Both axes must match under one and the same rounding, since a single rounding is passed to
    // both walks.
    if (!across || !down || *across != *down)
        return nullptr;
    const BoxSumRows::Axis ax = sumAxis(image->width, h1, h2, variant, sumSegment);
    const BoxSumRows::Axis ay = sumAxis(image->height, v1, v2, variant, sumSegment);
    const auto lx = static_cast<uint32_t>(ax.length), ly = static_cast<uint32_t>(ay.length);
    const std::vector<uint8_t> parameters = walkParameters(ax, ay, *across);
    std::shared_ptr<Platform::Gpu::Texture2D> result;
    // A step posted on the previous frame is used only if its rows and every walk parameter match;
    // otherwise the walks run now.
    if (prepared && prepared->key().matches(rows, parameters))
        result = prepared->take();
    if (!result) {
        // The first axis's result stays on the processor for the second: only the last is uploaded.
        Media::CpuAccessBuffer middle(lx, image->height, Platform::Gpu::Dxgi::R16G16B16A16_FLOAT);
        Media::CpuAccessBuffer out(lx, ly, Platform::Gpu::Dxgi::R16G16B16A16_FLOAT);
        if (!walkBoth(ax, ay, *across, *rows, image->height, middle.texture(), out.texture()))
            return nullptr;
        result = out.shared();
    }
    // lx by ly: the grown size for Grow, the input's size otherwise.
    auto target = Filter::makeTarget(lx, ly);
    // Uploaded only where the texture itself is used: the copy into the frame takes the kept rows.
    Media::Direct3DService::Get().context()->updateSubresourceLater(*target->texture, result);
    target->keepRows(std::move(result));
    // The same walks of the rows the next frame's step makes, ahead, with those rows' own sizes.
    if (const std::shared_ptr<Media::RowsAhead::Step>& next = image->rowsAhead(); next && next->rows()) {
        const Platform::Gpu::TextureDesc& desc = next->rows()->desc();
        const BoxSumRows::Axis nx = sumAxis(desc.width, h1, h2, variant, sumSegment);
        const BoxSumRows::Axis ny = sumAxis(desc.height, v1, v2, variant, sumSegment);
        const auto nlx = static_cast<uint32_t>(nx.length), nly = static_cast<uint32_t>(ny.length);
        Media::CpuAccessBuffer middle(nlx, desc.height, Platform::Gpu::Dxgi::R16G16B16A16_FLOAT);
        Media::CpuAccessBuffer out(nlx, nly, Platform::Gpu::Dxgi::R16G16B16A16_FLOAT);
        Platform::Gpu::Texture2D* source = next->rows().get();
        Platform::Gpu::Texture2D* o = &out.texture();
        // The step holds its source rows (its key), the middle rows (here) and its result.
        ahead_ = Media::RowsAhead::post(
            {next->rows(), walkParameters(nx, ny, *across)}, out.shared(),
            [nx, ny, rounding = *across, source, height = desc.height, middle = middle.shared(), o] {
                return walkBoth(nx, ny, rounding, *source, height, *middle, *o);
            },
            next);
        target->setRowsAhead(ahead_);
    }
    return target;
}

Image BokashiFilter::axisPass(const Image& image, bool vertical, int32_t radius, int32_t variant) {
    // A radius of 0 or less returns the input itself.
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
    // Long sums go to one compute pass covering both boxes. Below computeFrom there are two pixel
    // passes, and the second returns at once when its radius is 0.
    if (first + second >= computeFrom)
        return sumPass(image, vertical, first, second, variant);
    return axisPass(axisPass(image, vertical, first, variant), vertical, second, variant);
}

Image BokashiFilter::execute(const Image& image, int32_t size, float aspect, int32_t variant) {
    // Taken or not, the walks posted for this frame are done with.
    const std::shared_ptr<Media::RowsAhead::Step> prepared = std::exchange(ahead_, nullptr);
    // Nothing to blur: the input itself comes back, and the step taken above is dropped.
    if (!image || size <= 0)
        return image;
    const Extents e = extents(size, aspect);
    // Each extent splits into two box radii that add up to it, the first larger on odd extents:
    // e.g. vertical 11 gives v1 6 and v2 5, and vertical 1 gives 1 and 0.
    const int32_t v1 = e.vertical - e.vertical / 2, v2 = e.vertical / 2;
    const int32_t h1 = e.horizontal - e.horizontal / 2, h2 = e.horizontal / 2;
    // Small on both axes: four pixel passes alternating axes, each a no-op where its radius is 0.
    if (e.vertical < computeFrom && e.horizontal < computeFrom) {
        Image current = axisPass(image, true, v1, variant);
        current = axisPass(current, false, h1, variant);
        current = axisPass(current, true, v2, variant);
        return axisPass(current, false, h2, variant);
    }
    // The axes are independent: both boxes of one, then both of the other.
    if (e.vertical >= computeFrom && e.horizontal >= computeFrom) {
        // Empty when the processor path does not apply; the GPU sums below are what the probe
        // matched it against.
        if (Image done = processorBlur(image, h1, h2, v1, v2, variant, prepared))
            return done;
        // Row sums into a transposed target, then the same again on that result with the vertical
        // radii: that result's rows are the picture's columns, and the output comes back
        // untransposed.
        return sumPass(sumPass(image, false, h1, h2, variant, true), false, v1, v2, variant, true);
    }
    // One axis is large and the other small, so axisBlur chooses the path for each axis.
    return axisBlur(axisBlur(image, true, v1, v2, variant), false, h1, h2, variant);
}

Image BokashiFilter::executeSingle(const Image& image, int32_t radius, int32_t variant) {
    if (!image || radius <= 0)
        return image;
    // One radius on both axes with the second box empty, so divide becomes 1 / (2 * radius + 1),
    // e.g. 1/21 for radius 10.
    if (radius >= computeFrom)
        return sumPass(sumPass(image, false, radius, 0, variant, true), false, radius, 0, variant, true);
    // Below computeFrom, axisBlur always takes two pixel passes, the second returning at once for
    // radius 0.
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
    // Either size above zero is enough to run.
    if (size <= 0 && strength <= 0)
        return image;
    if (variant == Grow && size > 0) {
        // Even growth keeps the picture centred; past the limit the far edge is cut, which the
        // centre shift makes up for.
        const Extents e = extents(size, ratio);
        const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
        // The rectangle is relative to the picture with the extents on each side, e.g. 100 by 50
        // with extents 20 and 10 asks for (-20, -10) to (120, 60).
        Filter::growCanvas(context, {-e.horizontal, -e.vertical, w + e.horizontal, h + e.vertical}, w, h);
    }
    if (strength <= 0)
        return execute(image, size, ratio, variant);
    // Exponentially encoded colour: bright pixels weigh more, a higher strength spreads them further.
    const float base = 1.0f + 0.15f * static_cast<float>(strength);
    Image encoded = encodeExponent(image, base);
    Image blurred = execute(encoded, size, ratio, variant);
    // Drops this reference before the decode allocates its target; when execute returned encoded
    // unchanged (size 0), blurred still holds it.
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

std::shared_ptr<EffectBase> BorderBlurFilter::create() { return makeEffect<BorderBlurFilter>(); }

Image BorderBlurFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // Negative sizes count as 0, which makes both ranges 0 and both weights 1.
    const int32_t size = std::max(0, Filter::pixels(range.getValue(context)));
    const auto e = BokashiFilter::extents(size, Filter::percent(aspect.getValue(context)));
    // Two ints then two floats, 16 bytes, copied straight into the shared small constant block.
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
    // Without alpha blur, one edge pass writes the output directly.
    if (!blurAlpha.value) {
        Filter::pixelPass(resource.edgeFade, *output, image.get(), constants);
        return output;
    }
    // Alpha is blurred vertically into output, then horizontally from output into shape; the
    // composite then overwrites output from image and shape, so this order cannot change.
    Filter::pixelPass(resource.alphaVertical, *output, image.get(), constants);
    auto shape = Filter::makeTarget(image->width, image->height);
    Filter::pixelPass(resource.alphaHorizontal, *shape, output.get(), constants);
    resource.composite.draw(*output, *image, *shape, nullptr);
    return output;
}

} // namespace Effect
