/*
 * Draws three decorations around a picture: a soft outline of its opaque shape, a drop shadow, and
 * a rectangular frame line. Each filter follows the same steps. It fills a constant block laid out
 * like its shader's cbuffer, uploads it to the class's shared constant buffer, makes a target the
 * size of the grown canvas, and runs a pass into that target. The outline takes one of four paths:
 * a compute kernel generated for the exact window size, the fixed tile compute pass, a pattern
 * pixel pass, or a colour pixel pass. Large outlines first read from a reduced copy of the
 * picture. The shadow either folds a blurred copy into one composite pass, or outputs the shadow
 * as a separate draw with the object's position moved.
 */
#include "effects/filter/border_filter.h"

#include "core/file_name.h"
#include "effect/effect_block.h"
#include "effect/effect_service.h"
#include "effects/filter/bokashi_filter.h"
#include "effects/filter/common_entries.h"
#include "effects/filter/shaders/frame_line_pattern_ps.spv.h"
#include "effects/filter/shaders/frame_line_ps.spv.h"
#include "effects/filter/shaders/outline_pattern_ps.spv.h"
#include "effects/filter/shaders/outline_pattern_sampled_ps.spv.h"
#include "effects/filter/shaders/outline_ps.spv.h"
#include "effects/filter/shaders/outline_sampled_ps.spv.h"
#include "effects/filter/shaders/outline_tile_cs.spv.h"
#include "effects/filter/shaders/shadow_composite_ps.spv.h"
#include "effects/object/draw_state.h"
#include "media/resource_buffer.h"
#include "media/shader_resource.h"
#include "render/rendering_object.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Effect {

using Image = EffectBase::Image;

namespace {

// Entries of the common lists (effects/filter/common_entries.h).
using Filter::SilhouetteShader;
using Filter::ReduceXShader;
using Filter::ReduceYShader;
using Filter::OverBlend;
using Filter::LinearBorderSampler;


// Filled per draw by BorderFilter::filterVideo and uploaded as raw bytes to the outline shaders.
struct OutlineConstant {
    float color[4];
    float offset[2];
    float step[2];
    float ratio[2];
    int32_t range;
    float inverseRange;
    float limit;
    float reserved[3];
};
// The shaders read this block byte for byte, so its size and field offsets must match their
// cbuffer: four colour floats plus three float2 put range at byte 40, and limit follows
// inverseRange at 48.
static_assert(sizeof(OutlineConstant) == 64);
static_assert(offsetof(OutlineConstant, range) == 40 && offsetof(OutlineConstant, limit) == 48);

// Uploaded as raw bytes to the frame shaders; color, center, offset and dist take 40 bytes, so
// radius and len end the block at 48.
struct FrameConstant {
    float color[4];
    float center[2];
    float offset[2];
    float dist[2];
    float radius;
    float len;
};
static_assert(sizeof(FrameConstant) == 48);

// One averaging pass of the common list: `step` source pixels per target pixel along an axis.
Image reduce(const Image& image, size_t shader, int32_t step, uint32_t width, uint32_t height) {
    // The common reduce shaders read an int4 block whose x is the step; the caller passes the
    // reduced size along the stepped axis, rounded up.
    const int32_t block[4] = {step, 0, 0, 0};
    auto target = Filter::makeTarget(width, height);
    Filter::pixelPass(Filter::commonPass(shader), *target, image.get(), Filter::commonBlock(block, sizeof(block)));
    return target;
}

// A two-source pass with the class block bound.
void pixelPass2(Media::PixelShader& shader, Media::ResourceBuffer& target, Media::ResourceBuffer& source0,
                Media::ResourceBuffer& source1, Media::ConstantBufferCommon& constants) {
    // The two-source draw takes no constant buffer argument, so the block is bound to pixel-stage
    // slot 0 first; the draw must follow without another bind in between.
    Platform::Gpu::Buffer* buffers[] = {constants.buffer.get()};
    Media::Direct3DService::Get().context()->psSetConstantBuffers(0, 1, buffers);
    shader.draw(target, source0, source1, nullptr);
}

// A pattern counts as set when it names a file or a scene index of zero or more; with an empty
// path and a negative scene, the filters use their plain colour.
bool hasSource(const EffectItemMediaFile& item) { return !item.path.empty() || item.scene >= 0; }

bool acceptsPattern(const EffectItemMediaFile& item, const std::wstring& path) {
    // An empty filter list never accepts a file; otherwise the path must match a filter entry with
    // an index above zero.
    return !item.filter.empty() && System::FileName::findFilterIndex(item.filter.c_str(), path.c_str()) > 0;
}

} // namespace

