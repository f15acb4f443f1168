#include "media/frame_read.h"

#include "media/direct3d_service.h"
#include "media/image_buffer.h"
#include "media/render_buffer.h"
#include "media/row_workers.h"
#include "media/shader.h"
#include "platform/gpu/texture_read.h"
#include "platform/gpu/pass_counter.h"

#include "core/log.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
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
    bool vector = false; // the opaque and clamped rows by arithmetic give the tables' bytes (bytesSixteens)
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

// ---- the straight read by arithmetic ----
// The un-premultiply pass divides each colour by the alpha in single precision (a zero alpha, either
// sign, gives 0, 0, 0, 0), and the target's conversion keeps the result between 0 and 1 (a NaN gives
// 0) and rounds x * 255 to the nearest byte, ties to even. The processor does the same operations on
// the same single-precision values: no half value divided by another gives a subnormal, so there is
// no flush-to-zero to match either. Checked against the pass on probes before use (straightAgrees).

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000u) << 16, exponent = (h >> 10) & 0x1Fu, mantissa = h & 0x3FFu;
    uint32_t bits;
    if (exponent == 0) {
        const float magnitude = float(mantissa) * 0x1p-24f; // exact: at most 10 bits
        std::memcpy(&bits, &magnitude, 4);
        bits |= sign;
    } else if (exponent == 31) {
        bits = sign | 0x7F800000u | (mantissa << 13);
    } else {
        bits = sign | ((exponent + 112u) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline uint8_t unorm8(float x) {
    x = x > 0.0f ? x : 0.0f; // a NaN becomes 0
    x = x < 1.0f ? x : 1.0f;
    return static_cast<uint8_t>(std::lrint(x * 255.0f));
}

// Pixels first .. width of a row; offsets as in Layout (RGBA or BGRA).
void straightPixels(const uint16_t* in, uint8_t* out, uint32_t first, uint32_t width, const int* offsets) {
    for (uint32_t x = first; x < width; ++x) {
        const uint16_t* h = in + size_t(x) * 4;
        uint8_t* o = out + size_t(x) * 4;
        const float a = halfToFloat(h[3]);
        if (a == 0.0f) {
            std::memset(o, 0, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c)
            o[offsets[c]] = unorm8(halfToFloat(h[c]) / a);
        o[offsets[3]] = unorm8(a);
    }
}

// Eight pixels a round, the same operations lane by lane: maxps returns its second operand (0) for a
// NaN, cvtps2dq rounds to nearest even under the default rounding mode.
__attribute__((target("avx2,f16c"))) uint32_t straightEights(const uint16_t* in, uint8_t* out, uint32_t width, bool bgra) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), scale = _mm256_set1_ps(255.0f);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        __m256i bytes[4];
        for (int k = 0; k < 4; ++k) {
            __m256 c = _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x + 2 * k) * 4)));
            if (bgra)
                c = _mm256_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2));
            const __m256 a = _mm256_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3));
            __m256 q = _mm256_blend_ps(_mm256_div_ps(c, a), c, 0x88);
            q = _mm256_andnot_ps(_mm256_cmp_ps(a, zero, _CMP_EQ_OQ), q);
            q = _mm256_min_ps(_mm256_max_ps(q, zero), one);
            bytes[k] = _mm256_cvtps_epi32(_mm256_mul_ps(q, scale));
        }
        // Packing interleaves the halves of the 128-bit lanes: pixels 0 2 4 6 | 1 3 5 7, put back.
        const __m256i packed = _mm256_packus_epi16(_mm256_packs_epi32(bytes[0], bytes[1]),
                                                   _mm256_packs_epi32(bytes[2], bytes[3]));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x) * 4), _mm256_permutevar8x32_epi32(packed, order));
    }
    return x;
}

