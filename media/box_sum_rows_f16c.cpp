// The walk with F16C's conversions, built for AVX2 and F16C (media/CMakeLists.txt): entered only
// through BoxSumRows::walk where the processor has them.
#include "media/box_sum_walk.h"

namespace Media {

namespace {

// Wide lanes (eight floats) a group of the inner steps holds in registers: a column walk's wide
// lane is two neighbouring pixels, so four of them read one 64-byte line of each row; a row walk's
// is one pixel of two rows.
constexpr int ColumnGroup = 4;
constexpr int RowGroup = 2;

// A segment of the three-load walk (LaneWalk::run: variants 0 and 1, boxes equal or the first one
// wider) for G wide lanes (eight floats each): the walk's operations in its order, with its sums held
// in registers rather than in the walk's arrays. Samples and intermediate pixels are checked against
// the line only in the steps near its ends (`s.from` .. `s.to` need no check). Layout gives the wide
// lanes: it loads and stores them.
template <class Layout, int G, bool Equal, int Mode>
void segmentGroup(const SegmentSteps& s, const WalkLines& l, int w0) {
    const __m256 d = _mm256_set1_ps(s.divide), zero = _mm256_setzero_ps();
    // Copies: the stores may alias anything, the walk's lines included.
    const ptrdiff_t srcStep = l.srcStep, srcLane = l.srcLane, dstStep = l.dstStep, dstLane = l.dstLane;
    const uint16_t* const src = l.src;
    uint16_t* const dst = l.dst;
    const auto size = static_cast<uint32_t>(s.size), between = static_cast<uint32_t>(s.between);
    // Sample k (transparent outside the line), and whether intermediate pixel k lies inside it.
    auto at = [&](int k, int g) {
        return static_cast<uint32_t>(k) < size ? Layout::load(src + static_cast<ptrdiff_t>(k) * srcStep, srcLane, w0 + g)
                                               : zero;
    };
    auto inside = [&](int k) { return static_cast<uint32_t>(k) < between; };

    __m256 le[G], tr[G], sum[G], r0[G], r1[G], r2[G];
    const int begin = s.begin, p = begin + s.first;
    // Outside the line zero is added, as the walk adds it.
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
        le[g] = zero;
        for (int j = p + s.low; j <= p + s.high; ++j)
            le[g] = _mm256_add_ps(le[g], at(j, g));
        sum[g] = zero;
        if (s.first < s.last)
            sum[g] = _mm256_add_ps(sum[g], inside(p) ? le[g] : zero);
        for (int k = p + 1; k < begin + s.last; ++k) {
            le[g] = _mm256_add_ps(le[g], at(k + s.high, g));
            le[g] = _mm256_sub_ps(le[g], at(k - 1 + s.low, g));
            sum[g] = _mm256_add_ps(sum[g], inside(k) ? le[g] : zero);
        }
        tr[g] = zero;
        for (int j = p + s.low; j <= p + s.high; ++j)
            tr[g] = _mm256_add_ps(tr[g], at(j, g));
        if (s.first < s.last) {
            le[g] = _mm256_add_ps(le[g], at(begin + s.last + s.high, g));
            le[g] = _mm256_sub_ps(le[g], at(begin + s.last - 1 + s.low, g));
        }
        sum[g] = _mm256_add_ps(sum[g], inside(begin + s.last) ? le[g] : zero);
        Layout::template store<Mode>(dst + static_cast<ptrdiff_t>(begin) * dstStep, dstLane, w0 + g,
                                     _mm256_mul_ps(sum[g], d));
        sum[g] = _mm256_sub_ps(sum[g], inside(p) ? tr[g] : zero);
        if constexpr (Equal) {
            r0[g] = r1[g] = zero;
        } else {
            r0[g] = at(begin - 2 + s.intake, g);
            r1[g] = at(begin - 1 + s.intake, g);
        }
        r2[g] = at(begin + s.intake, g);
    }
    // The steps near the line's ends check their samples and intermediate pixels; those between,
    // [from, to), need not. (One loop each, not a lambda: the sums stay in registers.)
    int i = begin + 1;
    const int from = std::clamp(s.from, i, s.end), to = std::clamp(s.to, from, s.end);
    for (int round = 0; round < 2; ++round) {
        for (const int stop = round == 0 ? from : s.end; i < stop; ++i) {
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g) {
                le[g] = _mm256_add_ps(le[g], at(i + s.reach, g));
                le[g] = _mm256_sub_ps(le[g], Equal ? r2[g] : r0[g]);
                sum[g] = _mm256_add_ps(sum[g], inside(i + s.last) ? le[g] : zero);
                Layout::template store<Mode>(dst + static_cast<ptrdiff_t>(i) * dstStep, dstLane, w0 + g,
                                             _mm256_mul_ps(sum[g], d));
                const __m256 n = at(i + s.intake, g);
                tr[g] = _mm256_add_ps(tr[g], n);
                tr[g] = _mm256_sub_ps(tr[g], at(i + s.drop, g));
                sum[g] = _mm256_sub_ps(sum[g], inside(i + s.first) ? tr[g] : zero);
                r0[g] = r1[g];
                r1[g] = r2[g];
                r2[g] = n;
            }
        }
        if (round > 0)
            break;
        const uint16_t* in = src + static_cast<ptrdiff_t>(from + s.reach) * srcStep;
        const uint16_t* take = src + static_cast<ptrdiff_t>(from + s.intake) * srcStep;
        const uint16_t* out = src + static_cast<ptrdiff_t>(from + s.drop) * srcStep;
        uint16_t* put = dst + static_cast<ptrdiff_t>(from) * dstStep;
        const ptrdiff_t ahead = Layout::ahead * srcStep;
        for (; i < to; ++i) {
            Layout::template prefetch<G>(in + ahead, srcLane, w0);
#pragma GCC unroll 8
            for (int g = 0; g < G; ++g) {
                le[g] = _mm256_add_ps(le[g], Layout::load(in, srcLane, w0 + g));
                le[g] = _mm256_sub_ps(le[g], Equal ? r2[g] : r0[g]);
                sum[g] = _mm256_add_ps(sum[g], le[g]);
                Layout::template store<Mode>(put, dstLane, w0 + g, _mm256_mul_ps(sum[g], d));
                const __m256 n = Layout::load(take, srcLane, w0 + g);
                tr[g] = _mm256_add_ps(tr[g], n);
                tr[g] = _mm256_sub_ps(tr[g], Layout::load(out, srcLane, w0 + g));
                sum[g] = _mm256_sub_ps(sum[g], tr[g]);
                r0[g] = r1[g];
                r1[g] = r2[g];
                r2[g] = n;
            }
            in += srcStep;
            take += srcStep;
            out += srcStep;
            put += dstStep;
        }
    }
}