// ---- 縁取り ----------------------------------------------------------------------------------------

namespace {

// A thread sums OutlineRun neighbouring pixels in each of OutlineRows rows: a texel it fetches
// serves every one of them whose window holds it, and a weight read from the table serves a row of
// them. No shared memory: on the software driver a load from it at a per-thread index costs more
// than a texel fetch. The taps of a texel row are unrolled (the window's width is the variant's);
// unrolling the rows too made the text so long that the HLSL compiler took 1 to 28 s a size.
constexpr int OutlineRun = 8, OutlineRows = 8;
// Each group must split into whole 8 x 8 thread blocks, and a run must be a multiple of four
// because the sums are packed four pixels to a float4.
static_assert(OutlineGroupWidth % OutlineRun == 0 && OutlineGroupHeight % OutlineRows == 0 && OutlineRun % 4 == 0);

// The float's shortest text that reads back as the same float.
std::string floatLiteral(float value) {
    char text[32];
    // to_chars with no format gives the shortest text that reads back exactly; 32 chars is ample
    // for a float.
    const auto result = std::to_chars(text, text + sizeof(text), value);
    std::string literal(text, result.ptr);
    if (literal.find_first_of(".e") == std::string::npos)
        literal += ".0"; // a whole number needs its point
    // The suffix keeps HLSL from reading the literal as a double; for example, 0.25 becomes
    // "0.25f" and 1 becomes "1.0f".
    return literal + "f";
}

} // namespace

