#include "media/frame_read.h"

#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/row_workers.h"
#include "media/shader.h"
#include "platform/gpu/texture_read.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace Media::FrameRead {

namespace {

using Platform::Gpu::TextureContents;
namespace Dxgi = Platform::Gpu::Dxgi;

constexpr uint32_t Side = 256;                // a probe holds every half value once
constexpr uint32_t Values = Side * Side;
constexpr uint32_t BandRows = 32;             // rows copied and converted at a time
constexpr int StraightSkipsAfterMiss = 15;
constexpr uint16_t HalfOne = 0x3C00, HalfMax = 0x7BFF;

struct Tables {
    bool usable = false;
    std::array<std::array<uint8_t, Values>, 3> colour{}; // R, G, B
    std::array<uint8_t, Values> alpha{};
    std::array<uint8_t, Values> limit{}; // the colour bytes' upper bound under each alpha
};

struct Layout {
    int entry;        // the common pass
    int32_t format;   // its target
    int offsets[4];   // byte of R, G, B, A in a target pixel
};

constexpr Layout layoutOf(Kind kind) {
    switch (kind) {
    case Kind::Opaque: return Layout{14, Dxgi::B8G8R8X8_UNORM, {2, 1, 0, 3}};
    case Kind::ClampToAlpha: return Layout{15, Dxgi::R8G8B8A8_UNORM, {0, 1, 2, 3}};
    case Kind::Straight: return Layout{13, Dxgi::R8G8B8A8_UNORM, {0, 1, 2, 3}};
    case Kind::StraightBgra: return Layout{13, Dxgi::B8G8R8A8_UNORM, {2, 1, 0, 3}};
    }
    return Layout{14, Dxgi::B8G8R8X8_UNORM, {2, 1, 0, 3}};
}

constexpr bool isStraight(Kind kind) { return kind == Kind::Straight || kind == Kind::StraightBgra; }

// The un-premultiply divides by the alpha; only alphas of one and of zero (the pass's own branch)
// give bytes a table can hold.
constexpr bool tableAlpha(uint16_t a) { return a == HalfOne || (a & 0x7FFFu) == 0; }

using Texel = std::array<uint16_t, 4>;

// The pass's bytes for Side x Side texels made by texelOf(i).
template <class TexelOf>
void drawProbe(Direct3DService& d3d, const Layout& layout, const TexelOf& texelOf, ImageBuffer& bytes) {
    std::vector<uint16_t> halves(size_t(Values) * 4);
    for (uint32_t i = 0; i < Values; ++i) {
        const Texel t = texelOf(i);
        std::copy(t.begin(), t.end(), halves.begin() + ptrdiff_t(i) * 4);
    }
    RenderBuffer probe(Dxgi::R16G16B16A16_FLOAT, 1, 0);
    probe.createTexture2D(Side, Side, TextureContents::Undefined);
    d3d.context()->updateSubresource(*probe.texture, halves.data(), Side * 8);
    RenderBuffer passed(layout.format, 1, 0);
    passed.createTexture2D(Side, Side, TextureContents::Undefined);
    d3d.commonPixelShader(layout.entry).draw(passed, probe.createShaderResourceView(), nullptr);
    passed.readImageBuffer(bytes);
}

const uint8_t* pixelOf(const ImageBuffer& image, uint32_t i) { return image.row(int(i / Side)) + (i % Side) * 4; }

// One texel through the tables, as the pass writes it. A straight read's texel must have a table
// alpha (tableAlpha).
template <Kind kind>
inline void convert(const Tables& t, const uint16_t* h, uint8_t* out) {
    constexpr Layout layout = layoutOf(kind);
    if constexpr (isStraight(kind)) {
        if (h[3] != HalfOne) {
            std::memset(out, 0, 4);
            return;
        }
    }
    const uint8_t r = t.colour[0][h[0]], g = t.colour[1][h[1]], b = t.colour[2][h[2]];
    if constexpr (kind == Kind::Opaque || isStraight(kind)) {
        out[layout.offsets[0]] = r;
        out[layout.offsets[1]] = g;
        out[layout.offsets[2]] = b;
        out[layout.offsets[3]] = kind == Kind::Opaque ? uint8_t(255) : t.alpha[HalfOne];
        return;
    }
    // Clamping before the rounding equals clamping the rounded bytes: the rounding keeps order.
    const uint8_t limit = t.limit[h[3]];
    out[layout.offsets[0]] = std::min(r, limit);
    out[layout.offsets[1]] = std::min(g, limit);
    out[layout.offsets[2]] = std::min(b, limit);
    out[layout.offsets[3]] = t.alpha[h[3]];
}

void convert(const Tables& t, Kind kind, const uint16_t* h, uint8_t* out) {
    switch (kind) {
    case Kind::Opaque: convert<Kind::Opaque>(t, h, out); break;
    case Kind::ClampToAlpha: convert<Kind::ClampToAlpha>(t, h, out); break;
    case Kind::Straight: convert<Kind::Straight>(t, h, out); break;
    case Kind::StraightBgra: convert<Kind::StraightBgra>(t, h, out); break;
    }
}

// False, with the row partly written, where a straight read meets an alpha no table holds.
template <Kind kind>
bool convertRow(const Tables& t, const uint16_t* in, uint8_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        if constexpr (isStraight(kind))
            if (!tableAlpha(in[size_t(x) * 4 + 3]))
                return false;
        convert<kind>(t, in + size_t(x) * 4, out + size_t(x) * 4);
    }
    return true;
}

