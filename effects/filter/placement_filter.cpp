/*
 * Implements four placement filters. "オブジェクト分割" cuts the picture into a grid, and "画像ループ" can hand
 * out repeated tiles; both draw each piece through drawPiece, which runs the rest of the chain and
 * the output on a moved copy of the context, and both return no picture. Before the loop, each
 * scales the context's num and index so that pieces get consecutive indexes, and pieceAllowed caps
 * their count. "リサイズ" resamples with the shared sample or resize shader. "振動" derives a repeatable
 * offset from a hashed object key and the period number, and adds it to the context's position.
 */
#include "effects/filter/placement_filter.h"

#include "core/log.h"
#include "edit/scene.h"
#include "effect/effect_block.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/image_loop_ps.spv.h"
#include "media/direct3d_service.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <atomic>
#include <cmath>
#include <cstring>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::Pi;
using Filter::SampleShader;
using Filter::ResizeShader;
using Filter::LinearClampSampler;
using Filter::LinearWrapSampler;
using Filter::PointClampSampler;

using Filter::bindSampler;

// Whether the piece with the context's index is still drawn; the first refusal is logged.
bool pieceAllowed(const Render::RenderingObject& context, const char* place) {
    // Nested divisions and loops multiply the index, so it counts pieces over every level; the
    // limit therefore covers the whole nesting.
    if (context.index < Filter::MaxPieces)
        return true;
    // Static and atomic: exchange returns the old value, so only the first caller that flips it
    // logs, however many threads are refused.
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        System::Log::warn(place, "more than %d pieces in one object; the rest are not drawn",
                          Filter::MaxPieces);
    return false;
}

// The piece's own object: the rest of the chain after `after` and the output, on a copy of the
// context placed at (dx, dy) from the object.
void drawPiece(Render::RenderingObject& context, const EffectBase* after, Image piece, float dx, float dy) {
    // The move is made on a copy so the parent context keeps its position for the next piece; the
    // original goes along as parent.
    Render::RenderingObject copy = context;
    copy.ox() += dx;
    copy.oy() += dy;
    Image result = copy.filterVideoWithParent(std::move(piece), after, &context);
    copy.outputVideo(result);
}

} // namespace

// ---- "オブジェクト分割" ----

ObjectDivide::ObjectDivide() : EffectBase(Name, KindFilter, MediaVideo) { category = L"配置"; }

std::shared_ptr<EffectBase> ObjectDivide::create() { return makeEffect<ObjectDivide>(); }

Image ObjectDivide::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // Clamped to at least 1 so the cell edges below never divide by zero.
    const int32_t nx = std::max(1, Filter::pixels(columns.getValue(context)));
    const int32_t ny = std::max(1, Filter::pixels(rows.getValue(context)));
    const int64_t W = image->width, H = image->height;
    // Object i's pieces take indexes i·n .. i·n+n−1 with n = nx·ny; for example, with nx = ny = 2,
    // index 1 becomes 4 .. 7.
    context.num *= nx * ny;
    context.index *= nx * ny;
    for (int32_t j = 0; j < ny; ++j) {
        // Floor-divided edges leave no gaps and make sizes differ by at most one pixel; with H =
        // 10 and ny = 3 the edges are 0, 3, 6, 10.
        const int64_t y0 = j * H / ny, y1 = (j + 1) * H / ny;
        for (int32_t i = 0; i < nx; ++i) {
            const int64_t x0 = i * W / nx, x1 = (i + 1) * W / nx;
            // A cell is empty when there are more divisions than pixels, for example W = 3 and nx
            // = 5; the index still advances, so numbering stays in grid order.
            if (x1 > x0 && y1 > y0 && pieceAllowed(context, "Effect::ObjectDivide::filterVideo")) {
                const int64_t w = x1 - x0, h = y1 - y0;
                Image piece(image->createCrop(static_cast<int32_t>(w), static_cast<int32_t>(h),
                                              -static_cast<int32_t>(x0), -static_cast<int32_t>(y0)));
                // Moves the piece's centre to where it sat in the picture: x0 + w/2 − W/2. With W
                // = 10 and nx = 2, the second piece (x0 = 5, w = 5) moves by 2.5.
                drawPiece(context, this, std::move(piece), static_cast<float>((w - W) * 0.5 + x0),
                          static_cast<float>((h - H) * 0.5 + y0));
            }
            context.index += 1;
        }
    }
    // Returning nullptr with drawnInPieces set tells the caller that the pieces already did the
    // output; the anchors use the undivided size.
    context.drawnInPieces = true;
    context.collectImageAnchors(static_cast<int>(W), static_cast<int>(H));
    return nullptr;
}

