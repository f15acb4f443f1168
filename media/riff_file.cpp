#include "media/riff_file.h"

#include "core/exception.h"

#include <algorithm>
#include <cstring>

namespace Media {

namespace {
constexpr uint32_t RiffCode = RiffFile::makeCode('R', 'I', 'F', 'F');
constexpr uint32_t ListCode = RiffFile::makeCode('L', 'I', 'S', 'T');

uint32_t readU32(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value; // RIFF is little-endian, like the machines this runs on
}
} // namespace

bool RiffFile::getRiffChunk(uint32_t formType, Chunk& out) {
    uint8_t header[8];
    seek(0);
    readBlock(header, 8);
    if (readU32(header) != RiffCode)
        throw System::makeException("Media::RiffFile::getRiffChunk", "invalid RIFF file.");
    uint8_t form[4];
    readBlock(form, 4);
    if (readU32(form) != formType)
        return false;
    // The size field is clipped to the file: a cut or lying file ends its walks at its real end.
    const uint32_t size = readU32(header + 4);
    const int64_t body = std::max<int64_t>(0, this->size() - 12);
    out.size = static_cast<uint32_t>(std::min<int64_t>(size >= 4 ? size - 4 : 0, body));
    out.start = 12;
    out.position = 12;
    return true;
}

bool RiffFile::findChunk(uint32_t code, Chunk& parent, Chunk& out) {
    // Sizes are clipped to the parent and to the file's real length.
    const uint64_t end = std::min<uint64_t>(uint64_t(parent.start) + parent.size,
                                            static_cast<uint64_t>(std::max<int64_t>(0, size())));
    while (parent.position >= parent.start && parent.position < end) {
        uint64_t at = parent.position;
        if (at + 8 > end) {
            parent.position = static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
            return false; // a header cut off by the parent's end
        }
        uint8_t header[8];
        seek(static_cast<int64_t>(at));
        readBlock(header, 8);
        uint32_t id = readU32(header);
        uint32_t size = readU32(header + 4);
        uint64_t next = at + 8 + size + (size & 1u);
        // The position is 32 bits wide: a chunk that reaches past 4 GiB ends the walk instead of
        // wrapping round to an earlier chunk.
        parent.position = static_cast<uint32_t>(std::min<uint64_t>(next, UINT32_MAX));
        uint64_t dataStart = at + 8;
        uint64_t available = end > dataStart ? end - dataStart : 0;
        if (id == code) {
            out.start = static_cast<uint32_t>(dataStart);
            out.size = static_cast<uint32_t>(std::min<uint64_t>(size, available));
            out.position = out.start;
            return true;
        }
        if (id == ListCode && size >= 4 && available >= 4) {
            uint8_t type[4];
            readBlock(type, 4);
            if (readU32(type) == code) {
                out.start = static_cast<uint32_t>(dataStart + 4);
                out.size = static_cast<uint32_t>(std::min<uint64_t>(size - 4, available - 4));
                out.position = out.start;
                return true;
            }
        }
        if (next > UINT32_MAX)
            return false;
    }
    return false;
}

} // namespace Media
