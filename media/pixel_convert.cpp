#include "media/pixel_convert.h"

#include "media/image_buffer.h"
#include "media/row_workers.h"
#include "platform/gpu/pass_counter.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace Media {

namespace {

// The float the software driver multiplies an 8-bit channel by.
constexpr float kScale = static_cast<float>(1.0 / 255.0);

enum class Order { Rgba, Bgra, Bgrx };

// Two pixels per step: bytes to floats, times the scale, colour times alpha (or alpha made 1), then
// to half floats rounded toward zero, as the driver's render target store rounds.
template <Order order>
__attribute__((target("avx2,f16c"))) void convertRow(const uint8_t* src, uint16_t* dst, uint32_t width) {
    const __m128i swap = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m256 scale = _mm256_set1_ps(kScale);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256i alphaLanes = _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7);
    uint32_t x = 0;
    for (; x + 2 <= width; x += 2) {
        __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + x * 4));
        if constexpr (order != Order::Rgba)
            bytes = _mm_shuffle_epi8(bytes, swap);
        __m256 c = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), scale);
        if constexpr (order == Order::Bgrx) {
            c = _mm256_blend_ps(c, one, 0x88);
        } else {
            const __m256 a = _mm256_blend_ps(_mm256_permutevar8x32_ps(c, alphaLanes), one, 0x88);
            c = _mm256_mul_ps(c, a);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), _mm256_cvtps_ph(c, _MM_FROUND_TO_ZERO));
    }
    if (x < width) {
        uint32_t word;
        std::memcpy(&word, src + x * 4, 4);
        __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(word));
        if constexpr (order != Order::Rgba)
            bytes = _mm_shuffle_epi8(bytes, swap);
        __m128 c = _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(bytes)), _mm_set1_ps(kScale));
        if constexpr (order == Order::Bgrx) {
            c = _mm_blend_ps(c, _mm_set1_ps(1.0f), 0x8);
        } else {
            const __m128 a = _mm_blend_ps(_mm_shuffle_ps(c, c, 0xFF), _mm_set1_ps(1.0f), 0x8);
            c = _mm_mul_ps(c, a);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x * 4), _mm_cvtps_ph(c, _MM_FROUND_TO_ZERO));
    }
}

template <Order order>
void convertRows(const ImageBuffer& image, uint32_t width, uint32_t height, uint8_t* rows, uint32_t pitch) {
    for (uint32_t y = 0; y < height; ++y)
        convertRow<order>(image.row(static_cast<int>(y)), reinterpret_cast<uint16_t*>(rows + static_cast<size_t>(y) * pitch),
                          width);
}

// One YUY2 texel's two pixels as (U, Y, V, 1) bytes times the scale plus the offset, in two halves.
__attribute__((target("avx2,f16c"))) inline __m256 yuy2Vector(const uint8_t* texel, __m256 offset) {
    // (Y0, U, Y1, V) -> (U, Y0, V, -) (U, Y1, V, -); the fourth lane becomes 1.
    const __m128i spread = _mm_setr_epi8(1, 0, 3, 3, 1, 2, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1);
    uint32_t word;
    std::memcpy(&word, texel, 4);
    const __m128i bytes = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(word)), spread);
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), _mm256_set1_ps(kScale));
    return _mm256_add_ps(_mm256_blend_ps(t, _mm256_set1_ps(1.0f), 0x88), offset);
}

__attribute__((target("avx2,f16c"))) inline __m256 yuy2Lane(__m256 v, int j) {
    return _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(j, j, j, j, 4 + j, 4 + j, 4 + j, 4 + j));
}

__attribute__((target("avx2,f16c"))) inline void storeHalves(uint16_t* dst, __m256 c, bool both) {
    const __m128i halves = _mm256_cvtps_ph(c, _MM_FROUND_TO_ZERO);
    if (both)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), halves);
    else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), halves);
}

// c + column * v, rounded after the product and after the sum. Compiled without FMA so that the
// compiler cannot fuse the two (nor can it in the row loop below, which has no FMA either).
__attribute__((target("avx2,f16c"))) inline __m256 addProduct(__m256 c, __m256 column, __m256 v) {
    return _mm256_add_ps(c, _mm256_mul_ps(column, v));
}

