#include "media/box_sum_rows.h"

#include "media/box_sum_walk.h"
#include "media/row_workers.h"
#include "platform/gpu/pass_counter.h"

#include <algorithm>
#include <cstring>

namespace Media {

// media/box_sum_rows_f16c.cpp
void boxSumWalkF16c(const BoxSumRows::Axis& a, bool alongY, const uint8_t* src, uint32_t srcPitch, uint8_t* dst,
                    uint32_t dstPitch, uint32_t from, uint32_t to, bool nearest);

namespace {

// Parts of a walk for each thread that may take them.
constexpr unsigned PartsPerThread = 4;

float halfToFloat(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1fu, mantissa = h & 0x3ffu;
    uint32_t bits;
    if (exponent == 0) {
        // Zero or subnormal: mantissa units of 2^-24, exact in a float.
        float f = static_cast<float>(mantissa) * 5.9604644775390625e-8f;
        std::memcpy(&bits, &f, 4);
        bits |= sign;
    } else if (exponent == 31) {
        bits = sign | 0x7f800000u | (mantissa << 13) | (mantissa ? 0x400000u : 0u);
    } else {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// As F16C's conversion rounds: toward zero (overflow to the largest finite half) or to the nearest,
// ties to even (overflow to infinity).
template <bool Nearest>
uint16_t floatToHalf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7fffffffu;
    if (magnitude >= 0x7f800000u) // infinity or NaN (quietened)
        return static_cast<uint16_t>(sign | 0x7c00u | (magnitude > 0x7f800000u ? 0x200u | ((magnitude >> 13) & 0x3ffu) : 0u));
    if (magnitude >= 0x47800000u) // 2^16 and up
        return static_cast<uint16_t>(sign | (Nearest ? 0x7c00u : 0x7bffu));
    uint32_t h, rest, halfway;
    if (magnitude >= 0x38800000u) { // a normal half
        h = ((magnitude >> 23) - 112) << 10 | ((magnitude >> 13) & 0x3ffu);
        rest = magnitude & 0x1fffu;
        halfway = 0x1000u;
    } else {
        const uint32_t shift = 126 - (magnitude >> 23);  // down to units of 2^-24, the smallest half
        if (magnitude < 0x00800000u || shift >= 32)  // zero, a float subnormal, or far below half a unit
            return sign;
        const uint32_t m = (magnitude & 0x7fffffu) | 0x800000u;
        h = m >> shift;
        rest = m & ((1u << shift) - 1);
        halfway = 1u << (shift - 1);
    }
    if (Nearest && (rest > halfway || (rest == halfway && (h & 1u))))
        ++h; // may carry into the exponent, as it should
    return static_cast<uint16_t>(sign | h);
}

template <bool Nearest>
struct PlainHalves : Lanes128 {
    static __m128 load(const uint16_t* p) {
        return _mm_setr_ps(halfToFloat(p[0]), halfToFloat(p[1]), halfToFloat(p[2]), halfToFloat(p[3]));
    }
    static void store(uint16_t* p, __m128 v) {
        alignas(16) float f[4];
        _mm_store_ps(f, v);
        for (int c = 0; c < 4; ++c)
            p[c] = floatToHalf<Nearest>(f[c]);
    }
};

bool hasVectorConversions() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("f16c");
}

} // namespace

bool BoxSumRows::vectorized() {
    static const bool has = hasVectorConversions();
    return has && allowVector();
}

bool& BoxSumRows::allowVector() {
    static bool allow = true;
    return allow;
}

bool BoxSumRows::walk(const Axis& a, bool alongY, const uint8_t* src, uint32_t srcPitch, uint32_t lines, uint8_t* dst,
                      uint32_t dstPitch, Rounding rounding, unsigned threads) {
    if (a.variant < 0 || a.variant > 2 || a.first < 1 || a.second < 1 || a.size < 1 || a.between < 1 || a.length < 1 ||
        a.segment < 1 || !src || !dst || lines == 0)
        return false;
    Platform::Gpu::countProcessorPassPixels(uint64_t(lines) * uint64_t(a.length));
    const bool vector = vectorized(), nearest = rounding == Rounding::NearestEven;
    auto part = [&](uint32_t from, uint32_t to) {
        if (vector)
            boxSumWalkF16c(a, alongY, src, srcPitch, dst, dstPitch, from, to, nearest);
        else if (nearest)
            walkLines<PlainHalves<true>, PlainHalves<true>>(a, alongY, src, srcPitch, dst, dstPitch, from, to);
        else
            walkLines<PlainHalves<false>, PlainHalves<false>>(a, alongY, src, srcPitch, dst, dstPitch, from, to);
    };
    // Parts of whole groups of the lines a walk takes at once.
    const uint32_t unit = alongY ? ColumnsAtOnce : RowsAtOnce;
    const uint32_t groups = (lines + unit - 1) / unit;
    // Several parts a thread: the free threads take the parts of one that has no core yet.
    const unsigned count = std::max(1u, std::min<unsigned>(threads > 1 ? threads * PartsPerThread : 1, groups));
    if (count == 1) {
        part(0, lines);
        return true;
    }
    RowWorkers::shared().run(count, [&](unsigned i) {
        const uint32_t from = static_cast<uint32_t>(uint64_t(groups) * i / count) * unit;
        const uint32_t to = std::min<uint32_t>(lines, static_cast<uint32_t>(uint64_t(groups) * (i + 1) / count) * unit);
        if (from < to)
            part(from, to);
    });
    return true;
}

} // namespace Media