std::string outlineKernelSource(int32_t range) {
    // a is the window's reach and n its width; columns and rows are the texels a thread's 8 x 8
    // pixels need. With range 3: n = 7, columns = 14, rows = 14.
    const int a = range, n = 2 * a + 1, columns = n + OutlineRun - 1, rows = n + OutlineRows - 1;
    // The pixel pass's weight, worked out as it does (the square root is exact in both).
    const float inverseRange = 1.0f / static_cast<float>(a);
    auto weight = [&](int dx, int dy) {
        const float length = std::sqrt(static_cast<float>(dx * dx + dy * dy));
        // The weight is at least 1 within one texel of the centre and falls to 0 at distance a +
        // 1. For a = 3: the centre gives 1 + 1/3, distance 1 gives 1, distance 3 gives 1/3, and
        // the corner (3, 3) gives 0.
        return 1 - std::min((length - 1) * inverseRange, 1.0f);
    };
    std::string s;
    // outlineOf smooths sum / limit with 3x² − 2x³ and scales the colour by it, so the limit set
    // by filterVideo decides how fast the edge saturates.
    s += "Texture2D<float4> src : register(t0);\n"
         "RWTexture2D<float4> dst : register(u0);\n"
         "cbuffer constant0 : register(b0) { float4 color; float2 offset; float2 step; float2 ratio; int range;\n"
         "    float inverseRange; float limit; };\n"
         "float4 outlineOf(float sum)\n{\n"
         "    float x = saturate(sum / limit);\n"
         "    float s = x * x * (3 - 2 * x);\n"
         "    return color * s;\n}\n";
    // Rows of zeros either side: a pixel row's sum adds nothing for the texel rows outside its
    // window, with no branch.
    s += passLine("static const float weights[%d] = {\n", (n + 2 * (OutlineRows - 1)) * n);
    // j runs from 1 − OutlineRows to n + OutlineRows − 2, giving n + 2 × (OutlineRows − 1) table
    // rows, as declared. Table row j + OutlineRows − 1 holds window row j.
    for (int j = 1 - OutlineRows; j < n + OutlineRows - 1; ++j) {
        s += "    ";
        for (int i = 0; i < n; ++i)
            s += floatLiteral(j < 0 || j >= n ? 0.0f : std::max(weight(i - a, j - a), 0.0f)) + ", ";
        s += "\n";
    }
    s += "};\n";
    // With 64 x 16 groups and 8 x 8 pixels per thread, each group has 8 x 2 threads.
    s += passLine("[numthreads(%d, %d, 1)]\n", static_cast<int>(OutlineGroupWidth) / OutlineRun,
                  static_cast<int>(OutlineGroupHeight) / OutlineRows);
    // The text emitted below uses p, xs, inX, height, targetWidth and targetHeight, which it does
    // not declare itself.
    s += windowPassStart(OutlineRun, OutlineRows);
    // The first texel of the first pixel's window.
    s += passLine("    int2 q0 = p + int2(offset) - %d;\n", a);
    s += windowColumns(columns);
    // Pixel row v's sums, four neighbours to a vector: one line of text serves four pixels.
    for (int v = 0; v < OutlineRows; ++v)
        for (int g = 0; g < OutlineRun / 4; ++g)
            s += passLine("    float4 a%d_%d = float4(0, 0, 0, 0);\n", v, g);
    // Texel row k is window row k - v of pixel row v: each texel is fetched once for the thread's
    // pixels, and each pixel's taps still run row by row, then column by column.
    s += passLine("    [loop] for (int k = 0; k < %d; ++k) {\n", rows);
    // The clamp only keeps the Load address inside the picture; a row outside it reads zero
    // through the y == yc test below.
    s += "        int y = q0.y + k, yc = clamp(y, 0, int(height) - 1);\n";
    s += passLine("        float t[%d];\n        [loop] for (int c = 0; c < %d; ++c)\n", columns, columns);
    // Each texel of row k is loaded once and then reused by all eight pixel rows and by every
    // pixel of the run whose window covers it.
    s += "            t[c] = inX[c] && y == yc ? src.Load(int3(xs[c], yc, 0)).a : 0;\n";
    for (int v = 0; v < OutlineRows; ++v) {
        s += "        {\n";
        // The table offset k + OutlineRows − 1 − v makes texel row k act as window row k − v. Rows
        // outside 0..n−1 hit the zero padding; for example v = 7, k = 0 reads table row 0, which
        // is all zeros.
        s += passLine("            int row = (k + %d) * %d;\n", OutlineRows - 1 - v, n);
        for (int i = 0; i < n; ++i) {
            s += passLine("            { float w = weights[row + %d];\n", i);
            for (int g = 0; g < OutlineRun / 4; ++g)
                s += passLine("              a%d_%d += float4(t[%d], t[%d], ", v, g, i + 4 * g, i + 4 * g + 1) +
                     passLine("t[%d], t[%d]) * w;\n", i + 4 * g + 2, i + 4 * g + 3);
            s += "            }\n";
        }
        s += "        }\n";
    }
    s += "    }\n";
    // Groups can overhang the target's right and bottom edges, so each write is bounds-checked.
    // The swizzle picks the pixel's lane: r = 5 reads a v_1.y.
    for (int v = 0; v < OutlineRows; ++v)
        for (int r = 0; r < OutlineRun; ++r)
            s += passLine("    if (p.x + %d < int(targetWidth) && p.y + %d < int(targetHeight))\n"
                          "        dst[p + int2(%d, %d)] = outlineOf(a",
                          r, v, r, v) +
                 passLine("%d_%d.", v, r / 4) + "xyzw"[r % 4] + ");\n";
    s += "}\n";
    return s;
}

BorderFilterResource::BorderFilterResource() {
    // The five fixed shaders load once per resource. Generated kernels are added to outlineKernels
    // only when filterVideo first needs a given size.
    outline.loadFromMemory(Shader::Code::outline_ps);
    outlineSampled.loadFromMemory(Shader::Code::outline_sampled_ps);
    patternOutline.loadFromMemory(Shader::Code::outline_pattern_ps);
    patternOutlineSampled.loadFromMemory(Shader::Code::outline_pattern_sampled_ps);
    outlineTiles.loadFromMemory(Shader::Code::outline_tile_cs);
    // The buffer is sized for OutlineConstant and refilled on each draw.
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(OutlineConstant));
}

BorderFilter::BorderFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) { category = Filter::DecorationCategory; }

std::shared_ptr<EffectBase> BorderFilter::create() { return makeEffect<BorderFilter>(); }

void BorderFilter::preInputVideo(Render::RenderingObject& context) {
    // Only a named pattern is preloaded; without one the outline uses its colour.
    if (hasSource(pattern))
        pattern.preloadImage(context, false);
}

bool BorderFilter::acceptsFile(Edit::Object&, const std::wstring& path) { return acceptsPattern(pattern, path); }

