#pragma once
// The walk of media/box_sum_rows.h, included by its two translation units: one with the plain half
// conversions, one built for F16C and AVX2 (entered only where the processor has them). Everything
// here has internal linkage, so neither unit's code can stand in for the other's. It mirrors
// effects/filter/shaders/box_blur_sum.hlsli step for step, and the F16C unit's segment loop
// (segmentGroup) repeats LaneWalk::run's three-load walk with its sums in registers: keep all three
// in step (tests/media/box_sum_rows_test.cpp compares the loop with the plain unit's walk).

#include "media/box_sum_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Media {
namespace {

struct WalkLines {
    const uint16_t* src;  // lane 0's line
    ptrdiff_t srcStep;    // halves from one position along the line to the next
    ptrdiff_t srcLane;    // halves from one lane's line to the next
    uint16_t* dst;
    ptrdiff_t dstStep;
    ptrdiff_t dstLane;
};

// A segment of the three-load walk as a policy's own loop takes it (C::segment): the segment, the
// line's pixels and intermediate pixels, positions along the line relative to the step, the boxes'
// extents, the divide, whether the boxes are equal, and the steps [from, to) whose samples and
// intermediate pixels all lie inside the line.
struct SegmentSteps {
    int begin, end;
    int size, between;
    int reach, intake, drop; // the samples a step takes in: the leading window's, the trailing one's, and its drop
    int first, last;         // the second box's extent
    int low, high;           // the first box's extent
    float divide;
    bool equal;
    int from, to;
};

// Whether policy C walks the three-load segments of its lanes in a loop of its own (C::segment<N>).
template <class C>
constexpr bool hasSegments() {
    if constexpr (requires { C::hasSegments; })
        return C::hasSegments;
    else
        return false;
}

// N neighbouring lines walked together, every one the pass's walk of its own line: the positions,
// the bounds and the branches depend on the position along the line alone. C gives the vector type
// V of one lane (one pixel, or two neighbouring ones), its load from halves and store to halves,
// and the element-wise float operations, which round as the pass's do whatever the width.
template <class C, int N, int Variant>
struct LaneWalk {
    const BoxSumRows::Axis& a;
    const WalkLines& l;

    static constexpr bool clamped = Variant == 2;
    int firstOf(int r) const { return Variant == 0 ? -2 * r : -r; }
    int lastOf(int r) const { return Variant == 0 ? 0 : r; }

    using V = typename C::V;
    struct Window {
        int p;
        V s[N];
    };

    void sample(int k, V* out) const {
        if (clamped)
            k = k < 0 ? 0 : (k > a.size - 1 ? a.size - 1 : k);
        else if (static_cast<uint32_t>(k) >= static_cast<uint32_t>(a.size)) {
            for (int c = 0; c < N; ++c)
                out[c] = C::zero();
            return;
        }
        const uint16_t* p = l.src + static_cast<ptrdiff_t>(k) * l.srcStep;
        for (int c = 0; c < N; ++c)
            out[c] = C::load(p + c * l.srcLane);
    }
    void add(V* to, const V* v) const {
        for (int c = 0; c < N; ++c)
            to[c] = C::add(to[c], v[c]);
    }
    void sub(V* to, const V* v) const {
        for (int c = 0; c < N; ++c)
            to[c] = C::sub(to[c], v[c]);
    }
    void open(Window& w, int p) const {
        w.p = p;
        for (int c = 0; c < N; ++c)
            w.s[c] = C::zero();
        V v[N];
        for (int j = p + firstOf(a.first); j <= p + lastOf(a.first); ++j) {
            sample(j, v);
            add(w.s, v);
        }
    }
    void move(Window& w, int p) const {
        if (clamped && p == w.p)
            return;
        V v[N];
        sample(p + lastOf(a.first), v);
        add(w.s, v);
        sample(w.p + firstOf(a.first), v);
        sub(w.s, v);
        w.p = p;
    }
    int placeOf(int k) const {
        if (clamped)
            return k < 0 ? 0 : (k > a.between - 1 ? a.between - 1 : k);
        return k;
    }
    // total plus (or minus) the intermediate pixel at k: the window's sum, or transparent outside.
    // Outside, zero is still added, as the pass adds it: it turns a negative zero into a positive one.
    void addIntermediate(V* total, const Window& w, int k) const {
        if (clamped || static_cast<uint32_t>(k) < static_cast<uint32_t>(a.between))
            add(total, w.s);
        else
            for (int c = 0; c < N; ++c)
                total[c] = C::add(total[c], C::zero());
    }
    void subIntermediate(V* total, const Window& w, int k) const {
        if (clamped || static_cast<uint32_t>(k) < static_cast<uint32_t>(a.between))
            sub(total, w.s);
        else
            for (int c = 0; c < N; ++c)
                total[c] = C::sub(total[c], C::zero());
    }
    void store(int i, const V* total) const {
        const V d = C::set1(a.divide);
        uint16_t* p = l.dst + static_cast<ptrdiff_t>(i) * l.dstStep;
        for (int c = 0; c < N; ++c)
            C::store(p + c * l.dstLane, C::mul(total[c], d));
    }