// GCC 12's AVX-512 intrinsics start their pass-through operands from a self-initialised value,
// which the uninitialised-use warnings report at every use; the compiler's later headers no longer do.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// Pixels x .. x + 3 of a row of half RGBA as floats, one pixel a 128-bit lane; red and blue swapped
// for a BGRA result.
__attribute__((target("avx512f,avx512bw,f16c"))) inline __m512 pixelsAt(const uint16_t* in, uint32_t x, bool swap) {
    const __m512 c = _mm512_cvtph_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + size_t(x) * 4)));
    return swap ? _mm512_permute_ps(c, _MM_SHUFFLE(3, 0, 1, 2)) : c;
}

// Four rounds' 32-bit bytes (round k: pixels 4k .. 4k + 3) packed to sixteen pixels of bytes, stored in
// pixel order.
__attribute__((target("avx512f,avx512bw,f16c"))) inline void storeSixteen(uint8_t* out, const __m512i (&bytes)[4]) {
    // Pixel 4k + l sits in 128-bit lane l, place k, after the packs.
    const __m512i order = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i packed =
        _mm512_packus_epi16(_mm512_packs_epi32(bytes[0], bytes[1]), _mm512_packs_epi32(bytes[2], bytes[3]));
    _mm512_storeu_si512(out, _mm512_permutexvar_epi32(order, packed));
}

// q * 255 kept under 255 and rounded; see straightSixteens.
__attribute__((target("avx512f"))) inline __m512i byteOf(__m512 q) {
    const __m512 scale = _mm512_set1_ps(255.0f);
    return _mm512_cvtps_epi32(_mm512_min_ps(scale, _mm512_mul_ps(q, scale)));
}

// The same sixteen pixels a round on 512-bit registers, each channel of the sixteen gathered in a
// register of its own first: the three colour divisions are the only ones (no lane divides the alpha
// by itself). The pass's clamp to 0 .. 1 before the scaling is one minimum after it: for q above 1,
// q * 255 rounds to 255 or more; a NaN is the minimum's second operand, so it goes on to the
// conversion, whose integer indefinite saturates to 0 in the packs, as negatives do.
template <bool bgra>
__attribute__((target("avx512f,avx512bw,f16c"))) uint32_t straightSixteens(const uint16_t* in, uint8_t* out,
                                                                          uint32_t width) {
    alignas(64) static constexpr uint16_t redGreen[32] = {0,  4,  8,  12, 16, 20, 24, 28, 32, 36, 40,
                                                          44, 48, 52, 56, 60, 1,  5,  9,  13, 17, 21,
                                                          25, 29, 33, 37, 41, 45, 49, 53, 57, 61};
    alignas(64) static constexpr uint16_t blueAlpha[32] = {2,  6,  10, 14, 18, 22, 26, 30, 34, 38, 42,
                                                           46, 50, 54, 58, 62, 3,  7,  11, 15, 19, 23,
                                                           27, 31, 35, 39, 43, 47, 51, 55, 59, 63};
    // After the packs a 128-bit lane holds four pixels channel by channel: back to pixel order.
    alignas(16) static constexpr int8_t rgba[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    alignas(16) static constexpr int8_t bgraOrder[16] = {8, 4, 0, 12, 9, 5, 1, 13, 10, 6, 2, 14, 11, 7, 3, 15};
    const __m512i rg = _mm512_load_si512(redGreen), ba = _mm512_load_si512(blueAlpha);
    const __m512i order =
        _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(bgra ? bgraOrder : rgba)));
    const __m512 zero = _mm512_setzero_ps();
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const uint16_t* p = in + size_t(x) * 4;
        const __m512i first = _mm512_loadu_si512(p), second = _mm512_loadu_si512(p + 32);
        const __m512i redsGreens = _mm512_permutex2var_epi16(first, rg, second);
        const __m512i bluesAlphas = _mm512_permutex2var_epi16(first, ba, second);
        const __m512 a = _mm512_cvtph_ps(_mm512_extracti64x4_epi64(bluesAlphas, 1));
        const __mmask16 divided = _mm512_cmp_ps_mask(a, zero, _CMP_NEQ_UQ); // a zero alpha gives 0, 0, 0, 0
        const __m512i r = byteOf(_mm512_maskz_div_ps(divided, _mm512_cvtph_ps(_mm512_castsi512_si256(redsGreens)), a));
        const __m512i g =
            byteOf(_mm512_maskz_div_ps(divided, _mm512_cvtph_ps(_mm512_extracti64x4_epi64(redsGreens, 1)), a));
        const __m512i b = byteOf(_mm512_maskz_div_ps(divided, _mm512_cvtph_ps(_mm512_castsi512_si256(bluesAlphas)), a));
        const __m512i alpha = byteOf(a);
        const __m512i packed = _mm512_packus_epi16(_mm512_packs_epi32(r, g), _mm512_packs_epi32(b, alpha));
        _mm512_storeu_si512(out + size_t(x) * 4, _mm512_shuffle_epi8(packed, order));
    }
    return x;
}