// The walk's lanes as Layout's wide lanes, G at a time (fewer for the last ones).
template <class Layout, int G, int Mode>
void segmentSteps(const SegmentSteps& s, const WalkLines& l) {
    constexpr int wide = Layout::wide;
    auto groups = [&]<int Size, bool Equal>(int w) {
        for (; w + Size <= wide; w += Size)
            segmentGroup<Layout, Size, Equal, Mode>(s, l, w);
        return w;
    };
    auto all = [&]<bool Equal>() {
        int w = groups.template operator()<G, Equal>(0);
        if constexpr (G > 2)
            w = groups.template operator()<2, Equal>(w);
        if constexpr (G > 1)
            groups.template operator()<1, Equal>(w);
    };
    if (s.equal)
        all.template operator()<true>();
    else
        all.template operator()<false>();
}

// The wide lanes of N one-pixel lanes (a row walk: the lanes are rows): lanes 2w and 2w + 1 make
// wide lane w. A lone last lane is paired with itself: both halves walk it and store the same values.
// The layouts' loads and stores are forced inline: the checked steps' loads were left as calls.
template <int N>
struct RowPairs {
    static constexpr int wide = (N + 1) / 2;
    static constexpr int ahead = 0;
    template <int G>
    static void prefetch(const uint16_t*, ptrdiff_t, int) {}
    static constexpr int second(int w) { return 2 * w + 1 < N ? 2 * w + 1 : 2 * w; }
    [[gnu::always_inline]] static __m256 load(const uint16_t* p, ptrdiff_t lane, int w) {
        const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 2 * w * lane));
        const __m128i both = _mm_castpd_si128(
            _mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(p + second(w) * lane)));
        return _mm256_cvtph_ps(both);
    }
    template <int Mode>
    [[gnu::always_inline]] static void store(uint16_t* p, ptrdiff_t lane, int w, __m256 v) {
        const __m128i h = _mm256_cvtps_ph(v, Mode);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 2 * w * lane), h);
        _mm_storeh_pd(reinterpret_cast<double*>(p + second(w) * lane), _mm_castsi128_pd(h));
    }
};

// The wide lanes of N two-pixel lanes (a column walk's neighbouring columns): one each. A step
// reads a new row, which the processor's own prefetch does not foresee: the group's bytes of the
// row `ahead` steps on are asked for early (32 and 64 steps both beat none, 64 by a little).
template <int N>
struct PairLanes {
    static constexpr int wide = N;
    static constexpr int ahead = 64;
    template <int G>
    static void prefetch(const uint16_t* p, ptrdiff_t lane, int w) {
        if constexpr (ahead > 0) {
            _mm_prefetch(reinterpret_cast<const char*>(p + w * lane), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(p + (w + G) * lane) - 1, _MM_HINT_T0);
        }
    }
    [[gnu::always_inline]] static __m256 load(const uint16_t* p, ptrdiff_t lane, int w) {
        return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + w * lane)));
    }
    template <int Mode>
    [[gnu::always_inline]] static void store(uint16_t* p, ptrdiff_t lane, int w, __m256 v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + w * lane), _mm256_cvtps_ph(v, Mode));
    }
};

// One pixel a lane.
template <int Mode>
struct F16cHalves : Lanes128 {
    static __m128 load(const uint16_t* p) { return _mm_cvtph_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
    static void store(uint16_t* p, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_cvtps_ph(v, Mode)); }

    static constexpr bool hasSegments = true;
    template <int N>
    static void segment(const SegmentSteps& s, const WalkLines& l) {
        segmentSteps<RowPairs<N>, RowGroup, Mode>(s, l);
    }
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

    static constexpr bool hasSegments = true;
    template <int N>
    static void segment(const SegmentSteps& s, const WalkLines& l) {
        segmentSteps<PairLanes<N>, ColumnGroup, Mode>(s, l);
    }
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
