#include "platform/imaging/image_integrity.h"

#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

uint16_t readLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool isStandaloneMarker(uint8_t code) {
    return code == 0x01 || (code >= 0xD0 && code <= 0xD7);
}

// Moves at past the entropy-coded data of a scan to the 0xFF of the marker that ends it. Inside the
// data a 0xFF is followed by a stuffed 0x00 or is a restart marker.
bool skipEntropyData(const uint8_t* data, size_t size, size_t& at) {
    while (at < size) {
        const void* found = std::memchr(data + at, 0xFF, size - at);
        if (!found)
            return false;
        size_t q = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
        if (q + 1 >= size)
            return false;
        uint8_t next = data[q + 1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            at = q + 2;
            continue;
        }
        at = q;
        return true;
    }
    return false;
}

// The data sub-blocks of a GIF block: a size byte and that many bytes, until a size of 0.
ImageIntegrity skipSubBlocks(const uint8_t* data, size_t size, size_t& at) {
    for (;;) {
        if (at >= size)
            return ImageIntegrity::Truncated;
        size_t length = data[at++];
        if (length == 0)
            return ImageIntegrity::Complete;
        if (length > size - at)
            return ImageIntegrity::Truncated;
        at += length;
    }
}

} // namespace

ImageIntegrity checkJpeg(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8)
        return ImageIntegrity::Malformed;
    size_t at = 2;
    bool scanned = false;
    for (;;) {
        // Decoders skip stray bytes between segments; so does this walk.
        const void* found = at < size ? std::memchr(data + at, 0xFF, size - at) : nullptr;
        if (!found)
            return ImageIntegrity::Truncated;
        at = static_cast<size_t>(static_cast<const uint8_t*>(found) - data);
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return ImageIntegrity::Truncated;
        const uint8_t code = data[at++];
        if (code == 0xD9)
            return scanned ? ImageIntegrity::Complete : ImageIntegrity::Malformed;
        if (isStandaloneMarker(code))
            continue;
        if (code == 0x00)
            return ImageIntegrity::Malformed;
        if (size - at < 2)
            return ImageIntegrity::Truncated;
        const size_t length = size_t(data[at]) << 8 | data[at + 1];
        if (length < 2)
            return ImageIntegrity::Malformed;
        if (length > size - at)
            return ImageIntegrity::Truncated;
        at += length;
        if (code == 0xDA) {
            scanned = true;
            if (!skipEntropyData(data, size, at))
                return ImageIntegrity::Truncated;
        }
    }
}

ImageIntegrity checkGif(const uint8_t* data, size_t size) {
    if (size < 6 || std::memcmp(data, "GIF", 3) != 0)
        return ImageIntegrity::Malformed;
    if (size < 13)
        return ImageIntegrity::Truncated;
    size_t at = 13;
    const uint8_t screenFlags = data[10];
    if (screenFlags & 0x80)
        at += size_t(3) << ((screenFlags & 7) + 1);
    for (;;) {
        if (at >= size)
            return ImageIntegrity::Truncated;
        const uint8_t introducer = data[at++];
        if (introducer == 0x21) { // extension: label, then sub-blocks
            if (at >= size)
                return ImageIntegrity::Truncated;
            ++at;
            ImageIntegrity result = skipSubBlocks(data, size, at);
            if (result != ImageIntegrity::Complete)
                return result;
        } else if (introducer == 0x2C) { // image: descriptor, local table, code size, sub-blocks
            if (size - at < 9)
                return ImageIntegrity::Truncated;
            const uint8_t imageFlags = data[at + 8];
            at += 9;
            if (imageFlags & 0x80)
                at += size_t(3) << ((imageFlags & 7) + 1);
            if (at >= size)
                return ImageIntegrity::Truncated;
            ++at;
            return skipSubBlocks(data, size, at);
        } else {
            return ImageIntegrity::Malformed; // the trailer before any image, or an unknown block
        }
    }
}

ImageIntegrity checkBmp(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        return ImageIntegrity::Malformed;
    if (size < 18)
        return ImageIntegrity::Truncated;
    const uint64_t offset = readLe32(data + 10);
    const uint32_t headerSize = readLe32(data + 14);
    int64_t width = 0, height = 0;
    uint32_t bitCount = 0, compression = 0, imageSize = 0;
    if (headerSize == 12) {
        if (size < 26)
            return ImageIntegrity::Truncated;
        width = readLe16(data + 18);
        height = readLe16(data + 20);
        bitCount = readLe16(data + 24);
    } else if (headerSize >= 40) {
        if (size < 54)
            return ImageIntegrity::Truncated;
        width = static_cast<int32_t>(readLe32(data + 18));
        height = static_cast<int32_t>(readLe32(data + 22));
        bitCount = readLe16(data + 28);
        compression = readLe32(data + 30);
        imageSize = readLe32(data + 34);
    } else {
        return ImageIntegrity::Malformed;
    }
    if (width <= 0 || height == 0 || bitCount == 0 || bitCount > 64)
        return ImageIntegrity::Malformed;
    uint64_t needed = 0;
    switch (compression) {
    case 0:   // rows of pixels
    case 3:   // bit fields
    case 6: { // bit fields with alpha
        const uint64_t rows = static_cast<uint64_t>(std::llabs(height));
        const uint64_t bits = static_cast<uint64_t>(width) * bitCount;
        const uint64_t stride = (bits + 31) / 32 * 4;
        // The last row's padding is left out by some writers.
        needed = offset + stride * (rows - 1) + (bits + 7) / 8;
        break;
    }
    case 1: // run lengths of 8 or 4 bits: the size the header announces
    case 2:
        needed = offset + imageSize;
        break;
    default: // an embedded JPEG or PNG: its own decoder sees a cut
        return ImageIntegrity::Complete;
    }
    return needed <= size ? ImageIntegrity::Complete : ImageIntegrity::Truncated;
}

} // namespace Platform