enum class Vector { None, Eights, Sixteens };

Vector straightVector() {
    static const Vector supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                            __builtin_cpu_supports("f16c")
                                        ? Vector::Sixteens
                                    : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("f16c") ? Vector::Eights
                                                                                                        : Vector::None;
    return supported;
}

void straightRow(Kind kind, const uint16_t* in, uint8_t* out, uint32_t width) {
    const Layout layout = layoutOf(kind);
    const bool bgra = kind == Kind::StraightBgra;
    uint32_t done = 0;
    switch (straightVector()) {
    case Vector::Sixteens:
        done = bgra ? straightSixteens<true>(in, out, width) : straightSixteens<false>(in, out, width);
        [[fallthrough]];
    case Vector::Eights: done += straightEights(in + size_t(done) * 4, out + size_t(done) * 4, width - done, bgra); break;
    case Vector::None: break;
    }
    straightPixels(in, out, done, width, layout.offsets);
}

// The opaque and clamped reads by arithmetic, sixteen pixels a round: each value kept in 0 .. 1 and
// rounded as above; the clamped colour bytes kept under the alpha's byte (255 under a NaN alpha),
// as the tables do. Used only where it gives every table byte (checked when the tables are made).
// The kinds are template arguments and the four rounds written out: with the kinds as arguments
// and the rounds in a loop, the loop tested them on every round and kept the rounds' bytes on the
// stack.
template <bool clamp, bool bgr>
__attribute__((target("avx512f,avx512bw,f16c"))) inline __m512i bytesOfFour(const uint16_t* in, uint32_t x) {
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f), scale = _mm512_set1_ps(255.0f);
    const __m512i full = _mm512_set1_epi32(255);
    const __m512 c = pixelsAt(in, x, bgr);
    const __m512i b = _mm512_cvtps_epi32(_mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(c, zero), one), scale));
    if constexpr (clamp) {
        const __m512 a = _mm512_permute_ps(c, _MM_SHUFFLE(3, 3, 3, 3));
        const __m512i limit = _mm512_mask_mov_epi32(_mm512_shuffle_epi32(b, _MM_PERM_DDDD),
                                                    _mm512_cmp_ps_mask(a, a, _CMP_UNORD_Q), full);
        return _mm512_mask_mov_epi32(_mm512_min_epu32(b, limit), 0x8888, b);
    } else {
        return _mm512_mask_mov_epi32(b, 0x8888, full);
    }
}

template <bool clamp, bool bgr>
__attribute__((target("avx512f,avx512bw,f16c"))) uint32_t bytesSixteens(const uint16_t* in, uint8_t* out,
                                                                       uint32_t width) {
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512i bytes[4] = {bytesOfFour<clamp, bgr>(in, x), bytesOfFour<clamp, bgr>(in, x + 4),
                                  bytesOfFour<clamp, bgr>(in, x + 8), bytesOfFour<clamp, bgr>(in, x + 12)};
        storeSixteen(out + size_t(x) * 4, bytes);
    }
    return x;
}

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#pragma GCC diagnostic pop
#endif