// c + column * v rounded once.
__attribute__((target("avx2,f16c,fma"))) __m256 addFusedProduct(__m256 c, __m256 column, __m256 v) {
    return _mm256_fmadd_ps(column, v, c);
}

// Eight pixels at once, each channel of all eight in one vector (the texels' U, Y, V and 1 spread
// to eight lanes each): the same products and sums per channel as yuy2RowSummed's, in its order,
// then each channel's halves interleaved into the pixels. `matrix` holds transform[c][j] for every
// channel c and entry j, `shift` the offset, both as eight equal lanes.
// The bytes `pick` takes, times the scale, plus the offset.
__attribute__((target("avx2,f16c"))) inline __m256 yuy2Spread(__m128i bytes, __m128i pick, __m256 offset) {
    const __m256 t = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_shuffle_epi8(bytes, pick))),
                                   _mm256_set1_ps(kScale));
    return _mm256_add_ps(t, offset);
}

template <bool backward, __m256 (*add)(__m256, __m256, __m256)>
__attribute__((target("avx2,f16c"))) inline void yuy2Eight(const uint8_t* src, uint16_t* dst, const __m256 matrix[4][4],
                                                           const __m256 shift[4]) {
    constexpr int first = backward ? 3 : 0, step = backward ? -1 : 1;
    // (Y0, U, Y1, V) x 4 -> U U U U U U U U | Y0 Y1 ... | V V ...
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i us = _mm_setr_epi8(1, 1, 5, 5, 9, 9, 13, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i ys = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i vs = _mm_setr_epi8(3, 3, 7, 7, 11, 11, 15, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256 v[4] = {yuy2Spread(bytes, us, shift[0]), yuy2Spread(bytes, ys, shift[1]), yuy2Spread(bytes, vs, shift[2]),
                         _mm256_add_ps(_mm256_set1_ps(1.0f), shift[3])};
    __m128i h[4];
    for (int c = 0; c < 4; ++c) {
        __m256 sum = _mm256_mul_ps(matrix[c][first], v[first]);
        for (int k = 1, j = first + step; k < 4; ++k, j += step)
            sum = add(sum, matrix[c][j], v[j]);
        h[c] = _mm256_cvtps_ph(sum, _MM_FROUND_TO_ZERO);
    }
    const __m128i rgLow = _mm_unpacklo_epi16(h[0], h[1]), rgHigh = _mm_unpackhi_epi16(h[0], h[1]);
    const __m128i baLow = _mm_unpacklo_epi16(h[2], h[3]), baHigh = _mm_unpackhi_epi16(h[2], h[3]);
    __m128i* out = reinterpret_cast<__m128i*>(dst);
    _mm_storeu_si128(out, _mm_unpacklo_epi32(rgLow, baLow));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(rgLow, baLow));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(rgHigh, baHigh));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(rgHigh, baHigh));
}

template <bool backward, __m256 (*add)(__m256, __m256, __m256)>
__attribute__((target("avx2,f16c"))) void yuy2RowSummed(const uint8_t* src, uint16_t* dst, uint32_t width,
                                                        const __m256 columns[4], __m256 offset) {
    constexpr int first = backward ? 3 : 0, step = backward ? -1 : 1;
    alignas(32) float lanes[4][8], shifts[8];
    for (int j = 0; j < 4; ++j)
        _mm256_store_ps(lanes[j], columns[j]);
    _mm256_store_ps(shifts, offset);
    __m256 matrix[4][4], shift[4];
    for (int c = 0; c < 4; ++c) {
        for (int j = 0; j < 4; ++j)
            matrix[c][j] = _mm256_set1_ps(lanes[j][c]);
        shift[c] = _mm256_set1_ps(shifts[c]);
    }
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8)
        yuy2Eight<backward, add>(src + x * 2, dst + x * 4, matrix, shift);
    for (; x < width; x += 2) {
        const __m256 v = yuy2Vector(src + (x / 2) * 4, offset);
        __m256 c = _mm256_mul_ps(columns[first], yuy2Lane(v, first));
        for (int k = 1, j = first + step; k < 4; ++k, j += step)
            c = add(c, columns[j], yuy2Lane(v, j));
        storeHalves(dst + x * 4, c, x + 1 < width);
    }
}