    void run(int begin, int end) const {
        const int first = firstOf(a.second), last = lastOf(a.second);
        const int delta = a.first - a.second;
        if constexpr (!clamped && hasSegments<C>()) {
            if (delta == 0 || delta == 1) {
                const int reach = last + lastOf(a.first), drop = first - 1 + firstOf(a.first);
                const SegmentSteps s{begin,
                                     end,
                                     a.size,
                                     a.between,
                                     reach,
                                     first + lastOf(a.first),
                                     drop,
                                     first,
                                     last,
                                     firstOf(a.first),
                                     lastOf(a.first),
                                     a.divide,
                                     delta == 0,
                                     std::max(-drop, -first),
                                     std::min(a.size - reach, a.between - last)};
                C::template segment<N>(s, l);
                return;
            }
        }
        Window lead;
        open(lead, placeOf(begin + first));
        V total[N];
        for (int c = 0; c < N; ++c)
            total[c] = C::zero();
        if (first < last)
            addIntermediate(total, lead, begin + first);
        for (int k = begin + first + 1; k < begin + last; ++k) {
            move(lead, placeOf(k));
            addIntermediate(total, lead, k);
        }
        Window trail;
        open(trail, placeOf(begin + first));
        if (!clamped && (delta == 0 || delta == 1)) {
            // The trailing window's intake kept three steps, as the pass keeps it.
            const bool equal = delta == 0;
            if (first < last)
                move(lead, begin + last);
            addIntermediate(total, lead, begin + last);
            store(begin, total);
            subIntermediate(total, trail, begin + first);
            const int intake = first + lastOf(a.first);
            V ring[3][N];
            if (equal) {
                for (int c = 0; c < N; ++c)
                    ring[0][c] = ring[1][c] = C::zero();
            } else {
                sample(begin - 2 + intake, ring[0]);
                sample(begin - 1 + intake, ring[1]);
            }
            sample(begin + intake, ring[2]);
            int r0 = 0; // ring[r0] is c0, then c1, c2 in turn
            V v[N];
            for (int i = begin + 1; i < end; ++i) {
                const int r1 = r0 == 2 ? 0 : r0 + 1, r2 = r1 == 2 ? 0 : r1 + 1;
                sample(i + last + lastOf(a.first), v);
                add(lead.s, v);
                sub(lead.s, equal ? ring[r2] : ring[r0]);
                addIntermediate(total, lead, i + last);
                store(i, total);
                // c0 = c1, c1 = c2, c2 = the new intake: the old c0's slot takes it.
                sample(i + intake, ring[r0]);
                add(trail.s, ring[r0]);
                sample(i + first - 1 + firstOf(a.first), v);
                sub(trail.s, v);
                subIntermediate(total, trail, i + first);
                r0 = r1;
            }
            return;
        }
        for (int i = begin; i < end; ++i) {
            if (first < last || i > begin)
                move(lead, placeOf(i + last));
            addIntermediate(total, lead, i + last);
            store(i, total);
            if (i > begin)
                move(trail, placeOf(i + first));
            subIntermediate(total, trail, i + first);
        }
    }
};

template <class C, int N, int Variant>
void walkSegments(const BoxSumRows::Axis& a, const WalkLines& l) {
    const LaneWalk<C, N, Variant> walk{a, l};
    for (int begin = 0; begin < a.length; begin += a.segment)
        walk.run(begin, begin + a.segment < a.length ? begin + a.segment : a.length);
}

// The float operations of one-pixel lanes, beside a policy's own conversions.
struct Lanes128 {
    using V = __m128;
    static constexpr int pixels = 1;
    static V zero() { return _mm_setzero_ps(); }
    static V set1(float f) { return _mm_set1_ps(f); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
};

// Lines [from, to) of the job: Wide at a time where they reach, then eight, then one at a time. A
// column walk's neighbouring lines are neighbouring pixels, which the Pair policy's lanes take two
// at a time (a row walk gives the one-pixel policy for both).
template <class C, class Pair, int Wide, int Variant>
void walkLinesOf(const BoxSumRows::Axis& a, bool alongY, const uint8_t* src, uint32_t srcPitch, uint8_t* dst,
                 uint32_t dstPitch, uint32_t from, uint32_t to) {
    const ptrdiff_t srcRow = static_cast<ptrdiff_t>(srcPitch / 2), dstRow = static_cast<ptrdiff_t>(dstPitch / 2);
    auto lines = [&](uint32_t line, int pixels) {
        WalkLines l;
        if (alongY) {
            l = {reinterpret_cast<const uint16_t*>(src) + static_cast<ptrdiff_t>(line) * 4, srcRow, 4 * pixels,
                 reinterpret_cast<uint16_t*>(dst) + static_cast<ptrdiff_t>(line) * 4, dstRow, 4 * pixels};
        } else {
            l = {reinterpret_cast<const uint16_t*>(src) + static_cast<ptrdiff_t>(line) * srcRow, 4, srcRow,
                 reinterpret_cast<uint16_t*>(dst) + static_cast<ptrdiff_t>(line) * dstRow, 4, dstRow};
        }
        return l;
    };
    uint32_t line = from;
    for (; line + Wide <= to; line += Wide)
        walkSegments<Pair, Wide / Pair::pixels, Variant>(a, lines(line, Pair::pixels));
    if constexpr (Wide > 8)
        for (; line + 8 <= to; line += 8)
            walkSegments<Pair, 8 / Pair::pixels, Variant>(a, lines(line, Pair::pixels));
    for (; line < to; ++line)
        walkSegments<C, 1, Variant>(a, lines(line, 1));
}

// Lines a part of the work takes at a time (BoxSumRows::walk splits on these).
constexpr uint32_t ColumnsAtOnce = 32;
constexpr uint32_t RowsAtOnce = 4;

template <class C, class Pair>
void walkLines(const BoxSumRows::Axis& a, bool alongY, const uint8_t* src, uint32_t srcPitch, uint8_t* dst,
               uint32_t dstPitch, uint32_t from, uint32_t to) {
    // A column walk meets a new row of memory (a new page) at every step: 32 neighbouring columns
    // share each visit. Rows walk four at a time, for the sums' latency.
    switch (a.variant * 2 + (alongY ? 1 : 0)) {
    case 0: walkLinesOf<C, C, RowsAtOnce, 0>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    case 1: walkLinesOf<C, Pair, ColumnsAtOnce, 0>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    case 2: walkLinesOf<C, C, RowsAtOnce, 1>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    case 3: walkLinesOf<C, Pair, ColumnsAtOnce, 1>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    case 4: walkLinesOf<C, C, RowsAtOnce, 2>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    default: walkLinesOf<C, Pair, ColumnsAtOnce, 2>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    }
}

} // namespace
} // namespace Media