Image BorderFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // Sizes below one pixel clamp to zero, and zero returns the input unchanged with no canvas
    // growth.
    const int32_t a = std::max(0, Filter::pixels(size.getValue(context)));
    if (a == 0)
        return image;
    // A missing or unreadable pattern leaves this null, which selects the colour passes below.
    const Image patternImage = hasSource(pattern) ? pattern.getImage(context, false) : nullptr;
    const auto c = color.getColorF(&context);
    const int32_t b = std::max(0, Filter::pixels(blur.getValue(context)));
    const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
    // The canvas grows by a on every side; target pixel (a, a) lines up with source pixel (0, 0).
    const auto canvas = Filter::growCanvas(context, {-a, -a, w + a, h + a}, w, h);

    CommonResource& resource = common();
    OutlineConstant block{};
    block.color[0] = c.r;
    block.color[1] = c.g;
    block.color[2] = c.b;
    // Alpha is fixed at 1; the shader's smoothed coverage scales the whole colour.
    block.color[3] = 1.0f;
    Image source = image;
    Media::PixelShader* shader = nullptr;
    if (a <= FullWindowSize) {
        block.offset[0] = block.offset[1] = static_cast<float>(-a);
        block.range = a;
        block.inverseRange = 1.0f / static_cast<float>(a);
        const float spread = static_cast<float>(a) * static_cast<float>(b) / 100.0f + 1.0f;
        // The blur percentage widens the limit the sum must reach to saturate. With a = 5 and blur
        // 5: spread = 1.25 and limit = 1.5625.
        block.limit = spread * spread;
        shader = patternImage ? &resource.patternOutline : &resource.outline;
    } else {
        // The window stays near 81 x 81 samples on a copy reduced by m.
        const int32_t m = a / FullWindowSize + 1, o = (a + m) / m;
        const auto rw = static_cast<uint32_t>((w + m - 1) / m), rh = static_cast<uint32_t>((h + m - 1) / m);
        // The copy is reduced vertically at full width first, then horizontally, giving a
        // ceil(w/m) x ceil(h/m) picture.
        Image column = reduce(image, ReduceYShader, m, static_cast<uint32_t>(w), rh);
        source = reduce(column, ReduceXShader, m, rw, rh);
        const float t = static_cast<float>(o), u = 1.0f / static_cast<float>(w), v = 1.0f / static_cast<float>(h);
        // The sampled passes work in normalized coordinates: u and v are one source pixel, and
        // step spreads o taps over span pixels. With a = 100 and m = 3: span = 104, about 3.06
        // pixels per tap.
        const float span = static_cast<float>(2 * (m - 1) + a);
        block.step[0] = span * u / t;
        block.step[1] = span * v / t;
        block.ratio[0] = u;
        block.ratio[1] = v;
        // The start moves back by the canvas growth a, then by o steps more, to the window's first
        // tap.
        block.offset[0] = -static_cast<float>(a) * u - t * block.step[0];
        block.offset[1] = -static_cast<float>(a) * v - t * block.step[1];
        block.range = o;
        block.inverseRange = 1.0f / t;
        const float spread = t * static_cast<float>(b) / 100.0f + 1.0f;
        // The limit follows the reduced reach o, not a, so the blur percentage keeps the same
        // meaning after reduction.
        block.limit = spread * spread;
        // Only the sampled passes read through a sampler; a linear sampler with a border colour
        // gives the reduced copy a smooth lookup.
        Filter::bindSampler(LinearBorderSampler);
        shader = patternImage ? &resource.patternOutlineSampled : &resource.outlineSampled;
    }
    // Every pass below reads this block, so it must be uploaded before any of them.
    Filter::uploadConstants(resource.constants, &block);
    auto target = Filter::makeTarget(canvas.width, canvas.height);
    Media::ComputeShader* kernel = nullptr;
    // The compute paths are for colour outlines up to 16 pixels, and those always took the
    // full-window branch (16 ≤ 40). They therefore read the original picture with offset −a.
    if (!patternImage && tiles && compiled && a <= TileWindowSize) {
        // The variant for size a is compiled on its first use and cached. If no kernel results,
        // the tile pass below is used instead.
        const auto* made = resource.outlineKernels.find(a, [](int32_t range) {
            auto shader = std::make_unique<Media::ComputeShader>();
            shader->loadFromSource("outline_kernel.hlsl", outlineKernelSource(range).c_str(), "main");
            return shader;
        });
        kernel = made ? made->get() : nullptr;
    }
    // Group counts round up so the whole canvas is covered. For example, a 130 x 40 canvas
    // dispatches 3 x 3 groups.
    if (kernel)
        Filter::computePass(*kernel, *target, *source, resource.constants.buffer.get(),
                            (canvas.width + OutlineGroupWidth - 1) / OutlineGroupWidth,
                            (canvas.height + OutlineGroupHeight - 1) / OutlineGroupHeight, 1);
    else if (!patternImage && tiles && a <= TileWindowSize)
        Filter::computePass(resource.outlineTiles, *target, *source, resource.constants.buffer.get(),
                            (canvas.width + 127) / 128, (canvas.height + 15) / 16, 1); // 128 x 16 pixels a group
    else if (patternImage)
        pixelPass2(*shader, *target, *source, *patternImage, resource.constants);
    else
        Filter::pixelPass(*shader, *target, source.get(), resource.constants.buffer.get());
    // The original picture is drawn over the outline with the over blend, shifted by the canvas
    // growth, so the outline shows only around the shape.
    Filter::drawOffset(*target, *image, -a, -a, Filter::blendState(OverBlend));
    return target;
}