bool convertRow(const Tables& t, Kind kind, const uint16_t* in, uint8_t* out, uint32_t width) {
    switch (kind) {
    case Kind::Opaque: return convertRow<Kind::Opaque>(t, in, out, width);
    case Kind::ClampToAlpha: return convertRow<Kind::ClampToAlpha>(t, in, out, width);
    case Kind::Straight: return convertRow<Kind::Straight>(t, in, out, width);
    case Kind::StraightBgra: return convertRow<Kind::StraightBgra>(t, in, out, width);
    }
    return false;
}

// Whether the tables give the pass's bytes for the texels of texelOf.
template <class TexelOf>
bool agrees(Direct3DService& d3d, const Tables& t, Kind kind, const TexelOf& texelOf) {
    const Layout layout = layoutOf(kind);
    ImageBuffer passed;
    drawProbe(d3d, layout, texelOf, passed);
    for (uint32_t i = 0; i < Values; ++i) {
        const Texel texel = texelOf(i);
        uint8_t mine[4];
        convert(t, kind, texel.data(), mine);
        if (std::memcmp(mine, pixelOf(passed, i), 4) != 0)
            return false;
    }
    return true;
}

Tables make(Direct3DService& d3d, Kind kind) {
    Tables t;
    const Layout layout = layoutOf(kind);
    // Each colour channel on its own: every half value with an alpha that clamps nothing (one for a
    // straight read: its pass divides by it).
    const uint16_t whole = isStraight(kind) ? HalfOne : HalfMax;
    ImageBuffer colour;
    drawProbe(d3d, layout, [whole](uint32_t i) {
        const auto h = static_cast<uint16_t>(i);
        return Texel{h, h, h, whole};
    }, colour);
    for (uint32_t i = 0; i < Values; ++i)
        for (int c = 0; c < 3; ++c)
            t.colour[size_t(c)][i] = pixelOf(colour, i)[layout.offsets[c]];
    ImageBuffer alpha;
    drawProbe(d3d, layout, [](uint32_t i) { return Texel{0, 0, 0, static_cast<uint16_t>(i)}; }, alpha);
    for (uint32_t i = 0; i < Values; ++i) {
        t.alpha[i] = pixelOf(alpha, i)[layout.offsets[3]];
        // The clamp's upper end is the alpha, except that a NaN alpha bounds nothing.
        const bool nan = (i & 0x7C00u) == 0x7C00u && (i & 0x03FFu) != 0;
        t.limit[i] = nan ? 255 : t.alpha[i];
    }
    // Mixed texels: every value in each channel once, beside unrelated ones and alphas of the whole
    // range and of 0 .. 1, specials included; for a straight read the alphas its tables hold (one,
    // zero and minus zero).
    const auto alphaOf = [kind](uint32_t a) {
        constexpr uint16_t held[3] = {HalfOne, 0, 0x8000};
        return isStraight(kind) ? held[a % 3] : static_cast<uint16_t>(a);
    };
    const bool mixed =
        agrees(d3d, t, kind, [&](uint32_t i) {
            return Texel{static_cast<uint16_t>(i), static_cast<uint16_t>(i * 40503u + 7u),
                         static_cast<uint16_t>(i * 9973u + HalfOne),
                         alphaOf(i & 1 ? i * 7919u : (i >> 1) % (HalfOne + 1u))};
        }) &&
        agrees(d3d, t, kind, [&](uint32_t i) {
            return Texel{static_cast<uint16_t>(i * 40503u + 7u), static_cast<uint16_t>(~i),
                         static_cast<uint16_t>(i), alphaOf(i)};
        }) &&
        agrees(d3d, t, kind, [&](uint32_t i) {
            return Texel{static_cast<uint16_t>(i % (HalfOne + 1u)), static_cast<uint16_t>(i * 3u),
                         static_cast<uint16_t>(i ^ 0x8000u), alphaOf((i * 13u) % (HalfOne + 1u))};
        });
    t.usable = mixed;
    return t;
}

