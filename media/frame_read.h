#pragma once
// The read-back of a half-float frame into 8-bit pixels without the driver's per-pixel format
// conversion: the frame's rows are copied as they are (a plain copy on the software driver) and each
// half value is turned into its byte through a table. The tables are taken from the conversion pass
// itself (every one of the 65536 half values drawn through it once per process) and the results of
// tables and pass are compared on three probes of mixed colours and alphas before the tables are
// used, so the bytes are those of the pass. Where the check fails the caller keeps its own path.
//
// Why: the driver converts on the read one pixel at a time on the thread that issues the GPU work,
// about a quarter of that thread's time per exported 1920x1080 frame, while its raster threads wait.
//
// Threads: the thread that renders the frame (its GL context); the tables are made once, on the
// first call.

#include <cstdint>

namespace Media {

class ImageBuffer;
class RenderBuffer;

namespace FrameRead {

// Kinds of read-back the tables cover, by the common pass they stand for.
enum class Kind {
    Opaque,        // pass 14 into B8G8R8X8_UNORM: colour as it is, alpha byte 255
    ClampToAlpha,  // pass 15 into R8G8B8A8_UNORM: each colour channel kept between 0 and alpha
    Straight,      // pass 13 into R8G8B8A8_UNORM: colour over alpha, for frames whose alphas are all
    StraightBgra,  // 0 or 1 (a scene over a background); into B8G8R8A8_UNORM
};

// Fills image (format, size and the pass's row pitch) from a single-sample R16G16B16A16_FLOAT
// frame. False when the frame is of another kind, the tables do not give the pass's bytes on this
// device, a read fails or a straight read meets an alpha other than 0 and 1; the image may then be
// partly written, and the caller's path fills it.
bool read(RenderBuffer& frame, Kind kind, ImageBuffer& image);

} // namespace FrameRead

} // namespace Media