// ---- "画像ループ" ----

ImageLoopResource::ImageLoopResource() { loop.loadFromMemory(Shader::Code::image_loop_ps); }

ImageLoop::ImageLoop() : CommonResourceEffect(Name, KindFilter, MediaVideo) { category = L"配置"; }

std::shared_ptr<EffectBase> ImageLoop::create() { return makeEffect<ImageLoop>(); }

// Relies on the wrap sampler, so coordinates past 1 repeat the source. The block must be copied
// into the common constants before the upload call that hands it to the draw.
Image ImageLoop::repeat(const Image& image, uint32_t w, uint32_t h, float du, float dv, float nx, float ny) {
    auto out = std::make_shared<Media::ResourceBuffer>(w, h, Media::Direct3DService::Get().pixelFormat,
                                                       Platform::Gpu::TextureContents::Undefined);
    bindSampler(LinearWrapSampler);
    const float block[4] = {du, dv, nx, ny};
    std::memcpy(Filter::commonConstants(), block, sizeof(block));
    common().loop.draw(*out, *image, Filter::uploadCommonConstants(), nullptr);
    return out;
}

Image ImageLoop::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const int32_t nx = std::max(1, Filter::pixels(columns.getValue(context)));
    const int32_t ny = std::max(1, Filter::pixels(rows.getValue(context)));
    const uint32_t W = image->width, H = image->height;
    // The offset as a fraction of the source size; offsetX = 50 on W = 200 gives a shift of 0.25.
    const float du = static_cast<float>(offsetX.getValue(context) / W);
    const float dv = static_cast<float>(offsetY.getValue(context) / H);
    // Without "each", the result is a single picture nx·W wide and ny·H high.
    if (!each.value)
        return repeat(image, W * static_cast<uint32_t>(nx), H * static_cast<uint32_t>(ny), du, dv,
                      static_cast<float>(nx), static_cast<float>(ny));

    context.num *= nx * ny;
    context.index *= nx * ny;
    // The shifted tile is rendered once, and every piece gets its own copy of it.
    const Image tile = repeat(image, W, H, du, dv, 1, 1);
    for (int32_t i = 0; i < ny; ++i)
        for (int32_t j = 0; j < nx; ++j) {
            if (pieceAllowed(context, "Effect::ImageLoop::filterVideo"))
                drawPiece(context, this, Filter::copyImage(tile), static_cast<float>((j - (nx - 1) / 2.0) * W),
                          static_cast<float>((i - (ny - 1) / 2.0) * H));
            context.index += 1;
        }
    context.drawnInPieces = true;
    // The anchors cover the whole grid, not one tile.
    context.collectImageAnchors(static_cast<int>(W) * nx, static_cast<int>(H) * ny);
    return nullptr;
}

// ---- "リサイズ" ----

ResizeFilter::ResizeFilter() : EffectBase(Name, KindFilter, MediaVideo) { category = L"変形"; }

std::shared_ptr<EffectBase> ResizeFilter::create() { return makeEffect<ResizeFilter>(); }