const Tables& tablesFor(Direct3DService& d3d, Kind kind) {
    static std::once_flag once[4];
    static Tables tables[4];
    const auto k = static_cast<size_t>(kind);
    std::call_once(once[k], [&] { tables[k] = make(d3d, kind); });
    return tables[k];
}

} // namespace

bool read(RenderBuffer& frame, Kind kind, ImageBuffer& image) {
    if (frame.format != Dxgi::R16G16B16A16_FLOAT || frame.sampleCount != 1 || !frame.texture || !frame.direct3D ||
        frame.width <= 0 || frame.height <= 0 || frame.texture->desc().width != uint32_t(frame.width) ||
        frame.texture->desc().height != uint32_t(frame.height))
        return false;
    // A frame with other alphas (a scene without a background) is likely followed by more of them:
    // after one, the next few straight reads of this target go to the pass at once.
    if (isStraight(kind) && frame.straightReadSkips > 0) {
        --frame.straightReadSkips;
        return false;
    }
    const Tables& t = tablesFor(*frame.direct3D, kind);
    if (!t.usable)
        return false;
    const Layout layout = layoutOf(kind);
    const auto width = static_cast<uint32_t>(frame.width), height = static_cast<uint32_t>(frame.height);
    const uint64_t bandPitch = uint64_t(width) * 8;
    if (bandPitch > UINT32_MAX)
        return false;
    image.format = layout.format;
    image.resize(int(width), int(height), int((uint64_t(width) * 4 + 31) / 32 * 32));
    // The rows are read band by band on this thread (the GL context's) and each band's conversion is
    // handed to the row helpers as soon as it is read, so the reads and the conversions overlap and
    // the conversions spread over the cores. The frame's half rows are kept between frames: taken
    // anew they would be fresh pages each frame.
    thread_local std::vector<uint16_t> halves;
    halves.resize(size_t(width) * 4 * height);
    std::atomic<bool> missed{false};
    {
        RowWorkers::Batch batch(RowWorkers::shared());
        for (uint32_t y = 0; y < height; y += BandRows) {
            const uint32_t rows = std::min(BandRows, height - y);
            uint16_t* band = halves.data() + size_t(y) * width * 4;
            if (!Platform::Gpu::readTextureRows(*frame.texture, y, rows, band, static_cast<uint32_t>(bandPitch)))
                return false; // the batch waits for the bands already handed out
            batch.post([&t, &image, &missed, kind, band, y, rows, width] {
                for (uint32_t r = 0; r < rows && !missed.load(std::memory_order_relaxed); ++r)
                    if (!convertRow(t, kind, band + size_t(r) * width * 4, image.row(int(y + r)), width))
                        missed.store(true, std::memory_order_relaxed);
            });
        }
        batch.wait();
    }
    if (missed.load()) {
        frame.straightReadSkips = StraightSkipsAfterMiss;
        return false;
    }
    return true;
}

} // namespace Media::FrameRead