uint32_t bytesSixteens(const uint16_t* in, uint8_t* out, uint32_t width, bool clamp, bool bgr) {
    if (clamp)
        return bgr ? bytesSixteens<true, true>(in, out, width) : bytesSixteens<true, false>(in, out, width);
    return bgr ? bytesSixteens<false, true>(in, out, width) : bytesSixteens<false, false>(in, out, width);
}

// Whether the arithmetic gives the pass's bytes for the texels of texelOf.
template <class TexelOf>
bool straightAgrees(Direct3DService& d3d, Kind kind, const TexelOf& texelOf) {
    ImageBuffer passed;
    drawProbe(d3d, layoutOf(kind), texelOf, passed);
    std::vector<uint16_t> row(size_t(Side) * 4);
    std::vector<uint8_t> mine(size_t(Side) * 4);
    for (uint32_t y = 0; y < Side; ++y) {
        for (uint32_t x = 0; x < Side; ++x) {
            const Texel t = texelOf(y * Side + x);
            std::copy(t.begin(), t.end(), row.begin() + ptrdiff_t(x) * 4);
        }
        straightRow(kind, row.data(), mine.data(), Side);
        if (std::memcmp(mine.data(), passed.row(int(y)), mine.size()) != 0)
            return false;
    }
    return true;
}