// ---- ドロップシャドウ --------------------------------------------------------------------------------

namespace {

// Two int2 offsets after the colour make 32 bytes, matching the composite shader's block.
struct ShadowConstant {
    float color[4];
    int32_t shadowOffset[2];
    int32_t pictureOffset[2];
};
static_assert(sizeof(ShadowConstant) == 32);

} // namespace

DropShadowFilterResource::DropShadowFilterResource() {
    composite.loadFromMemory(Shader::Code::shadow_composite_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(ShadowConstant));
}

DropShadowFilter::DropShadowFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) { category = Filter::DecorationCategory; }

std::shared_ptr<EffectBase> DropShadowFilter::create() { return makeEffect<DropShadowFilter>(); }

Image DropShadowFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    const auto c = color.getColorF(&context);
    const float k = Filter::percent(density.getValue(context));
    // The silhouette colour is premultiplied by the density. For example, black at 40 % gives {0,
    // 0, 0, 0.4}.
    const float silhouetteColor[4] = {c.r * k, c.g * k, c.b * k, k};
    const int32_t g = std::max(0, Filter::pixels(spread.getValue(context)));
    // The blur is the registry's shared default BokashiFilter, not an instance owned by this
    // filter.
    auto& boxBlur = *Filter::registry().getDefaultEffect<BokashiFilter>();
    const int32_t o = Filter::pixels(x.getValue(context)), u = Filter::pixels(y.getValue(context));

    if (separate.value) {
        // In this mode the shadow keeps the picture's size; only the blur may enlarge it.
        Image shadow = Filter::makeTarget(image->width, image->height);
        Filter::pixelPass(Filter::commonPass(SilhouetteShader), *shadow, image.get(),
                          Filter::commonBlock(silhouetteColor, sizeof(silhouetteColor)));
        if (g > 0)
            shadow = boxBlur.execute(shadow, g, 0.0f, BokashiFilter::Grow);
        // The shadow is drawn now as if it were the object, moved by the offset.
        struct Shift {
            // RAII keeps the ox/oy shift exactly as long as outputVideo runs, and the destructor
            // undoes it even if that call leaves early.
            Render::RenderingObject& context;
            float x, y;
            Shift(Render::RenderingObject& c, float dx, float dy) : context(c), x(dx), y(dy) {
                context.ox() += x;
                context.oy() += y;
            }
            ~Shift() {
                context.ox() -= x;
                context.oy() -= y;
            }
        } shift(context, static_cast<float>(o), static_cast<float>(u));
        context.outputVideo(shadow);
        // The picture itself is returned unshifted and drawn after the separate shadow.
        return image;
    }

    // The silhouette is the colour times the alpha, and the blur is linear: the picture's own blur
    // carries the shadow in its alpha, and one pass lays the picture over it.
    // The canvas covers the source columns min(o, 0) - g .. w + g + max(o, 0), likewise rows.
    const Image blurred = g > 0 ? boxBlur.execute(image, g, 0.0f, BokashiFilter::Grow) : image;
    const auto w = static_cast<int32_t>(image->width), h = static_cast<int32_t>(image->height);
    // For example, o = −40, u = 24 and g = 10 give left = −50 and top = −10, and a canvas w + 60
    // wide and h + 44 high.
    const int32_t left = std::min(o, 0) - g, top = std::min(u, 0) - g;
    const auto canvas =
        Filter::growCanvas(context, {left, top, w + g + std::max(o, 0), h + g + std::max(u, 0)}, w, h);
    CommonResource& resource = common();
    // With the numbers above: shadow offset {0, −24}, picture offset {−50, −10}.
    const ShadowConstant block{{silhouetteColor[0], silhouetteColor[1], silhouetteColor[2], silhouetteColor[3]},
                               {-std::max(o, 0), -std::max(u, 0)},
                               {left, top}};
    Filter::uploadConstants(resource.constants, &block);
    auto target = Filter::makeTarget(canvas.width, canvas.height);
    // The blurred copy is the first source and the untouched picture the second, the order the
    // composite shader's block offsets refer to.
    pixelPass2(resource.composite, *target, *blurred, *image, resource.constants);
    return target;
}