template <PixelConvert::Sum sum>
void yuy2Row(const uint8_t* src, uint16_t* dst, uint32_t width, const __m256 columns[4], __m256 offset) {
    constexpr bool backward = sum == PixelConvert::Sum::Backward || sum == PixelConvert::Sum::BackwardFused;
    if constexpr (sum == PixelConvert::Sum::Forward || sum == PixelConvert::Sum::Backward)
        yuy2RowSummed<backward, addProduct>(src, dst, width, columns, offset);
    else
        yuy2RowSummed<backward, addFusedProduct>(src, dst, width, columns, offset);
}

template <PixelConvert::Sum sum>
__attribute__((target("avx2,f16c"))) void yuy2Rows(const ImageBuffer& image, uint32_t width, uint32_t first,
                                                   uint32_t last, const float transform[4][4], const float offset[4],
                                                   uint8_t* rows, uint32_t pitch) {
    __m256 columns[4];
    for (int j = 0; j < 4; ++j)
        columns[j] = _mm256_setr_ps(transform[0][j], transform[1][j], transform[2][j], transform[3][j], transform[0][j],
                                    transform[1][j], transform[2][j], transform[3][j]);
    const __m256 shift =
        _mm256_setr_ps(offset[0], offset[1], offset[2], offset[3], offset[0], offset[1], offset[2], offset[3]);
    for (uint32_t y = first; y < last; ++y)
        yuy2Row<sum>(image.row(static_cast<int>(y)), reinterpret_cast<uint16_t*>(rows + static_cast<size_t>(y) * pitch),
                     width, columns, shift);
}

} // namespace

bool PixelConvert::available() {
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("f16c");
    return supported;
}

bool PixelConvert::toPremultipliedHalf(const ImageBuffer& image, uint32_t width, uint32_t height, uint8_t* rows,
                                       uint32_t pitch) {
    if (!available() || width > static_cast<uint32_t>(image.width) || height > static_cast<uint32_t>(image.height) ||
        pitch < width * 8)
        return false;
    switch (image.format) {
    case 28: convertRows<Order::Rgba>(image, width, height, rows, pitch); break;
    case 87: convertRows<Order::Bgra>(image, width, height, rows, pitch); break;
    case 88: convertRows<Order::Bgrx>(image, width, height, rows, pitch); break;
    default: return false;
    }
    Platform::Gpu::countProcessorPassPixels(uint64_t(width) * height);
    return true;
}

bool PixelConvert::yuy2ToHalf(const ImageBuffer& image, uint32_t width, uint32_t height, const float transform[4][4],
                              const float offset[4], Sum sum, uint8_t* rows, uint32_t pitch, unsigned threads) {
    static const bool fused = __builtin_cpu_supports("fma");
    if ((sum == Sum::ForwardFused || sum == Sum::BackwardFused) && !fused)
        return false;
    if (!available() || image.format != 107 || width > static_cast<uint32_t>(image.width) ||
        height > static_cast<uint32_t>(image.height) || pitch < width * 8)
        return false;
    Platform::Gpu::countProcessorPassPixels(uint64_t(width) * height);
    auto part = [&](uint32_t first, uint32_t last) {
        switch (sum) {
        case Sum::Forward: yuy2Rows<Sum::Forward>(image, width, first, last, transform, offset, rows, pitch); break;
        case Sum::Backward: yuy2Rows<Sum::Backward>(image, width, first, last, transform, offset, rows, pitch); break;
        case Sum::ForwardFused:
            yuy2Rows<Sum::ForwardFused>(image, width, first, last, transform, offset, rows, pitch);
            break;
        case Sum::BackwardFused:
            yuy2Rows<Sum::BackwardFused>(image, width, first, last, transform, offset, rows, pitch);
            break;
        }
    };
    // Threads pay off only on large pictures: at least 32 rows a part. Several parts a thread, so
    // that the threads that have a core take the parts of one that has none yet.
    const unsigned count = threads <= 1 ? 1 : std::clamp<unsigned>(std::min<unsigned>(threads * 4, height / 32), 1, 64);
    const uint32_t band = (height + count - 1) / count;
    RowWorkers::shared().run(count, [&](unsigned i) { part(std::min(height, i * band), std::min(height, (i + 1) * band)); });
    return true;
}

} // namespace Media
