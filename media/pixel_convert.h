#pragma once
// The processor's twin of the upload passes for 8-bit pictures: straight RGBA8/BGRA8 rows become
// premultiplied half floats and BGRX8 rows opaque half floats, computed as the software driver's
// pass computes them (each byte times the float nearest 1/255, the product, then a conversion to
// half that rounds toward zero), so the pixels are the same bit for bit. One core does it several
// times faster than the pass on the software driver, which spreads a full-frame pass over every core.
//
// Whether a device's passes give exactly these bits is not assumed: ResourceConvert compares the two
// over every (colour, alpha) byte pair before it lets uploads take this path (see Direct3DService::
// cpuUpload).
//
// Threads: any; the functions keep no state.

#include <cstdint>

namespace Media {

class ImageBuffer;

class PixelConvert {
public:
    // True when the processor has the instructions the conversion uses (AVX2 and F16C).
    static bool available();
    // Converts the top left width x height pixels of a format 28 (RGBA, straight), 87 (BGRA,
    // straight) or 88 (BGRX, opaque) image into half-float RGBA rows `pitch` bytes apart: colour
    // times alpha and alpha, or colour and 1 for 88. Returns false, writing nothing, for another
    // format, a size beyond the image's or without available().
    static bool toPremultipliedHalf(const ImageBuffer& image, uint32_t width, uint32_t height, uint8_t* rows,
                                    uint32_t pitch);

    // The YUY2 pass's twin: each pixel's (U, Y, V, 1) bytes times the float nearest 1/255, plus
    // `offset`, times the row-major `transform`, to half floats rounded toward zero. The sum of the
    // four products can be formed in the orders a driver may compile it to (Sum); which one a device
    // uses is found by comparing with its pass. The rows are split over `threads` threads (the calling one and the row helpers, media/row_workers.h). Returns
    // false, writing nothing, for an image that is not YUY2 (107), a size beyond it or without
    // available().
    enum class Sum { Forward, Backward, ForwardFused, BackwardFused };
    static bool yuy2ToHalf(const ImageBuffer& image, uint32_t width, uint32_t height, const float transform[4][4],
                           const float offset[4], Sum sum, uint8_t* rows, uint32_t pitch, unsigned threads);
};

} // namespace Media