Image ResizeFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const double W = image->width, H = image->height;
    // zoom is a percentage, so 50 gives s = 0.5.
    const double s = zoom.getValue(context) * 0.01;
    double bx, by;
    if (byPixels.value) {
        // In pixel mode the axis factor is the target size over the source size; x = 400 on W =
        // 200 gives bx = 2.
        bx = Filter::pixels(x.getValue(context)) / W;
        by = Filter::pixels(y.getValue(context)) / H;
    } else {
        bx = x.getValue(context) * 0.01;
        by = y.getValue(context) * 0.01;
    }
    // zoom and the axis factor multiply: zoom 50 with bx = 2 gives sx = 1, and the picture is
    // returned unchanged.
    const double sx = s * bx, sy = s * by;
    if (sx == 1.0 && sy == 1.0)
        return image;
    // Written as !(sx > 0) so that NaN is refused too.
    if (!(sx > 0) || !(sy > 0))
        return nullptr;
    const int32_t nw = Filter::pixels(W * sx), nh = Filter::pixels(H * sy);
    if (nw < 1 || nh < 1)
        return nullptr;
    auto out = std::make_shared<Media::ResourceBuffer>(
        static_cast<uint32_t>(nw), static_cast<uint32_t>(nh), Media::Direct3DService::Get().pixelFormat,
        Platform::Gpu::TextureContents::Undefined);
    auto& shaders = Resource::ShaderLists::current().shaders;
    // Nearest mode uses the plain sample shader with point sampling; smooth mode passes the
    // inverse scale (sx = 0.5 gives 2) to the resize shader.
    if (nearest.value) {
        bindSampler(PointClampSampler);
        shaders.pixelShaders[SampleShader].draw(*out, *image, nullptr);
    } else {
        bindSampler(LinearClampSampler);
        const float block[4] = {static_cast<float>(1.0 / sx), static_cast<float>(1.0 / sy), 0, 0};
        std::memcpy(Filter::commonConstants(), block, sizeof(block));
        shaders.pixelShaders[ResizeShader].draw(*out, *image, Filter::uploadCommonConstants(), nullptr);
    }
    return out;
}

// ---- "振動" ----

QuakeFilter::QuakeFilter() : EffectBase(Name, KindFilter, MediaVideo) { category = L"アニメーション効果"; }

std::shared_ptr<EffectBase> QuakeFilter::create() { return makeEffect<QuakeFilter>(); }

uint64_t QuakeFilter::nextRandom(uint64_t g) {
    // The state is stepped with a multiply, a subtraction and four xor-shift rounds with fixed
    // constants, all wrapping modulo 2^64, so equal inputs give equal outputs.
    g = g * 97555u - (g / 135829u) * 135829u;
    g = (g << 17) ^ g ^ 0x137bd137bd137bd1u;
    g = (g >> 19) ^ g ^ 0x37bd137bd137bd13u;
    g = (g << 41) ^ g ^ 0x7bd137bd137bd137u;
    g = (g >> 47) ^ g ^ 0xbd137bd137bd137bu;
    return g;
}

double QuakeFilter::randomValue(uint64_t output) {
    // Reduces the output modulo 4294967297 and scales the remainder by 2^-32.
    return static_cast<double>(output % 4294967297u) * (1.0 / 4294967296.0);
}

// Key and period number are mixed, and each is added back after a round, so the periods of one key
// get different seeds.
uint64_t QuakeFilter::periodHash(uint64_t k, uint64_t n) {
    uint64_t h = k * 135829u + n * 97553u;
    h = ((h << 17) ^ h ^ 0x137bd137bd137bd1u) + k;
    h = ((h >> 19) ^ h ^ 0x37bd137bd137bd13u) + n;
    h = ((h << 41) ^ h ^ 0x7bd137bd137bd137u) + k;
    h = ((h >> 47) ^ h ^ 0xbd137bd137bd137bu) + n;
    return h;
}

