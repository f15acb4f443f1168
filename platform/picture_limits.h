#pragma once
// The largest picture of the program, one bound for every layer: the file readers refuse a larger
// picture from its header, the decoders never allocate for one, and the GPU makes no texture beyond
// it. docs/limits.md says why it is this size.

#include <cstdint>

namespace Platform {

// At most this many pixels a side...
inline constexpr uint32_t MaxPictureSide = 16384;
// ...and this many in all: 8192 x 8192, 512 MiB at the pipeline's 8 bytes a pixel. An 8K UHD frame
// (7680 x 4320) fits with room; so does a 16384 x 4096 strip.
inline constexpr uint64_t MaxPicturePixels = uint64_t(8192) * 8192;

// Whether width x height is a picture the program holds (a side of 0 is none).
constexpr bool pictureFits(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= MaxPictureSide && height <= MaxPictureSide &&
           width * height <= MaxPicturePixels;
}

} // namespace Platform
