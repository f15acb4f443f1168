#pragma once
// The running-sum pass of the box blur (effects/filter/shaders/box_blur_sum.hlsli) on the
// processor: both boxes of an axis over half-float RGBA rows, walked as the pass walks them (the
// same segments, each opening its windows anew, the same float sums in the same order, the product
// with the divide, then the conversion to half), so that a device whose pass rounds its store the
// way `rounding` says gets the pass's bits. Whether it does is not assumed: the blur compares the
// two on a probe before it takes this path.
//
// The pass may walk rows into a transposed target so that the second axis walks rows too; the
// processor keeps the picture's orientation instead: an axis along x walks rows, one along y walks
// columns, several neighbouring lines at once. Either way each output value is the same walk.
//
// Threads: any; the lines are split over `threads` parts (the calling thread and the row helpers,
// media/row_workers.h). No state is kept.

#include <cstdint>

namespace Media {

class BoxSumRows {
public:
    enum class Rounding { TowardZero, NearestEven };

    // One axis as the pass's constant block gives it. Variant 0 grows the line (output pixel x reads
    // the intermediate x - 2 second .. x, which reads the source - 2 first .. 0 from there); 1 reads
    // - r .. r with transparent pixels outside; 2 repeats the edge pixels.
    struct Axis {
        int32_t variant = 0;
        int32_t first = 0;   // the first box's radius
        int32_t second = 0;  // the second box's radius, at least 1
        int32_t size = 0;    // source pixels along the line
        int32_t between = 0; // the first box's output along the line
        int32_t length = 0;  // output pixels along the line
        float divide = 0;    // 1 / ((2 first + 1) (2 second + 1)) as the pass is given it
        int32_t segment = 0; // output pixels of one walk
    };

    // Walks `lines` lines: along x, row y of src (size pixels) into row y of dst (length pixels);
    // along y, column x of src (size rows) into column x of dst (length rows). Rows are half-float
    // RGBA, `pitch` bytes apart. False, writing nothing, for an axis the pass's walk does not cover.
    static bool walk(const Axis& axis, bool alongY, const uint8_t* src, uint32_t srcPitch, uint32_t lines, uint8_t* dst,
                     uint32_t dstPitch, Rounding rounding, unsigned threads);

    // Whether the vector conversions (F16C, AVX2) run; else the plain ones, with the same results.
    static bool vectorized();
    // Tests: false makes walk() take the plain conversions even where the vector ones would run.
    static bool& allowVector();
};

} // namespace Media