QuakeFilter::Offset QuakeFilter::shake(double time, int32_t first, int32_t last, int32_t layer, int32_t index,
                                       int32_t rate, int32_t scale, const Offset& amplitude, int32_t p,
                                       bool randomStrength, bool complexShake) const {
    // A non-positive rate or scale falls back to 1/1, which avoids dividing by zero.
    if (rate <= 0 || scale <= 0)
        rate = scale = 1;
    const double secondsPerFrame = static_cast<double>(scale) / rate;
    // Half a sine per period, the sign alternating between periods.
    struct Phase {
        double phi;
        int64_t n;
    };
    auto phaseOf = [&](int32_t r) {
        // secondsPerFrame cancels out, so q = (time − first) / r. With time − first = 7 and r = 3,
        // q = 2.33, n = 2 and phi = 0.33π; for odd n, π is added, which flips the sine's sign.
        const double q = ((time - first) * secondsPerFrame) / (r * secondsPerFrame);
        const double whole = std::trunc(q);
        const int64_t n = static_cast<int64_t>(whole);
        return Phase{(q - whole) * Pi + ((n & 1) ? Pi : 0.0), n};
    };
    // The key of the object, in 32-bit arithmetic, sign-extended.
    const uint32_t key32 =
        ((((static_cast<uint32_t>(last) << 4) ^ static_cast<uint32_t>(index)) << 4) ^ static_cast<uint32_t>(first))
            << 8 ^
        static_cast<uint32_t>(layer);
    // Last, index, first and layer are packed in 32 bits with shifts and xors, then sign-extended,
    // so the shake differs between objects and pieces.
    const uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(key32)));
    // The generator is seeded from the period hash, so the three factors stay fixed for a whole
    // period and change at the next one; each axis takes its own draw.
    auto randomOffset = [&](uint64_t k, const Phase& phase, double w) {
        uint64_t g = periodHash(k, static_cast<uint64_t>(phase.n));
        double r[3];
        for (double& value : r)
            value = randomValue(g = nextRandom(g));
        return Offset{amplitude.x * r[0] * w, amplitude.y * r[1] * w, amplitude.z * r[2] * w};
    };

    Offset d;
    if (!complexShake) {
        const Phase phase = phaseOf(p);
        // A period of 1 would sit at 0 or π on every whole frame: both modes use the cosine there.
        const double w = p == 1 ? std::cos(phase.phi) : std::sin(phase.phi);
        if (randomStrength)
            return randomOffset(key, phase, w);
        return {amplitude.x * w, amplitude.y * w, amplitude.z * w};
    }
    // In complex mode, a period below 1 gives no shake.
    if (p < 1)
        return d;
    // Octaves halve the period down to 1, weighted 1, 1/2, 1/4 and so on; p = 5 runs periods 5, 2
    // and 1. The seed steps by 3571, so each octave draws other factors.
    int32_t r = p;
    double divisor = 1;
    uint64_t seed = 0;
    for (;;) {
        const Phase phase = phaseOf(r);
        Offset o;
        if (randomStrength) {
            o = randomOffset(seed ^ key, phase, r == 1 ? std::cos(phase.phi) : std::sin(phase.phi));
        } else {
            // Unlike the random branch and the simple mode, these plain octaves use the sine even
            // at period 1.
            const double w = std::sin(phase.phi);
            o = {amplitude.x * w, amplitude.y * w, amplitude.z * w};
        }
        d.x += o.x / divisor;
        d.y += o.y / divisor;
        d.z += o.z / divisor;
        seed += 3571;
        divisor *= 2;
        if (r / 2 < 1)
            break;
        r /= 2;
    }
    return d;
}

Image QuakeFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    const auto& span = context.objectSpan();
    // Without a scene, the shake is timed at 30 frames a second.
    int32_t rate = 30, scale = 1;
    if (context.scene) {
        rate = context.scene->rate;
        scale = context.scene->scale;
    }
    const Offset amplitude{x.getValue(context), y.getValue(context), z.getValue(context)};
    const Offset d = shake(context.time, span.start, span.end, context.layer, context.index, rate, scale, amplitude,
                           Filter::pixels(period.getValue(context)), random.value, complex.value);
    // The shake only moves the object's position; the picture is returned untouched.
    context.ox() += static_cast<float>(d.x);
    context.oy() += static_cast<float>(d.y);
    context.oz() += static_cast<float>(d.z);
    return image;
}

} // namespace Effect