// Every half value as the alpha and in each colour channel, beside unrelated ones (specials, values
// past 1, negatives), premultiplied colours of alphas in 0 .. 1, and quotients near every byte's
// rounding edge.
bool straightUsable(Direct3DService& d3d, Kind kind) {
    static std::once_flag once[2];
    static bool usable[2];
    const size_t k = kind == Kind::Straight ? 0 : 1;
    std::call_once(once[k], [&] {
        const auto h = [](uint32_t v) { return static_cast<uint16_t>(v); };
        usable[k] =
            straightAgrees(d3d, kind, [&](uint32_t i) { return Texel{h(i * 40503u + 7u), h(~i), h(i * 9973u), h(i)}; }) &&
            straightAgrees(d3d, kind, [&](uint32_t i) { return Texel{h(i), h(i * 3u), h(i ^ 0x8000u), h(i * 7919u)}; }) &&
            straightAgrees(d3d, kind, [&](uint32_t i) {
                const uint32_t a = (i * 13u) % (HalfOne + 1u);
                return Texel{h(i % (a + 1u)), h((i * 7u) % (a + 1u)), h(a - i % (a + 1u)), h(a)};
            }) &&
            straightAgrees(d3d, kind, [&](uint32_t i) {
                return Texel{h(i % (HalfOne + 1u)), h((i * 40503u) % (HalfOne + 1u)), h(i >> 2), h((i * 5u) % (HalfOne + 1u))};
            });
        if (!usable[k])
            System::Log::info("Media::FrameRead", "straight read-backs keep the conversion pass on this device.");
    });
    return usable[k];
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
    // Rows by arithmetic where every value's byte is the table's, and the probe's rows agree too.
    if (t.usable && !isStraight(kind) && straightVector() == Vector::Sixteens) {
        bool values = true;
        for (uint32_t i = 0; i < Values && values; ++i) {
            const uint8_t b = unorm8(halfToFloat(static_cast<uint16_t>(i)));
            values = t.colour[0][i] == b && t.colour[1][i] == b && t.colour[2][i] == b &&
                     (kind == Kind::Opaque || t.alpha[i] == b);
        }
        std::vector<uint16_t> row(size_t(Values) * 4);
        for (uint32_t i = 0; i < Values; ++i) {
            const Texel texel{static_cast<uint16_t>(i), static_cast<uint16_t>(i * 40503u + 7u),
                              static_cast<uint16_t>(~i * 3u), static_cast<uint16_t>(i % 3 ? i * 7919u : i % (HalfOne + 1u))};
            std::copy(texel.begin(), texel.end(), row.begin() + ptrdiff_t(i) * 4);
        }
        std::vector<uint8_t> byTables(size_t(Values) * 4), byArithmetic(size_t(Values) * 4);
        convertRow(t, kind, row.data(), byTables.data(), Values);
        bytesSixteens(row.data(), byArithmetic.data(), Values, kind == Kind::ClampToAlpha, layout.offsets[0] == 2);
        t.vector = values && byTables == byArithmetic;
    }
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

bool read(RenderBuffer& frame, Kind kind, ImageBuffer& image) { return read(frame, kind, image, RowWorkers::shared()); }

bool read(RenderBuffer& frame, Kind kind, ImageBuffer& image, RowWorkers& helpers) {
    if (frame.format != Dxgi::R16G16B16A16_FLOAT || frame.sampleCount != 1 || !frame.texture || !frame.direct3D ||
        frame.width <= 0 || frame.height <= 0 || frame.texture->desc().width != uint32_t(frame.width) ||
        frame.texture->desc().height != uint32_t(frame.height))
        return false;
    // A straight read by arithmetic takes any alpha; through the tables only 0 and 1.
    const bool arithmetic = isStraight(kind) && straightUsable(*frame.direct3D, kind);
    // A frame with other alphas (a scene without a background) is likely followed by more of them:
    // after one, the next few straight reads of this target go to the pass at once.
    if (isStraight(kind) && !arithmetic && frame.straightReadSkips > 0) {
        --frame.straightReadSkips;
        return false;
    }
    const Tables* tables = arithmetic ? nullptr : &tablesFor(*frame.direct3D, kind);
    if (tables && !tables->usable)
        return false;
    const Layout layout = layoutOf(kind);
    const auto width = static_cast<uint32_t>(frame.width), height = static_cast<uint32_t>(frame.height);
    const uint64_t bandPitch = uint64_t(width) * 8;
    if (bandPitch > UINT32_MAX)
        return false;
    image.format = layout.format;
    image.resize(int(width), int(height), int((uint64_t(width) * 4 + 31) / 32 * 32));
    // Each band is read and converted by whichever thread takes it (this one and the row helpers),
    // each through its own context, so the reads run side by side as well as the conversions. The
    // others' contexts see the frame once this one's work on it is finished. A texture promised
    // rows or a clear gets them first, so the wait covers them too.
    (void)frame.texture->name();
    frame.direct3D->context()->finish();
    Platform::Gpu::Texture2D& texture = *frame.texture;
    std::atomic<bool> missed{false}, failed{false};
    const auto part = [&](unsigned band) {
        if (missed.load(std::memory_order_relaxed) || failed.load(std::memory_order_relaxed))
            return;
        const uint32_t y = band * BandRows, rows = std::min(BandRows, height - y);
        // Kept per thread: a band's rows stay in this core's cache from the read to the conversion.
        thread_local std::vector<uint16_t> halves;
        halves.resize(size_t(BandRows) * width * 4);
        bool done = false;
        try {
            done = Platform::Gpu::readTargetRows(texture, y, rows, halves.data(), static_cast<uint32_t>(bandPitch));
        } catch (const std::exception& e) {
            System::Log::error("Media::FrameRead", "band not read.\n%s", e.what());
        }
        if (!done) {
            failed.store(true, std::memory_order_relaxed);
            return;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            const uint16_t* in = halves.data() + size_t(r) * width * 4;
            uint8_t* out = image.row(int(y + r));
            if (arithmetic) {
                straightRow(kind, in, out, width);
            } else if (tables->vector) {
                const uint32_t done = bytesSixteens(in, out, width, kind == Kind::ClampToAlpha, layout.offsets[0] == 2);
                convertRow(*tables, kind, in + size_t(done) * 4, out + size_t(done) * 4, width - done);
            } else if (!convertRow(*tables, kind, in, out, width)) {
                missed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };
    helpers.run((height + BandRows - 1) / BandRows, part);
    if (failed.load())
        return false;
    if (missed.load()) {
        frame.straightReadSkips = StraightSkipsAfterMiss;
        return false;
    }
    Platform::Gpu::countProcessorPassPixels(uint64_t(width) * height);
    return true;
}

} // namespace Media::FrameRead
