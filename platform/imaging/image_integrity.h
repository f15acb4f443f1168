#pragma once
// Structural checks of image files whose decoders fill missing data in silently: Qt's JPEG, GIF and
// BMP readers turn a file that was cut short into a picture with grey or black rows and report
// success. These checks walk the file's own structure (markers, blocks, the announced pixel data) far
// enough to see whether the first picture's data is all there. They read only the bytes given and
// never allocate from size fields. Any thread.

#include <cstddef>
#include <cstdint>

namespace Platform {

enum class ImageIntegrity {
    Complete,  // the first picture's data is all present
    Truncated, // the data ends before the first picture does
    Malformed, // the structure cannot be followed
};

// JPEG: from the start-of-image marker through every segment and scan up to the end-of-image marker.
ImageIntegrity checkJpeg(const uint8_t* data, size_t size);
// GIF: header, colour tables and blocks up to the end of the first image's data sub-blocks.
ImageIntegrity checkGif(const uint8_t* data, size_t size);
// BMP: the pixel rows of an uncompressed or bit-field bitmap, or the announced size of a compressed one.
ImageIntegrity checkBmp(const uint8_t* data, size_t size);

} // namespace Platform
