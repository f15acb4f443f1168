#include "media/pixel_convert.h"

#include "media/image_buffer.h"

#include <immintrin.h>

#include <cstring>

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
    case 28: convertRows<Order::Rgba>(image, width, height, rows, pitch); return true;
    case 87: convertRows<Order::Bgra>(image, width, height, rows, pitch); return true;
    case 88: convertRows<Order::Bgrx>(image, width, height, rows, pitch); return true;
    default: return false;
    }
}

} // namespace Media
