#pragma once
// The read-back of a half-float frame into 8-bit pixels without the driver's per-pixel format
// conversion: the frame's rows are copied as they are (a plain copy on the software driver) and each
// half value is turned into its byte through a table, or, for the straight (un-premultiplied) read,
// by the pass's own arithmetic on the processor. The tables are taken from the conversion pass
// itself (every one of the 65536 half values drawn through it once per process); tables and
// arithmetic are compared with the pass on probes of mixed colours and alphas (specials included)
// before they are used, so the bytes are those of the pass. Where a check fails the caller keeps its
// own path.
//
// The frame is read in bands of rows, each band read and converted by whichever thread takes it:
// the caller and the row helpers (RowWorkers), each through its own GL context of the share group
// (Platform::Gpu::readTargetRows), after one wait for the frame's passes on the caller's context.
// The helpers only read; every other GL call of the engine stays on the thread that renders.
//
// Why: the driver converts on the read one pixel at a time on the thread that issues the GPU work,
// about a quarter of that thread's time per exported 1920x1080 frame, while its raster threads wait;
// and the straight read's pass alone costs several copies of the frame.
//
// Threads: the thread that renders the frame (its GL context); the tables and checks are made once,
// on the first call of each kind. The helpers' contexts are made on their first band.

#include <cstdint>

namespace Media {

class ImageBuffer;
class RenderBuffer;
class RowWorkers;

namespace FrameRead {

// Kinds of read-back the tables cover, by the common pass they stand for.
enum class Kind {
    Opaque,        // pass 14 into B8G8R8X8_UNORM: colour as it is, alpha byte 255
    ClampToAlpha,  // pass 15 into R8G8B8A8_UNORM: each colour channel kept between 0 and alpha
    Straight,      // pass 13 into R8G8B8A8_UNORM: colour over alpha
    StraightBgra,  // the same into B8G8R8A8_UNORM
};

// Fills image (format, size and the pass's row pitch) from a single-sample R16G16B16A16_FLOAT
// frame. False when the frame is of another kind, neither arithmetic nor tables give the pass's
// bytes on this device, a read fails, or a straight read through the tables meets an alpha other
// than 0 and 1; the image may then be partly written, and the caller's path fills it.
bool read(RenderBuffer& frame, Kind kind, ImageBuffer& image);
// The same with the bands shared by the given helpers (tests use their own).
bool read(RenderBuffer& frame, Kind kind, ImageBuffer& image, RowWorkers& helpers);

} // namespace FrameRead

} // namespace Media
