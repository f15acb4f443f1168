// The walk with F16C's conversions, built for AVX2 and F16C (media/CMakeLists.txt): entered only
// through BoxSumRows::walk where the processor has them.
#include "media/box_sum_walk.h"

namespace Media {

namespace {

template <int Mode>
struct F16cHalves : Lanes128 {
    static __m128 load(const uint16_t* p) { return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static void store(uint16_t* p, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_cvtps_ph(v, Mode)); }
};

// Two neighbouring pixels a lane: the same element-wise operations, eight floats at once.
template <int Mode>
struct F16cPairs {
    using V = __m256;
    static constexpr int pixels = 2;
    static V zero() { return _mm256_setzero_ps(); }
    static V set1(float f) { return _mm256_set1_ps(f); }
    static V add(V a, V b) { return _mm256_add_ps(a, b); }
    static V sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V load(const uint16_t* p) { return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))); }
    static void store(uint16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_cvtps_ph(v, Mode)); }
};

} // namespace

void boxSumWalkF16c(const BoxSumRows::Axis& a, bool alongY, const uint8_t* src, uint32_t srcPitch, uint8_t* dst,
                    uint32_t dstPitch, uint32_t from, uint32_t to, bool nearest) {
    if (nearest)
        walkLines<F16cHalves<_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC>, F16cPairs<_MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC>>(a, alongY, src, srcPitch, dst, dstPitch, from, to);
    else
        walkLines<F16cHalves<_MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC>, F16cPairs<_MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC>>(a, alongY, src, srcPitch, dst, dstPitch, from, to);
}

} // namespace Media
