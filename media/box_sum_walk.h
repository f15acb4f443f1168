#pragma once
// The walk of media/box_sum_rows.h, included by its two translation units: one with the plain half
// conversions, one built for F16C and AVX2 (entered only where the processor has them). Everything
// here has internal linkage, so neither unit's code can stand in for the other's. It mirrors
// effects/filter/shaders/box_blur_sum.hlsli step for step: keep the two in step.

#include "media/box_sum_rows.h"

#include <immintrin.h>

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

// N neighbouring lines walked together, every one the pass's walk of its own line: the positions,
// the bounds and the branches depend on the position along the line alone. C gives load (4 halves
// to a float vector) and store (a float vector to 4 halves).
template <class C, int N, int Variant>
struct LaneWalk {
    const BoxSumRows::Axis& a;
    const WalkLines& l;

    static constexpr bool clamped = Variant == 2;
    int firstOf(int r) const { return Variant == 0 ? -2 * r : -r; }
    int lastOf(int r) const { return Variant == 0 ? 0 : r; }

    struct Window {
        int p;
        __m128 s[N];
    };

    void sample(int k, __m128* out) const {
        if (clamped)
            k = k < 0 ? 0 : (k > a.size - 1 ? a.size - 1 : k);
        else if (static_cast<uint32_t>(k) >= static_cast<uint32_t>(a.size)) {
            for (int c = 0; c < N; ++c)
                out[c] = _mm_setzero_ps();
            return;
        }
        const uint16_t* p = l.src + static_cast<ptrdiff_t>(k) * l.srcStep;
        for (int c = 0; c < N; ++c)
            out[c] = C::load(p + c * l.srcLane);
    }
    void add(__m128* to, const __m128* v) const {
        for (int c = 0; c < N; ++c)
            to[c] = _mm_add_ps(to[c], v[c]);
    }
    void sub(__m128* to, const __m128* v) const {
        for (int c = 0; c < N; ++c)
            to[c] = _mm_sub_ps(to[c], v[c]);
    }
    void open(Window& w, int p) const {
        w.p = p;
        for (int c = 0; c < N; ++c)
            w.s[c] = _mm_setzero_ps();
        __m128 v[N];
        for (int j = p + firstOf(a.first); j <= p + lastOf(a.first); ++j) {
            sample(j, v);
            add(w.s, v);
        }
    }
    void move(Window& w, int p) const {
        if (clamped && p == w.p)
            return;
        __m128 v[N];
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
    void addIntermediate(__m128* total, const Window& w, int k) const {
        if (clamped || static_cast<uint32_t>(k) < static_cast<uint32_t>(a.between))
            add(total, w.s);
        else
            for (int c = 0; c < N; ++c)
                total[c] = _mm_add_ps(total[c], _mm_setzero_ps());
    }
    void subIntermediate(__m128* total, const Window& w, int k) const {
        if (clamped || static_cast<uint32_t>(k) < static_cast<uint32_t>(a.between))
            sub(total, w.s);
        else
            for (int c = 0; c < N; ++c)
                total[c] = _mm_sub_ps(total[c], _mm_setzero_ps());
    }
    void store(int i, const __m128* total) const {
        const __m128 d = _mm_set1_ps(a.divide);
        uint16_t* p = l.dst + static_cast<ptrdiff_t>(i) * l.dstStep;
        for (int c = 0; c < N; ++c)
            C::store(p + c * l.dstLane, _mm_mul_ps(total[c], d));
    }

    void run(int begin, int end) const {
        const int first = firstOf(a.second), last = lastOf(a.second);
        Window lead;
        open(lead, placeOf(begin + first));
        __m128 total[N];
        for (int c = 0; c < N; ++c)
            total[c] = _mm_setzero_ps();
        if (first < last)
            addIntermediate(total, lead, begin + first);
        for (int k = begin + first + 1; k < begin + last; ++k) {
            move(lead, placeOf(k));
            addIntermediate(total, lead, k);
        }
        Window trail;
        open(trail, placeOf(begin + first));
        const int delta = a.first - a.second;
        if (!clamped && (delta == 0 || delta == 1)) {
            // The trailing window's intake kept three steps, as the pass keeps it.
            const bool equal = delta == 0;
            if (first < last)
                move(lead, begin + last);
            addIntermediate(total, lead, begin + last);
            store(begin, total);
            subIntermediate(total, trail, begin + first);
            const int intake = first + lastOf(a.first);
            __m128 ring[3][N];
            if (equal) {
                for (int c = 0; c < N; ++c)
                    ring[0][c] = ring[1][c] = _mm_setzero_ps();
            } else {
                sample(begin - 2 + intake, ring[0]);
                sample(begin - 1 + intake, ring[1]);
            }
            sample(begin + intake, ring[2]);
            int r0 = 0; // ring[r0] is c0, then c1, c2 in turn
            __m128 v[N];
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

// Lines [from, to) of the job, N at a time where they reach, then one at a time.
template <class C, int N, int Variant>
void walkLinesOf(const BoxSumRows::Axis& a, bool alongY, const uint8_t* src, uint32_t srcPitch, uint8_t* dst,
                 uint32_t dstPitch, uint32_t from, uint32_t to) {
    const ptrdiff_t srcRow = static_cast<ptrdiff_t>(srcPitch / 2), dstRow = static_cast<ptrdiff_t>(dstPitch / 2);
    auto lines = [&](uint32_t line) {
        WalkLines l;
        if (alongY) {
            l = {reinterpret_cast<const uint16_t*>(src) + static_cast<ptrdiff_t>(line) * 4, srcRow, 4,
                 reinterpret_cast<uint16_t*>(dst) + static_cast<ptrdiff_t>(line) * 4, dstRow, 4};
        } else {
            l = {reinterpret_cast<const uint16_t*>(src) + static_cast<ptrdiff_t>(line) * srcRow, 4, srcRow,
                 reinterpret_cast<uint16_t*>(dst) + static_cast<ptrdiff_t>(line) * dstRow, 4, dstRow};
        }
        return l;
    };
    uint32_t line = from;
    for (; line + N <= to; line += N)
        walkSegments<C, N, Variant>(a, lines(line));
    for (; line < to; ++line)
        walkSegments<C, 1, Variant>(a, lines(line));
}

template <class C>
void walkLines(const BoxSumRows::Axis& a, bool alongY, const uint8_t* src, uint32_t srcPitch, uint8_t* dst,
               uint32_t dstPitch, uint32_t from, uint32_t to) {
    // Columns walk eight neighbours (a 64-byte stretch of each row); rows four, for the sums' latency.
    switch (a.variant * 2 + (alongY ? 1 : 0)) {
    case 0: walkLinesOf<C, 4, 0>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    case 1: walkLinesOf<C, 8, 0>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    case 2: walkLinesOf<C, 4, 1>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    case 3: walkLinesOf<C, 8, 1>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    case 4: walkLinesOf<C, 4, 2>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    default: walkLinesOf<C, 8, 2>(a, alongY, src, srcPitch, dst, dstPitch, from, to); break;
    }
}

} // namespace
} // namespace Media