// ---- 枠線 ------------------------------------------------------------------------------------------

FrameLineFilterResource::FrameLineFilterResource() {
    frame.loadFromMemory(Shader::Code::frame_line_ps);
    patternFrame.loadFromMemory(Shader::Code::frame_line_pattern_ps);
    Media::ConstantBufferCommon::create(constants.buffer, nullptr, sizeof(FrameConstant));
}

FrameLineFilter::FrameLineFilter() : CommonResourceEffect(Name, KindFilter, MediaVideo) { category = Filter::DecorationCategory; }

std::shared_ptr<EffectBase> FrameLineFilter::create() { return makeEffect<FrameLineFilter>(); }

void FrameLineFilter::preInputVideo(Render::RenderingObject& context) {
    if (hasSource(pattern))
        pattern.preloadImage(context, false);
}

bool FrameLineFilter::acceptsFile(Edit::Object&, const std::wstring& path) { return acceptsPattern(pattern, path); }

Image FrameLineFilter::filterVideo(Render::RenderingObject& context, const Image& image) {
    if (!image)
        return image;
    // Values are int64 so that the doubled sizes cannot overflow before the size check.
    const int64_t a = Filter::pixels(size.getValue(context)), e = Filter::pixels(x.getValue(context));
    const int64_t f = Filter::pixels(y.getValue(context)), r = Filter::pixels(roundness.getValue(context));
    const int64_t w = image->width, h = image->height;
    // X and Y widen the frame on both sides, and negative values can shrink it. For example, w =
    // 100, a = 10, e = −60 gives width = 0, so nothing is drawn.
    const int64_t width = w + 2 * a + 2 * e, height = h + 2 * a + 2 * f;
    if (width < 1 || height < 1)
        return nullptr;
    // The corner radius is capped at half the shorter side. For a 120 x 70 frame with roundness
    // 40, the radius is 35.
    const int64_t radius = std::min({height / 2, width / 2, r});
    // Even growth (or shrinking): the centre stays; past the limit the far edges are cut.
    const auto canvas = Filter::growCanvas(context,
                                           {static_cast<int32_t>(-(a + e)), static_cast<int32_t>(-(a + f)),
                                            static_cast<int32_t>(w + a + e), static_cast<int32_t>(h + a + f)},
                                           static_cast<int32_t>(w), static_cast<int32_t>(h));
    CommonResource& resource = common();
    const FrameConstant block{
        {static_cast<float>(color.red) / 255.0f, static_cast<float>(color.green) / 255.0f,
         static_cast<float>(color.blue) / 255.0f, 1.0f},
        {static_cast<float>(width) * 0.5f, static_cast<float>(height) * 0.5f},
        {static_cast<float>(w - width) * 0.5f, static_cast<float>(h - height) * 0.5f},
        {static_cast<float>(w + 1) * 0.5f + static_cast<float>(e + a), static_cast<float>(h + 1) * 0.5f + static_cast<float>(f + a)},
        static_cast<float>(radius),
        static_cast<float>(a)};
    Filter::uploadConstants(resource.constants, &block);
    auto target = Filter::makeTarget(canvas.width, canvas.height);
    if (!hasSource(pattern)) {
        Filter::pixelPass(resource.frame, *target, image.get(), resource.constants.buffer.get());
        return target;
    }
    Image patternImage = pattern.getImage(context, false);
    if (!patternImage)
        patternImage = Filter::makeImage(1, 1); // transparent: the line is not drawn
    // Here the picture is the first source and the pattern the second.
    pixelPass2(resource.patternFrame, *target, *image, *patternImage, resource.constants);
    return target;
}

} // namespace Effect
